#include "app/Startup.h"

#include "app/EngineObjects.h"
#include "app/MainWindow.h"
#include "connmgr/ConnMgr.h"
#include "core/Lifecycle.h"
#include "core/Logger.h"
#include "core/ProductInfo.h"
#include "core/Questions.h"
#include "core/RegistryHelpers.h"
#include "core/ThreadHandles.h"
#include "core/Translator.h"
#include "drivers/ProvisioningXml.h"
#include "interfaces/Interfaces.h"
#include "kit/Control.h"
#include "kit/Form.h"
#include "kit/Panel.h"
#include "monitor/Feedback.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "sharing/RegistryRecovery.h"
#include "sharing/TCPIP.h"
#include "ui/Languages.h"
#include "ui/ProfileNamer.h"
#include "ui/QuestionForm.h"
#include "ui/Skin.h"
#include "ui/SkinBitBtn.h"
#include "ui/SplashForm.h"
#include "ui/Tools.h"
#include "wifi/SamsungDriver.h"

namespace {

constexpr char kDialogTop[] = "dialog\\top";
constexpr char kDialogBottom[] = "dialog\\bottom";
bool gDialogStripsHeld = false;

void ConnectLanguageChooser(TZLVNMainWindow& window) {
    TZLVNLanguages* languages = Languages();
    if (!languages) return;
    const platform::HWND owner = window.Handle();
    languages->Chooser = [owner](const std::u16string& caption, const std::u16string& text,
                                 const std::vector<std::u16string>& items, int preselected) {
        int index = preselected;
        const int answer = ShowQuestion(owner, text, Translate("common.ok"),
                                        Translate("common.cancel"), true, caption, {}, false,
                                        &items, &index);
        return TZLVNLanguages::TChooserAnswer{(answer & kQuestionRight) == 0, index};
    };
    languages->RestartNotice = [owner](const std::u16string& caption, const std::u16string& text) {
        ShowQuestion(owner, text, Translate("common.ok"), {}, true, caption);
    };
    languages->RequestClose = [&window] { window.Form().PostClose(); };
}

void AttachSink(TZLVNMainWindow& window) {
    if (TZLVNLogger* logger = Logger())
        logger->SetSink([&window](const std::u16string& text, const std::u16string& source,
                                  uint8_t kind, int32_t detail) {
            window.LogToWindow(text, source, kind, detail);
        });
}

void FreeSplash(TZLVNMainWindow& window) {
    if (!window.Splash) return;
    window.Splash->Hide();
    window.Splash.reset();
}

}  // namespace

std::vector<std::u16string> BannerLines(const std::u16string& oemInfo) {
    return {
        std::u16string(product::kName) + u" " + product::kVersion,
        std::u16string(u"( ") + product::kFramework + u", build " + product::kBuild + u" )",
        product::kNotice,
        product::kWebAddress,
        u"---",
        u"Model: " + oemInfo,
        u"---",
    };
}

void InitMainModule() {
    CreateOptions();
    CreateLogger();
    for (const std::u16string& line : BannerLines(GetOEMInfo())) Logger()->Write(line, {}, lkInformation, 0);
    CreateSkin();
    CreateLanguages();
    // Profiles other than "Default" are named after their interfaces' kinds.
    CreateProfileNamer();
}

