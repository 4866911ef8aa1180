/*
 * Builds and runs the main window: the form, the translated command menu, the hidden log list and
 * the face's controls. The constructor hooks the form's messages, close and show to this object
 * and hands the face a host description. Closing is deferred while start-up, an open question or a
 * busy start/stop is under way, and otherwise runs the shutdown sequence once. Custom messages
 * from other objects arrive through HandleMessage. One instance lives in gMainWindow, made by
 * BuildMainWindow, which then runs start-up, and released by FreeMainWindow.
 */
#include "app/MainWindow.h"

#include "app/BasicControls.h"
#include "app/SessionWarnings.h"
#include "app/Startup.h"
#include "core/Logger.h"
#include "core/Questions.h"
#include "core/ThreadHandles.h"
#include "core/Translator.h"
#include "interfaces/Interfaces.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListBox.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "monitor/Battery.h"
#include "monitor/Feedback.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "sharing/SupportDump.h"
#include "ui/AboutForm.h"
#include "ui/ClientsForm.h"
#include "ui/ConfigForm.h"
#include "ui/DHCPStatusForm.h"
#include "ui/JoinCodeForm.h"
#include "ui/Languages.h"
#include "ui/PortMapForm.h"
#include "ui/QuestionForm.h"
#include "ui/Setup.h"
#include "ui/SplashForm.h"
#include "ui/StatisticsMappingsForm.h"
#include "ui/Tools.h"
#include "ui/UIBasic.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;

// The command menu: "(" opens the submenu of the item before it, ")" closes it, "-" is a
// separator; every entry but the brackets takes the next index.
const std::vector<std::u16string> kMenuTemplate = {
    u"Connect", u"(", u" ", u" ", u" ", u" ", u" ", u")",
    u"Connection", u"(", u"Status", u"-", u"Overview", u"Battery", u"Source", u"Target", u"NAT",
        u"-", u"NAT Mappings...", u"DHCP status...", u"Clients...", u"Join code...", u"-",
        u"Disconnect", u")",
    u"Options", u"(",
        u"Tools", u"(", u"Crash recovery", u"Reset all settings", u"Show log",
            u"Save support info", u"NetDebug", u"-",
            u"USB", u"(", u"Switch mode", u")",
            u"Bluetooth", u"(", u"Switch mode", u"Switch discoverable",
                u"Connect to a PAN network", u")",
            u"Wifi", u"(", u"Power control", u"Switch connection mode", u")",
            u"Network", u"(", u"Ping", u"Trace route", u"DNS lookup", u")",
        u")",
        u"-",
        u"Configuration", u"(", u"Languages...", u"-", u"Cellular connection...",
            u"Wifi network...", u"-", u"IP range...", u"Battery...", u"Keep-Alive...", u"-",
            u"Advanced...", u"-", u"Port Mappings...", u")",
        u"-", u"About...", u"-", u"Exit",
    u")",
};

// Indexes follow kMenuTemplate. For example, miStatsOverview is 9 because Connect (0), the five
// blanks (1-5), Connection (6), Status (7) and a separator (8) come before it.
const std::vector<TLangMenu> kMenuNames = {
    {"miConnect", 0},         {"miConnectProf1", 1},     {"miConnectProf2", 2},
    {"miConnectProf3", 3},    {"miConnectProf4", 4},     {"miConnectProf5", 5},
    {"miConnection", 6},      {"miStatus", 7},           {"miStatsOverview", 9},
    {"miStatsBattery", 10},   {"miStatsSource", 11},     {"miStatsTarget", 12},
    {"miStatsNAT", 13},       {"miStatsNatMappings", 15}, {"miStatsDHCPStatus", 16},
    {"miStatsClients", 17},   {"miJoinCode", 18},
    {"miDisconnect", 20},     {"miOptions", 21},         {"miTools", 22},
    {"miCrashRecovery", 23},  {"miZelvanetReset", 24},   {"miShowLog", 25},
    {"miSaveSupportInfo", 26}, {"miNetDebug", 27},       {"miUSB", 29},
    {"miUSBSwitchMode", 30},  {"miBluetooth", 31},       {"miBluetoothSwitchMode", 32},
    {"miBluetoothSwitchDiscoverable", 33}, {"miBluetoothConnectPAN", 34}, {"miWifi", 35},
    {"miWifiPowerControl", 36}, {"miWifiConnectionMode", 37}, {"miNetwork", 38},
    {"miNetworkPing", 39},    {"miNetworkTraceRoute", 40}, {"miNetworkDNSLookup", 41},
    {"miConfiguration", 43},  {"miLanguages", 44},       {"miCellularConnection", 46},
    {"miWifiNetwork", 47},    {"miIPRange", 49},         {"miBattery", 50},
    {"miKeepAlive", 51},      {"miAdvanced", 53},        {"miPortMappings", 55},
    {"miAbout", 57},          {"miExit", 59},
};

