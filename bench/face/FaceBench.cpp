// One status report of a running session with two interfaces through the basic face:
// the battery check, the six connection labels, the values of the five statistics pages,
// the gauge and the repaint. "Tick" changes what a statistics tick changes (the four
// figures of both interfaces and their counters); "Unchanged" repeats the same report.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/MainWindow.h"
#include "app/PhoneFilesInstall.h"
#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "interfaces/Interface.h"
#include "kit/Application.h"
#include "kit/Form.h"
#include "kit/Panel.h"
#include "monitor/Battery.h"
#include "platform/Text.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"
#include "tests/support/TestPhone.h"
#include "ui/Languages.h"
#include "ui/Skin.h"
#include "ui/UIBasic.h"

namespace {

// Both benchmarks build their application from this fixed one-argument list, which ends with the
// null entry argv conventionally carries.
int gArgc = 1;
char gArg0[] = "zlvn_face_bench";
char* gArgv[] = {gArg0, nullptr};

// The steps run in a fixed order: the phone files go into the test phone's folder, the language
// setting is written before the languages object is created, the main window exists before the
// battery and the basic face, and options load before Init. ~Scene destroys these in reverse.
struct Scene {
    Scene() {
        std::string error;
        InstallPhoneFiles(ZLVN_PHONE_FILES_DIR, phone.Root(), &error);
        app = std::make_unique<kit::Application>(gArgc, gArgv);
        app->InstallServices();
        RegWriteString(TZLVNLanguages::kSettingPath, "english");
        CreateOptions();
        CreateLogger();
        CreateSkin();
        CreateLanguages();
        Skin()->LoadLanguageSkin("english");
        window = std::make_unique<TZLVNMainWindow>();
        // The container is set to fill the window's client area before the face is initialised
        // into it.
        window->pnlContainer->SetAlign(kit::Align::Client);
        CreateBattery();
        CreateUIBasic();
        Options()->Load();
        Battery()->Init();
        UIBasic()->Init();
        window->Form().Show();
        source.SetName("Cellular Line");
        source.SetType(InterfaceType::Cellular);
        target.SetName("TNETW12511");
        target.SetType(InterfaceType::Wifi);
        // One running report with n=0 and an event pass happen before timing, so no timed
        // iteration is the face's first report.
        Report(ssRunning, 0);
        QCoreApplication::processEvents();
    }
    ~Scene() {
        DestroyUIBasic();
        DestroyBattery();
        window.reset();
        DestroyLanguages();
        DestroySkin();
        DestroyLogger();
        DestroyOptions();
    }
    // The rate figure is n modulo 1000, so n=1234 gives "234 B/s" in the first two values of both
    // interfaces and 1234 % 7 = 2 in-errors; n=0 gives "0 B/s" and no errors.
    void Report(uint8_t state, uint32_t n) {
        const std::u16string figure = platform::Widen(std::to_string(n % 1000)) + u" B/s";
        for (TZLVNTCPIPStatistics* s : {&sourceStats, &targetStats}) {
            s->Values[0] = figure;
            s->Values[1] = figure;
            s->Row.dwInErrors = n % 7;
        }
        UIBasic()->UpdateStatus(state, u"Ready", u"Cellular to Wi-Fi", &source, u"Switched on",
                                sourceStats, &target, u"Network: ZLVN", targetStats);
    }

    TestPhone phone;
    std::unique_ptr<kit::Application> app;
    std::unique_ptr<TZLVNMainWindow> window;
    TZLVNInterface source, target;
    TZLVNTCPIPStatistics sourceStats, targetStats;
};

// n starts at 1 and grows, so every timed report differs from the one before it; the counter reads
// how much the last update wrote.
void BM_UpdateStatusTick(benchmark::State& state) {
    Scene scene;
    uint32_t n = 1;
    for (auto _ : state) scene.Report(ssRunning, n++);
    state.counters["written"] = static_cast<double>(UIBasic()->WrittenInLastUpdateForTesting.size());
}
BENCHMARK(BM_UpdateStatusTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Every iteration repeats the n=0 report the scene already made, so the counter shows what an
// update writes when nothing changed.
void BM_UpdateStatusUnchanged(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.Report(ssRunning, 0);
    state.counters["written"] = static_cast<double>(UIBasic()->WrittenInLastUpdateForTesting.size());
}
BENCHMARK(BM_UpdateStatusUnchanged)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

// The platform and scaling are set before QApplication is built, since Qt reads them then;
// benchmark::Initialize first takes its own flags out of argc and argv, so Qt sees only the rest.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    benchmark::Initialize(&argc, argv);
    QApplication qt(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
