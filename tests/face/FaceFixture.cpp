/*
 * Drives the basic face inside a real main window over a test phone. The constructor installs the
 * phone files and a screen override, creates the Qt application, and writes the language and
 * wizard settings. SetLanguage, SetScreen and PrepareCellularToWifi adjust that setup, and then
 * Start creates the singletons, engine objects and window in start-up's order. The destructor
 * undoes Start only if Start got as far as creating objects, then releases the window, the log
 * window and the singletons. LayoutFaults walks a control tree and gathers geometry and text-fit
 * faults into one string.
 */
#include "tests/face/FaceFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <thread>

#include "app/EngineObjects.h"
#include "app/MainWindow.h"
#include "app/PhoneFilesInstall.h"
#include "connmgr/ConnMgr.h"
#include "core/Lifecycle.h"
#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "core/ThreadHandles.h"
#include "interfaces/Interfaces.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Panel.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "sharing/RegistryRecovery.h"
#include "sharing/TCPIP.h"
#include "ui/Languages.h"
#include "ui/ProfileNamer.h"
#include "ui/QuestionForm.h"
#include "ui/Skin.h"
#include "ui/UIBasic.h"

namespace facetest {
namespace {
// Kept in static storage because Qt needs argc and argv to stay valid as long as the application
// lives.
int gArgc = 1;
char gArg0[] = "zlvn_face_tests";
char* gArgv[] = {gArg0, nullptr};

// Indexed by slot minus one, so slot 1 uses entry 0; the same holds for the button table.
const TZLVNOptionDef* const kSlotProfile[5] = {&OptBasicProfile1, &OptBasicProfile2,
                                               &OptBasicProfile3, &OptBasicProfile4,
                                               &OptBasicProfile5};
const TZLVNOptionDef* const kSlotButton[5] = {&OptBasicProfile1Button, &OptBasicProfile2Button,
                                              &OptBasicProfile3Button, &OptBasicProfile4Button,
                                              &OptBasicProfile5Button};

// The control's rectangle in root's coordinates, found by mapping its origin.
QRect RectIn(kit::Control& control, QWidget* root) {
    QWidget* w = control.Widget();
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size());
}

void CheckTree(kit::Control& parent, QWidget* root, std::string& faults) {
    std::vector<kit::Control*> shown;
    // A child counts only when its own flag is set and Qt also shows it relative to root, so a
    // hidden parent hides its subtree.
    for (kit::Control* child : parent.Children())
        if (child->Visible() && child->Widget()->isVisibleTo(root)) shown.push_back(child);
    const QRect inside = RectIn(parent, root);
    for (size_t i = 0; i < shown.size(); ++i) {
        kit::Control& c = *shown[i];
        const QRect r = RectIn(c, root);
        if (!inside.contains(r)) faults += c.Name() + "(outside " + parent.Name() + ") ";
        // Starting at i + 1 checks each pair of siblings once.
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (r.intersects(RectIn(*shown[j], root)))
                faults += c.Name() + "(overlaps " + shown[j]->Name() + ") ";
        if (auto* label = dynamic_cast<kit::Label*>(&c)) {
            // A wrapped label fails when the height it needs at its width exceeds its height, and
            // an unwrapped one when the text's advance exceeds its width. Either kind also fails
            // when one font line is taller than the label.
            const bool tooWide = label->WordWrap()
                                     ? label->heightForWidth(label->width()) > label->height()
                                     : label->fontMetrics().horizontalAdvance(label->text()) > label->width();
            if (tooWide || label->fontMetrics().height() > label->height())
                faults += c.Name() + "(text) ";
        }
        // Recurses only into shown children.
        CheckTree(c, root, faults);
    }
}

}  // namespace

const ScreenShape kScreenShapes[3] = {
    {"240x320", 240, 320, 96},
    {"480x640", 480, 640, 192},
    {"320x240", 320, 240, 96},
};

FaceTest::FaceTest() {
    std::string error;
    InstallPhoneFiles(ZLVN_PHONE_FILES_DIR, phone.Root(), &error);
    EXPECT_EQ(error, "");
    // The current system service becomes the inner one before the override replaces it, so every
    // call the override does not change goes to the earlier service.
    screen.inner = platform::Sys().system;
    platform::Services services = platform::Sys();
    services.system = &screen;
    platform::Install(services);
    // Qt hosts the widgets; the phone's virtual loop stays the platform's loop.
    app = std::make_unique<kit::Application>(gArgc, gArgv);
    RegWriteString(TZLVNLanguages::kSettingPath, "english");
    // The face's tests make their own profiles: the first-run wizard has run.
    RegWriteDWord("HKLM\\Software\\Quarnel\\Zelvanet\\Setup\\Wizard", 1);
}