// Command number of the basic face -> menu index.
constexpr int kCommandItems[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 15, 20, 21};

// Created by BuildMainWindow and released by FreeMainWindow.
std::unique_ptr<TZLVNMainWindow> gMainWindow;

}  // namespace

TZLVNMainWindow::TZLVNMainWindow() {
    form_ = std::make_unique<kit::Form>("MainForm", u"Zelvanet");
    form_->onMessage = [this](platform::UINT msg, platform::WPARAM w, platform::LPARAM l) {
        return HandleMessage(msg, w, l);
    };
    form_->onClose = [this](kit::Form&, bool& accept) {
        // Set just before the shutdown sequence runs, so a close posted during or after it is
        // accepted at once instead of starting the sequence again.
        if (ShutdownDone) {
            accept = true;
            return;
        }
        // A close is obeyed promptly: whatever question is open takes its default answer
        // (a close from outside must not wait for a hand on the keys).
        TZLVNQuestionDialog* questions = QuestionDialog();
        if (StartupRunning) {
            // The sequences must not interleave: the close runs once start-up is done.
            CloseAfterStartup = true;
            accept = false;
            if (questions) questions->AnswerAllByDefault();
            return;
        }
        if (questions && questions->OpenCount() > 0) {
            // Whoever asked is still on the stack and must not find its objects gone when
            // the answer returns: the close runs once the last question is answered.
            CloseAfterQuestions = true;
            accept = false;
            questions->AnswerAllByDefault();
            return;
        }
        if (TZLVNTCPIP* tcpip = TCPIP(); tcpip && tcpip->IsBusy()) {
            // A start or stop is further down the call stack: ask it to end, and close
            // once it has returned to the loop.
            accept = false;
            tcpip->ShutDown();
            // The id is shared with the callback so the callback can kill its own timer.
            auto timer = std::make_shared<platform::TimerId>(0);
            *timer = platform::Sys().loop->SetTimer(100, [this, timer] {
                // While the stack is still busy, this poll, every 100 ms, waits for the next tick.
                // Once it is free, PostClose re-enters this handler, which then finds nothing
                // pending.
                if (TZLVNTCPIP* running = TCPIP(); running && running->IsBusy()) return;
                platform::Sys().loop->KillTimer(*timer);
                form_->PostClose();
            });
            return;
        }
        accept = true;
        ShutdownDone = true;
        RunShutdownSequence(*this);
    };
    form_->onShow = [this](kit::Control&) {
        CloseSplash(true);
        // The profiles' shown names need the links start-up makes after the face was built.
        if (TZLVNUIBasic* face = UIBasic()) face->RefreshProfileCaptions();
    };

    // The menu must exist first: InstallCommands reads MainMenu and finds items by the names
    // BuildMenu gives them.
    BuildMenu();
    InstallCommands();

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetBounds(8, 8, 240, 200);
    pnlContainer->SetColor(kWhite);
    // The log fills the container but stays hidden until Show log is checked.
    lbLog = new kit::ListBox(pnlContainer, "lbLog");
    lbLog->SetBounds(0, 0, 240, 200);
    lbLog->SetFontHeight(11);
    lbLog->SetColor(kit::clWindow);
    lbLog->SetVisible(false);
    lbLog->SetCurrentIndex(0);
    // The face's controls are parented to the form, not to the container.
    CreateBasicControls(*form_);
    lbLog->SetAnchors(true, true, true, true);

    // The basic face builds itself in this window when it initialises, and shows every
    // session status report from then on.
    SetBasicHost({form_.get(), pnlContainer, [this](int number) { return GetCommandItem(number); },
                  [this] {
                      // Statistics pages are made on first use and then translated under the
                      // "main" section.
                      const std::vector<kit::Control*> pages = CreateStatisticsPages(*form_);
                      if (TZLVNLanguages* languages = Languages()) languages->TranslateForm("main", pages);
                  }});
    SessionStatusSink = [](uint8_t state, const std::u16string& text, const std::u16string& profileName,
                           TZLVNInterface* source, const std::u16string& sourceText,
                           TZLVNTCPIPStatistics sourceStats, TZLVNInterface* target,
                           const std::u16string& targetText, TZLVNTCPIPStatistics targetStats) {
        // Reports are dropped while no face exists.
        if (TZLVNUIBasic* face = UIBasic())
            face->UpdateStatus(state, text, profileName, source, sourceText, sourceStats, target,
                               targetText, targetStats);
    };
}

