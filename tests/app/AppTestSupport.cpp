/*
 * Builds the application shell around each test and tears it down again. The constructor installs
 * the staged phone files, marks the first run as done, wraps the platform's system info in the
 * screen override, creates the kit application and creates the question dialog. The destructor
 * closes the program if it is still up and frees the objects that start-up made. The setting calls
 * have to come before StartProgram, because start-up reads them.
 */
#include "AppTestSupport.h"

#include <QDir>
#include <QTimer>

#include "app/EngineObjects.h"
#include "app/MainWindow.h"
#include "app/PhoneFilesInstall.h"
#include "app/Startup.h"
#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "kit/Form.h"
#include "platform/Platform.h"
#include "settings/Options.h"
#include "ui/Languages.h"
#include "ui/ProfileNamer.h"
#include "ui/QuestionForm.h"
#include "ui/Skin.h"

namespace apptest {
namespace {
constexpr char kFirstRunDone[] = "HKLM\\Software\\Quarnel\\Zelvanet\\Setup\\Wizard";
int gArgc = 1;
char gArg0[] = "zlvn_app_tests";
char* gArgv[] = {gArg0, nullptr};
}  // namespace

AppTest::AppTest() {
    std::string error;
    InstallPhoneFiles(ZLVN_PHONE_FILES_DIR, phone.Root(), &error);
    EXPECT_EQ(error, "");
    // A phone whose first-run wizard has completed; tests of the first run forget that.
    RegWriteDWord(kFirstRunDone, 1);
    // The current system info is saved as `inner` before the override is installed, so the
    // override forwards to the phone's own info and not to itself.
    screen.inner = platform::Sys().system;
    platform::Services services = platform::Sys();
    services.system = &screen;
    platform::Install(services);
    app = std::make_unique<kit::Application>(gArgc, gArgv);
    app->InstallServices();
    CreateQuestionDialog();
}

AppTest::~AppTest() {
    CloseProgram();
    FreeMainWindow();
    DestroyProfileNamer();
    DestroySkin();
    DestroyLanguages();
    DestroyOptions();
    DestroyLogger();
    ReplaceEngineObjectsForTesting({});
    TZLVNQuestionDialog::ClearAnswersForTesting();
    app.reset();
}

void AppTest::SetScreen(int width, int height, int dpi) {
    // The third value scales 26 by dpi/96 in integer arithmetic: 26 at 96 dpi, 52 at 192, and 32
    // at 120 (3120/96 = 32.5, truncated).
    screen.metrics = platform::ScreenMetrics{width, height, 26 * dpi / 96, dpi, dpi};
}

void AppTest::ForgetFirstRun() { RegDeleteValue(kFirstRunDone); }

void AppTest::ChooseLanguage(const std::string& name) {
    RegWriteString(TZLVNLanguages::kSettingPath, name);
}

bool AppTest::StartProgram() {
    InitMainModule();
    return BuildMainWindow();
}

void AppTest::CloseProgram() {
    TZLVNMainWindow* window = MainWindow();
    // Returns at once when no window was built or the logger is already gone, so the destructor's
    // call does nothing after a test has closed the program itself.
    if (!window || !Logger()) return;
    window->Form().PostClose();
    RunUntilClosed();
}

bool AppTest::RunUntilClosed(int timeoutMs) {
    // The main window's close ends the application's loop; only inside that loop does
    // ending it leave later modal loops working.
    bool timedOut = false;
    // On timeout the guard ends the loop with code 1 and sets `timedOut`, so a close that never
    // arrives fails the test instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(timeoutMs);
    app->Run();
    return !timedOut;
}

QString ScreenshotPath(const std::string& name) {
    QDir().mkpath(ZLVN_SCREENSHOT_DIR);
    return QDir(ZLVN_SCREENSHOT_DIR).filePath(QString::fromStdString(name) + ".png");
}

}  // namespace apptest