FaceTest::~FaceTest() {
    if (started) {
        while (TCPIP() && !TCPIP()->ShutDown()) phone.Pump();
        // The links set up in Start are cleared before the objects and the window they reach are
        // destroyed.
        if (TCPIP()) TCPIP()->OnStatus = nullptr;
        if (TProfileNamer* namer = UIProfileNamer()) namer->TypeCaptionOf = nullptr;
        DestroyObjects(nullptr, DestructionOrder());
        // Workers are awaited after the objects are destroyed and before the window is released.
        WaitForWorkers();
    }
    window.reset();
    if (logWindow) {
        SetMainWindowHandle(0);
        phone.Loop().DestroyWindowHandle(logWindow);
    }
    if (Logger()) Logger()->SetSink(nullptr);
    DestroyQuestionDialog();
    DestroyProfileNamer();
    DestroyLanguages();
    DestroySkin();
    DestroyThreadHandles();
    DestroyLogger();
    DestroyOptions();
    TZLVNQuestionDialog::ClearAnswersForTesting();
    app.reset();
}

void FaceTest::SetLanguage(const std::string& name) {
    RegWriteString(TZLVNLanguages::kSettingPath, name);
}

void FaceTest::SetScreen(int width, int height, int dpi) {
    // The third value scales 26 at 96 DPI by the DPI: at 192 DPI it is 26 * 192 / 96 = 52.
    screen.metrics = platform::ScreenMetrics{width, height, 26 * dpi / 96, dpi, dpi};
}

void FaceTest::PrepareCellularToWifi() {
    phone.Phone().Device().World().SetRadio(platform::sim::device::Radio::Wifi, true);
    phone.Phone().Net().Network().SetLineConnected("Cellular Line", true);
    RegWriteString("HKLM\\Comm\\WiFi\\AdHoc\\ZLVN\\DestId", "{A1182988-0D73-439E-87AD-2A5B369F808B}");
    RegWriteDWord("HKLM\\Comm\\WiFi\\AdHoc\\ZLVN\\Encryption", 0);
    phone.Pump();
}

void FaceTest::Start(const std::function<void()>& profiles) {
    CreateOptions();
    CreateLogger();
    CreateThreadHandles();
    CreateSkin();
    CreateLanguages();
    CreateProfileNamer();
    // The language skin loads only when a skin and a current language both exist.
    if (TZLVNSkin* skin = Skin(); skin && Languages() && Languages()->Current)
        skin->LoadLanguageSkin(Languages()->Current->Name);
    CreateQuestionDialog();
    // Workers log through the main window's 1145; here a stand-in on the phone's loop.
    logWindow = phone.Loop().CreateWindowHandle(
        [](platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) -> std::optional<platform::LRESULT> {
            // Only the thread log message is handled; any other message yields no result.
            if (msg == WM_ZLVN_THREAD_LOG) return HandleThreadLogMessage(wParam, lParam);
            return std::nullopt;
        },
        u"Form", u"Zelvanet");
    SetMainWindowHandle(logWindow);

    window = std::make_unique<TZLVNMainWindow>();
    window->pnlContainer->SetAlign(kit::Align::Client);
    // Closing is refused and only counted, so the Quit button does not run the shut-down.
    window->Form().onClose = [this](kit::Form&, bool& accept) {
        ++closeRequests;
        accept = false;
    };

    // Set before the objects exist, so the destructor tears them down even when an assertion below
    // ends Start early.
    started = true;
    CreateObjects(nullptr, CreationOrder());
    Options()->Load();
    // Set after Load, so log level 3 replaces any stored value.
    Options()->GetOption(OptLogLevel)->SetInteger(3);
    Logger()->SetSink([this](const std::u16string& text, const std::u16string&, uint8_t, int32_t) {
        log.push_back(platform::Narrow(text));
    });
    // Runs after the options load and before any object is initialised, so the profiles it adds
    // are seen at initialisation.
    if (profiles) profiles();

    const std::vector<TZLVNBase*> objects = LiveObjects();
    // Guards first(1). The first object is initialised alone, then the registry is recovered and
    // leftovers rolled back, and only then are the rest initialised.
    ASSERT_FALSE(objects.empty());
    ASSERT_TRUE(InitObjects(nullptr, std::span(objects).first(1)));
    RecoverRegistryAtStartup();
    if (ConnMgr() && ConnMgr()->Recorder) RollBackLeftovers(*ConnMgr()->Recorder, u"Left by an earlier run");
    ASSERT_TRUE(InitObjects(nullptr, std::span(objects).subspan(1)));

    // The links, after the initialisation as start-up makes them.
    if (TProfileNamer* namer = UIProfileNamer())
        namer->TypeCaptionOf = [](const std::string& name) -> std::u16string {
            // An unknown name or a missing Interfaces object gives an empty caption.
            TZLVNInterface* iface = Interfaces() ? Interfaces()->FindByName(name) : nullptr;
            return iface ? TypeCaption(iface->Type) : std::u16string();
        };
    TZLVNMainWindow* w = window.get();
    // Captures the raw window pointer; the destructor clears OnStatus before the window is
    // released.
    TCPIP()->OnStatus = [w](uint8_t state, const std::u16string& text, const std::u16string& profile,
                            TZLVNInterface* source, const std::u16string& sourceText,
                            const TZLVNTCPIPStatistics& sourceStats, TZLVNInterface* target,
                            const std::u16string& targetText, const TZLVNTCPIPStatistics& targetStats) {
        w->ForwardSessionStatus(state, text, profile, source, sourceText, sourceStats, target,
                                targetText, targetStats);
    };
    window->Form().Show();
    ProcessEvents();
}