TZLVNMainWindow::~TZLVNMainWindow() {
    // Each global is cleared only if it still refers to this window, so a later registration is
    // left alone.
    if (BasicHost().Form == form_.get()) SetBasicHost({});
    Splash.reset();
    if (kit::MainForm() == form_.get()) kit::SetMainForm(nullptr);
    if (MainWindowHandle() == Handle()) SetMainWindowHandle(0);
}

platform::HWND TZLVNMainWindow::Handle() const { return form_->Handle(); }

void TZLVNMainWindow::BuildMenu() {
    // Without a language object, the untranslated template is used.
    std::unique_ptr<kit::Menu> menu =
        Languages() ? Languages()->NewTranslatedMenu(kMenuTemplate, kMenuNames, "main_menu_MainMenu")
                    : kit::Menu::FromTemplate(kMenuTemplate);
    menu->Name = "MainMenu";
    // Names are applied by index in both cases, so Find works whichever way the menu was built.
    for (const TLangMenu& name : kMenuNames)
        if (kit::MenuItem* item = menu->Item(name.Index)) item->Name = name.Name;
    // A raw pointer is kept before the form takes ownership of the menu.
    MainMenu = menu.get();
    form_->SetMenu(std::move(menu));

    // Hides the five profile slots and Connection (1-6) at start.
    for (int i = 1; i <= 6; ++i) MainMenu->Item(i)->SetVisible(false);
    // Disables the five status page items (Overview to NAT).
    for (int i = 9; i <= 13; ++i) MainMenu->Item(i)->SetEnabled(false);
    // Crash recovery (23) and Connect to a PAN network (34) are both disabled and hidden.
    for (int i : {23, 34}) {
        MainMenu->Item(i)->SetEnabled(false);
        MainMenu->Item(i)->SetVisible(false);
    }
    // NetDebug (27) and the Network submenu (38) are hidden.
    for (int i : {27, 38}) MainMenu->Item(i)->SetVisible(false);
    // Ping, trace route and DNS lookup (39-41) are disabled.
    for (int i = 39; i <= 41; ++i) MainMenu->Item(i)->SetEnabled(false);
}

