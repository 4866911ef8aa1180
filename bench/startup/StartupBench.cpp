// zelvanet from process start to its main window and back to exit, against a minimal Qt
// Widgets program, both on the offscreen platform; the ratios of time and of peak memory
// (resident set) are reported in the same run. ZLVN_BENCH_PROGRAM names another build of
// zelvanet to measure in place of this one (an earlier one, for a before-and-after).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/RegistryHelpers.h"
#include "platform/sim/SimPhone.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path gTempFolder;

// A phone that already knows its language, so that no question waits at start-up.
fs::path PreparedPhone() {
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "zlvn-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        gTempFolder = pattern;
        const fs::path phoneRoot = gTempFolder / "phone";
        std::string error;
        auto phone = platform::sim::SimPhone::Open(phoneRoot, {}, &error);
        if (!phone) std::abort();
        phone->Install();
        RegWriteString("HKLM\\Software\\Quarnel\\Zelvanet\\Language\\Language", "english");
        return phoneRoot;
    }();
    return root;
}

const char* Program() {
    const char* other = std::getenv("ZLVN_BENCH_PROGRAM");
    return other && *other ? other : ZLVN_PROGRAM;
}

// The Qt platform the programs run on: offscreen, or the X display $DISPLAY names.
const char* gPlatform = "offscreen";

// Runs a program to its end; the wall time in seconds, or a negative value on failure.
// `peakKb` receives the process's peak resident set.
double RunProgram(const char* program, const std::vector<std::string>& extraEnv,
                  long* peakKb = nullptr) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ZELVANET_", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back(std::string("QT_QPA_PLATFORM=") + gPlatform);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (peakKb) *peakKb = usage.ru_maxrss;
    return seconds;
}

void MeasureStartup(benchmark::State& state, const char* platform) {
    gPlatform = platform;
    const std::vector<std::string> zelvanetEnv = {"ZELVANET_PHONE=" + PreparedPhone().string(),
                                                  "ZELVANET_QUIT_AFTER_STARTUP=1"};
    // The first start installs the phone's files; it is not what is measured.
    if (RunProgram(Program(), zelvanetEnv) < 0 || RunProgram(ZLVN_MINIMAL_QT, {}) < 0) {
        state.SkipWithError("a program did not run to a clean end");
        return;
    }
    double zelvanet = 0, minimal = 0, minimalLibs = 0;
    long zelvanetPeak = 0, minimalPeak = 0;
    for (auto _ : state) {
        long zPeak = 0, mPeak = 0;
        const double m = RunProgram(ZLVN_MINIMAL_QT, {}, &mPeak);
        const double l = RunProgram(ZLVN_MINIMAL_QT_LIBS, {});
        const double z = RunProgram(Program(), zelvanetEnv, &zPeak);
        zelvanetPeak = std::max(zelvanetPeak, zPeak);
        minimalPeak = std::max(minimalPeak, mPeak);
        if (m < 0 || l < 0 || z < 0) {
            state.SkipWithError("a program did not run to a clean end");
            return;
        }
        minimal += m;
        minimalLibs += l;
        zelvanet += z;
        state.SetIterationTime(z);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["zelvanet_ms"] = zelvanet / n * 1000;
    state.counters["minimal_qt_ms"] = minimal / n * 1000;
    state.counters["minimal_qt_libs_ms"] = minimalLibs / n * 1000;
    state.counters["ratio"] = minimal > 0 ? zelvanet / minimal : 0;
    // Against the same program loading zelvanet's libraries: what the program itself adds.
    state.counters["ratio_same_libs"] = minimalLibs > 0 ? zelvanet / minimalLibs : 0;
    // Peak resident set from start through the shown main window to exit.
    state.counters["zelvanet_peak_kb"] = static_cast<double>(zelvanetPeak);
    state.counters["minimal_qt_peak_kb"] = static_cast<double>(minimalPeak);
    state.counters["peak_ratio"] =
        minimalPeak > 0 ? static_cast<double>(zelvanetPeak) / static_cast<double>(minimalPeak) : 0;
}
void BM_StartupRatio(benchmark::State& state) { MeasureStartup(state, "offscreen"); }
BENCHMARK(BM_StartupRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The same on an X display (a real one, or Xvfb): both programs then also connect to the
// display server and set up their fonts, as they do for a user.
void BM_StartupRatioOnDisplay(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no X display (DISPLAY is not set)");
        return;
    }
    MeasureStartup(state, "xcb");
}
BENCHMARK(BM_StartupRatioOnDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!gTempFolder.empty()) fs::remove_all(gTempFolder, ec);
    return 0;
}