TZLVNProfile* FaceTest::AddProfile(int slot, const std::string& name, const std::string& source,
                                   const std::string& target, const std::string& kind) {
    TZLVNProfile* profile = Options()->NewProfile();
    profile->SetProfileName(name);
    profile->GetOption(OptIntfPublic)->SetString(source);
    profile->GetOption(OptIntfPrivate)->SetString(target);
    // Each Wi-Fi option is set on the profile when the profile has its own, otherwise on the
    // global options: the mode becomes "stored" and the reset is turned off.
    for (const TZLVNOptionDef* row : {&OptWifiNetworkMode, &OptWifiNetworkReset}) {
        TZLVNOption* option = profile->GetOption(*row);
        if (!option) option = Options()->GetOption(*row);
        if (row == &OptWifiNetworkMode)
            option->SetString("stored");
        else
            option->SetBool(false);
    }
    // The slot's profile option takes the name and its button option takes `kind`.
    Options()->GetOption(*kSlotProfile[slot - 1])->SetString(name);
    Options()->GetOption(*kSlotButton[slot - 1])->SetString(kind);
    return profile;
}

void FaceTest::Snapshot(const std::string& name) {
    // Pending events run first so the snapshot shows the current state.
    ProcessEvents();
    QDir().mkpath(ZLVN_SCREENSHOT_DIR);
    EXPECT_TRUE(window->Form().WriteSnapshot(
        QDir(ZLVN_SCREENSHOT_DIR).filePath(QString::fromStdString("face-" + name) + ".png")));
}

void FaceTest::ProcessEvents() {
    // Three rounds, so events posted while others were handled get their turn too.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void FaceTest::SetBattery(double percent, double temperature, bool present) {
    auto& world = phone.Phone().Device().World();
    // The state is read, changed and written back, so its other fields stay as they were.
    platform::sim::device::BatteryState battery = world.Battery();
    battery.percent = percent;
    battery.temperature = temperature;
    battery.present = present;
    world.SetBattery(battery);
}

TZLVNUIBasic& FaceTest::Face() { return *UIBasic(); }

void FaceTest::WaitForWorkers() {
    if (!ThreadHandles()) return;
    // One 30-second limit covers all the workers together, not each one.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop works on a copy of the handles, taken before any pumping.
    const std::vector<platform::HANDLE> threads = ThreadHandles()->Handles;
    for (platform::HANDLE thread : threads) {
        // Each worker is polled with a zero timeout, and the phone is pumped between polls.
        while (platform::Sys().threads->WaitForSingleObject(thread, 0) == platform::WAIT_TIMEOUT) {
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "a worker did not end";
                // Once the limit has passed, the remaining workers are not waited for.
                return;
            }
            phone.Pump();
            std::this_thread::yield();
        }
    }
    // A last pump handles whatever the ending workers posted.
    phone.Pump();
}

std::string LayoutFaults(kit::Control& root) {
    std::string faults;
    // The root's widget is the coordinate frame; the root itself is checked only as the outermost
    // parent.
    CheckTree(root, root.Widget(), faults);
    return faults;
}

}  // namespace facetest