bool RunStartupSequence(TZLVNMainWindow& window) {
    window.StartupRunning = true;
    struct StartupEnd {
        TZLVNMainWindow& window;
        ~StartupEnd() {
            window.StartupRunning = false;
            // A close asked for while start-up ran (a signal, a dialog's loop) runs now.
            if (window.CloseAfterStartup) {
                window.CloseAfterStartup = false;
                window.Form().PostClose();
            }
        }
    } end{window};

    // 1. Publish the window: owner of dialogs, target of the workers' messages.
    SetMainWindowHandle(window.Handle());
    kit::SetMainForm(&window.Form());
    CreateQuestionDialog();
    QuestionDialog()->onAllClosed = [&window] {
        if (!window.CloseAfterQuestions) return;
        window.CloseAfterQuestions = false;
        window.Form().PostClose();
    };
    window.RepaintOnLog = true;
    window.pnlContainer->SetAlign(kit::Align::Client);
    if (window.Form().isVisible()) window.Form().BringToFront();

    // 2. The language; false means the chooser already asked the window to close.
    ConnectLanguageChooser(window);
    if (TZLVNLanguages* languages = Languages(); languages && !languages->ChooseLanguage(true))
        return false;

    // 3. The language's skin layers and the dialog strips every dialog uses.
    if (TZLVNSkin* skin = Skin()) {
        if (TZLVNLanguages* languages = Languages(); languages && languages->Current)
            skin->LoadLanguageSkin(languages->Current->Name);
        skin->GetBitmap(kDialogTop);
        skin->GetBitmap(kDialogBottom);
        gDialogStripsHeld = true;
    }

    // 4. The splash window.
    window.Splash = std::make_unique<TSplashForm>();
    window.Splash->Show();
    window.Splash->BringToFront();

    // 5. Create the engine objects.
    window.SplashStep(Translate("splash.creating_objects"));
    window.ObjectsCreated = true;
    CreateObjects(&window, CreationOrder());

    // 6. Settings; a failure must be visible before it ends the program.
    window.SplashStep(Translate("splash.loading_settings"));
    try {
        if (TZLVNOptions* options = Options()) options->Load();
    } catch (...) {
        AttachSink(window);
        throw;
    }

    // 7. The log sink: starts the log file and replays the queued lines, banner first.
    AttachSink(window);

    // 8. Initialise in creation order, up to the first failure.
    window.SplashStep(Translate("splash.initializing_objects"));
    // What a crashed or killed run left changed goes back as soon as the recorders have
    // loaded their backups, before any other object touches a system value.
    const std::vector<TZLVNBase*> objects = LiveObjects();
    const bool recorderFirst = !objects.empty() && objects.front() == RegistryRecorder();
    bool ok = InitObjects(&window, std::span(objects).first(recorderFirst ? 1 : 0));
    if (ok) {
        RecoverRegistryAtStartup();
        if (TZLVNConnMgr* connMgr = ConnMgr(); connMgr && connMgr->Recorder)
            RollBackLeftovers(*connMgr->Recorder, u"Left by an earlier run");
        ok = InitObjects(&window, std::span(objects).subspan(recorderFirst ? 1 : 0));
    }

    // 9. Links between the objects, only when all of them initialised.
    window.SplashStep(Translate("splash.linking_objects"));
    if (ok) {
        if (TZLVNInterfaces* interfaces = Interfaces()) {
            interfaces->BluetoothPrompt = [&window](TZLVNInterface* iface, bool on) {
                return window.BluetoothSwitchPrompt(iface, on);
            };
            interfaces->WifiPrompt = [&window](TZLVNInterface* iface, bool on) {
                return window.WifiSwitchPrompt(iface, on);
            };
        }
        // Every skinned button vibrates when pressed; the hook asks for the object each
        // time, so it outlives the object harmlessly.
        TZLVNSkinBitBtn::ButtonFeedback() = [] {
            if (TZLVNFeedback* feedback = Feedback()) feedback->ButtonFeedback();
        };
        window.LastConnStatus = -1;
        if (TZLVNConnMgr* connMgr = ConnMgr()) {
            connMgr->NotifyWindow = window.Handle();
            connMgr->OnCellularStatus = [](const std::string& destination, CellularState state,
                                           const std::u16string& text) {
                if (TZLVNInterfaces* interfaces = Interfaces())
                    interfaces->ForwardCellularStatus(destination, static_cast<int32_t>(state), text);
            };
            window.ConnMgrStatusHandler = [](int32_t status) {
                if (TZLVNConnMgr* manager = ConnMgr())
                    manager->OnStatusChanged(static_cast<platform::DWORD>(status));
            };
        }
        window.StatsIntervalHandler = [](uint32_t intervalMs) {
            if (TZLVNInterfaces* interfaces = Interfaces()) interfaces->SetStatsInterval(intervalMs);
        };
        if (TZLVNTCPIP* tcpip = TCPIP())
            tcpip->OnStatus = [&window](uint8_t state, const std::u16string& text,
                                        const std::u16string& profile, TZLVNInterface* source,
                                        const std::u16string& sourceText,
                                        const TZLVNTCPIPStatistics& sourceStats,
                                        TZLVNInterface* target, const std::u16string& targetText,
                                        const TZLVNTCPIPStatistics& targetStats) {
                window.ForwardSessionStatus(state, text, profile, source, sourceText, sourceStats,
                                            target, targetText, targetStats);
            };
        if (TProfileNamer* namer = UIProfileNamer())
            namer->TypeCaptionOf = [](const std::string& interfaceName) -> std::u16string {
                TZLVNInterfaces* interfaces = Interfaces();
                TZLVNInterface* iface = interfaces ? interfaces->FindByName(interfaceName) : nullptr;
                return iface ? TypeCaption(iface->Type) : std::u16string();
            };
        CreateTools();
        if (TZLVNTools* tools = Tools()) {
            tools->Session.Active = [] {
                const TZLVNTCPIP* tcpip = TCPIP();
                return tcpip && (tcpip->Active || tcpip->IsBusy());
            };
            tools->Session.Busy = [] {
                const TZLVNTCPIP* tcpip = TCPIP();
                return tcpip && tcpip->IsBusy();
            };
            tools->Session.Disconnect = [] {
                if (TZLVNTCPIP* tcpip = TCPIP()) tcpip->Disconnect();
            };
            tools->RequestClose = [&window] { window.Form().PostClose(); };
        }
        window.SplashStep({});
        if (TZLVNInterfaces* interfaces = Interfaces()) interfaces->WifiSwitchWarning();
    }

    // 10. The menu was translated when built; the statistics pages are translated when
    // they are first shown and built.
    window.SplashStep(Translate("splash.translating_ui"));

    // 11.
    window.SplashStep(Translate("splash.showing_ui"));

    // 12. A phone whose Wi-Fi driver cannot run an ad-hoc network gets the vendor driver
    // first; the installation replaces the driver, so the program closes for it.
    if (ok && !CheckSamsungDriver()) {
        const int answer = ShowQuestion(window.Handle(), Translate("samsung.i9xx_drivers"),
                                        Translate("common.continue"), Translate("common.cancel"),
                                        true, Translate("common.notice"));
        if ((answer & kQuestionRight) == 0) {
            ok = false;
            InstallSamsungDriver();
        }
    }

    // 13. Not ok: close through the normal shut-down.
    if (!ok) window.Form().PostClose();
    return ok;
}