void TZLVNMainWindow::InstallCommands() {
    // Every command gives the menu vibration first.
    auto on = [this](const char* name, std::function<void()> action) {
        // A name not found in the menu leaves that command without a handler.
        if (kit::MenuItem* item = MainMenu->Find(name))
            item->onClick = [action = std::move(action)](kit::MenuItem&) {
                if (TZLVNFeedback* feedback = Feedback()) feedback->MenuFeedback();
                action();
            };
    };
    on("miShowLog", [this] { ShowLog(*MainMenu->Find("miShowLog")); });
    // The setup object's sharing warning comes first once it exists; without a session
    // there is nothing to warn about.
    on("miLanguages", [] {
        if (!WarnSharing()) return;
        if (TZLVNLanguages* languages = Languages()) languages->ChooseLanguage(false);
    });
    on("miPortMappings", [this] {
        WarnReconnect();
        ShowPortMappings(Handle());
    });
    on("miStatsNatMappings", [this] { ShowNATMappings(Handle()); });
    on("miStatsDHCPStatus", [this] { ShowDHCPStatus(Handle()); });
    on("miStatsClients", [this] { ShowClients(Handle()); });
    on("miJoinCode", [this] { ShowJoinCode(Handle()); });
    // The tools object is looked up at click time, and the click does nothing while it is absent.
    auto tool = [](void (TZLVNTools::*command)()) {
        return [command] {
            if (TZLVNTools* tools = Tools()) (tools->*command)();
        };
    };
    on("miZelvanetReset", tool(&TZLVNTools::ZelvanetReset));
    on("miUSBSwitchMode", tool(&TZLVNTools::USBSwitchMode));
    on("miBluetoothSwitchMode", tool(&TZLVNTools::BluetoothSwitchMode));
    on("miBluetoothSwitchDiscoverable", tool(&TZLVNTools::BluetoothSwitchDiscoverable));
    on("miWifiPowerControl", tool(&TZLVNTools::WifiPowerControl));
    on("miWifiConnectionMode", tool(&TZLVNTools::WifiConnectionMode));
    on("miDisconnect", [] {
        // Only an active session is asked to disconnect.
        if (TZLVNTCPIP* tcpip = TCPIP(); tcpip && tcpip->Active) tcpip->RequestDisconnect();
    });
    // The support dump receives a copy of every log line.
    on("miSaveSupportInfo", [this] { TZLVNSupportDump().SaveSupportInfo(LogLines(), Handle()); });
    auto setup = [](void (TZLVNSetup::*wizard)()) {
        return [wizard] {
            if (TZLVNSetup* object = Setup()) (object->*wizard)();
        };
    };
    on("miCellularConnection", [] {
        if (TZLVNSetup* object = Setup()) object->CellularWizard(false);
    });
    on("miWifiNetwork", [] {
        if (TZLVNSetup* object = Setup()) object->WifiWizard(false);
    });
    on("miIPRange", setup(&TZLVNSetup::IPRangeWizard));
    on("miBattery", setup(&TZLVNSetup::BatteryWizard));
    on("miKeepAlive", setup(&TZLVNSetup::KeepAliveWizard));
    on("miAdvanced", [this] {
        if (TZLVNSetup* object = Setup()) {
            object->ShowConfiguration();
        } else {
            if (!WarnSharing()) return;
            ShowConfigEditor(Handle());
        }
        // The objects that cache options read them again.
        if (TZLVNBattery* battery = Battery()) battery->ReloadBatteryOptions();
        if (TZLVNFeedback* feedback = Feedback()) feedback->ReloadFeedbackOptions();
    });
    on("miNetDebug", [this] {
        kit::MenuItem& showLog = *MainMenu->Find("miShowLog");
        // The log is shown first so the diagnostics are visible as they are written.
        if (!showLog.Checked()) ShowLog(showLog);
        AddLogLine(u"--- NET DEBUG ---");
        if (TZLVNInterfaces* interfaces = Interfaces()) interfaces->LogNetworkDiagnostics();
        AddLogLine(u"--- END ---");
    });
    on("miAbout", [this] { ShowAbout(Handle()); });
    on("miExit", [this] { form_->PostClose(); });
    // Items without a command of their own must never fall through to another handler.
    MainMenu->onClick = [](kit::MenuItem&) {};
}

kit::MenuItem* TZLVNMainWindow::GetCommandItem(int number) const {
    // Out-of-range numbers, such as 16 or -1, give null.
    if (number < 0 || number >= static_cast<int>(std::size(kCommandItems))) return nullptr;
    return MainMenu->Item(kCommandItems[number]);
}

void TZLVNMainWindow::ShowLog(kit::MenuItem& item) {
    // The check mark drives the rest: the log is shown exactly when checked and the basic panel
    // exactly when not.
    item.SetChecked(!item.Checked());
    lbLog->SetVisible(item.Checked());
    kit::Control* basic = form_->Find("pnlBasic");
    if (basic) basic->SetVisible(!item.Checked());
    if (lbLog->Visible()) {
        lbLog->SetCurrentIndex(lbLog->Count() - 1);
        lbLog->ScrollTo(lbLog->CurrentIndex());
        lbLog->SetFocus();
    }
    else if (kit::Control* first = form_->Find("bbBasicProf1")) first->SetFocus();
}

void TZLVNMainWindow::LogToWindow(const std::u16string& text, const std::u16string& source,
                                  uint8_t kind, int32_t detail) {
    const char16_t* tag = u":";
    switch (kind) {
    case lkError: tag = u" (error):"; break;
    case lkFatal: tag = u" (fatal):"; break;
    case lkStatus: tag = u" (status):"; break;
    default: break;
    }
    // For example, an error from "Host" becomes "Host (error): text", and an empty source shows as
    // "GUI".
    AddLogLine((source.empty() ? std::u16string(u"GUI") : source) + tag + u" " + text);
    // Fatal entries always raise a dialog. Errors raise one only when detail is 0.
    if ((kind == lkError && detail == 0) || kind == lkFatal)
        ShowQuestion(Handle(), text, Translate("common.ok"), {}, true,
                     Translate(kind == lkError ? "common.error" : "common.fatal"));
}

void TZLVNMainWindow::AddLogLine(const std::u16string& line) {
    const int index = lbLog->Add(line);
    // A hidden list is brought to its last line when it is shown (ShowLog).
    if (lbLog->Visible()) {
        lbLog->SetCurrentIndex(index);
        lbLog->ScrollTo(index);
    }
    // Repaints at once so the line appears before a long operation continues, except while the
    // splash is up or a worker log is being handled.
    if (!Splash && RepaintOnLog) {
        form_->Invalidate();
        form_->Update();
        if (platform::IsInstalled() && platform::Sys().loop) platform::Sys().loop->ProcessPaintMessages();
    }
}

bool TZLVNMainWindow::BluetoothSwitchPrompt(TZLVNInterface*, bool on) {
    ShowQuestion(Handle(), Translate(on ? "switch.bluetooth_on" : "switch.bluetooth_off"),
                 Translate("common.continue"), {}, true, Translate("common.bluetooth"));
    // Always true: the user can only acknowledge.
    return true;
}

bool TZLVNMainWindow::WifiSwitchPrompt(TZLVNInterface*, bool on) {
    ShowQuestion(Handle(), Translate(on ? "switch.wifi_on" : "switch.wifi_off"),
                 Translate("common.continue"), {}, true, Translate("common.wifi"));
    return true;
}

void TZLVNMainWindow::SplashStep(const std::u16string& text) {
    // Does nothing once the splash is gone.
    if (!Splash) return;
    Splash->SetStatus(text);
    // What the label shows, not what was asked for.
    SplashStepsForTesting.push_back(Splash->Status());
}

void TZLVNMainWindow::CloseSplash(bool bringMainToFront) {
    if (!Splash) return;
    Splash->Hide();
    Splash.reset();
    if (bringMainToFront) form_->BringToFront();
}

std::optional<platform::LRESULT> TZLVNMainWindow::HandleMessage(platform::UINT msg,
                                                                platform::WPARAM wParam,
                                                                platform::LPARAM lParam) {
    if (msg == WM_ZLVN_CONNMGR_STATUS) {
        const auto status = static_cast<int32_t>(wParam);
        // A repeat of LastConnStatus, or the lack of a handler, is left unhandled. A delivered
        // status returns 0.
        if (status == LastConnStatus || !ConnMgrStatusHandler) return std::nullopt;
        ConnMgrStatusHandler(status);
        return 0;
    }
    if (msg == WM_ZLVN_THREAD_LOG) {
        // Only wParam 1 is handled here; any other value is left unhandled.
        if (wParam != 1) return std::nullopt;
        // The worker waits for this line: paint nothing meanwhile.
        RepaintOnLog = false;
        std::optional<platform::LRESULT> result;
        try {
            result = HandleThreadLogMessage(wParam, lParam);
        } catch (...) {
            // Repainting is restored on both the normal and the exception path before the error
            // propagates.
            RepaintOnLog = true;
            throw;
        }
        RepaintOnLog = true;
        return result;
    }
    if (msg == WM_ZLVN_STATS_INTERVAL) {
        // The handler is told, but the message still reports itself as unhandled.
        if (StatsIntervalHandler) StatsIntervalHandler(static_cast<uint32_t>(wParam));
        return std::nullopt;
    }
    return std::nullopt;
}

TZLVNMainWindow* MainWindow() { return gMainWindow.get(); }

bool BuildMainWindow() {
    // A second call returns true without running start-up again.
    if (gMainWindow) return true;
    gMainWindow = std::make_unique<TZLVNMainWindow>();
    return RunStartupSequence(*gMainWindow);
}

void FreeMainWindow() {
    // The window goes before the question dialog.
    gMainWindow.reset();
    DestroyQuestionDialog();
}

void TZLVNMainWindow::ForwardSessionStatus(uint8_t state, const std::u16string& text,
                                           const std::u16string& profileName,
                                           TZLVNInterface* source, const std::u16string& sourceText,
                                           const TZLVNTCPIPStatistics& sourceStats,
                                           TZLVNInterface* target, const std::u16string& targetText,
                                           const TZLVNTCPIPStatistics& targetStats) {
    // Does nothing until the constructor has installed the sink.
    if (SessionStatusSink)
        SessionStatusSink(state, text, profileName, source, sourceText, sourceStats, target,
                          targetText, targetStats);
}

std::vector<std::u16string> TZLVNMainWindow::LogLines() const {
    std::vector<std::u16string> lines;
    lines.reserve(lbLog->Count());
    // Lines are copied out in display order, oldest first.
    for (int i = 0; i < lbLog->Count(); ++i) lines.push_back(lbLog->ItemText(i));
    return lines;
}