void RunShutdownSequence(TZLVNMainWindow& window) {
    if (window.ObjectsCreated) {
        window.CloseSplash(false);
        window.Splash = std::make_unique<TSplashForm>();
        window.Splash->Startup = false;
        window.Splash->Show();
        window.Splash->BringToFront();
        try {
            window.Form().Hide();
            // A running session is stopped, and what the engine changed outside a session
            // (the phone's own sharing switches) is given back.
            if (TZLVNTCPIP* tcpip = TCPIP()) {
                // The line tells of a session being stopped; without one it would be untrue.
                if (tcpip->Active || tcpip->IsBusy())
                    window.SplashStep(Translate("splash.disconnecting"));
                tcpip->ShutDown();
                tcpip->OnStatus = nullptr;
            }
            window.SplashStep(Translate("splash.saving_settings"));
            if (TZLVNOptions* options = Options()) {
                // One flush for the whole save instead of one per value written.
                SuspendRegFlush();
                try {
                    options->Save();
                } catch (...) {
                    ResumeRegFlush();
                    throw;
                }
                ResumeRegFlush();
            }
            window.SplashStep(Translate("splash.destroying_objects"));
            // The links point at the window and at objects destroyed before their holders.
            window.ConnMgrStatusHandler = nullptr;
            window.StatsIntervalHandler = nullptr;
            if (TZLVNConnMgr* connMgr = ConnMgr()) connMgr->OnCellularStatus = nullptr;
            if (TZLVNInterfaces* interfaces = Interfaces()) {
                interfaces->BluetoothPrompt = nullptr;
                interfaces->WifiPrompt = nullptr;
            }
            if (TProfileNamer* namer = UIProfileNamer()) namer->TypeCaptionOf = nullptr;
            DestroyTools();
            DestroyObjects(&window, DestructionOrder());
            window.ObjectsCreated = false;
            window.SplashStep(Translate("splash.cleaning_up"));
        } catch (...) {
            FreeSplash(window);
            throw;
        }
        FreeSplash(window);
    }

    if (TZLVNLogger* logger = Logger()) logger->SetSink(nullptr);
    if (TZLVNSkin* skin = Skin(); skin && gDialogStripsHeld) {
        skin->ReleaseBitmap(kDialogTop);
        skin->ReleaseBitmap(kDialogBottom);
    }
    gDialogStripsHeld = false;
    if (TZLVNQuestionDialog* questions = QuestionDialog()) questions->onAllClosed = nullptr;
    if (TZLVNLanguages* languages = Languages()) {
        // The chooser's callbacks point at this window.
        languages->Chooser = nullptr;
        languages->RestartNotice = nullptr;
        languages->RequestClose = nullptr;
    }
    DestroyProfileNamer();
    DestroySkin();
    DestroyLanguages();
    DestroyOptions();
    DestroyLogger();
}
