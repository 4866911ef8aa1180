// A sharing session's start and stop on a virtual-time phone (Cellular Line to the Wi-Fi
// adapter of the generic profile), through the recorder, the interface list and the
// TCP/IP object; each measured with the other half outside the timing. The recorder
// keeps its backup file on the host disk, as the program does.
//   zlvn_session_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/Logger.h"
#include "interfaces/Interfaces.h"
#include "platform/sim/SimPhone.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "sharing/TCPIP.h"

namespace {

using namespace platform;

class BenchPhone {
  public:
    BenchPhone() {
        root_ = std::filesystem::temp_directory_path() / ("zlvn-session-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        sim::SimPhone::Options options;
        options.virtualTime = true;
        options.durable = false;
        options.createProfile = "generic";
        std::string error;
        phone_ = sim::SimPhone::Open(root_, options, &error);
        if (!phone_) throw std::runtime_error(error);
        phone_->Install();
        CreateOptions();
        Options()->GetOption(OptLogSave)->SetBool(false);
        CreateLogger();
        Logger()->SetSink([](const std::u16string&, const std::u16string&, uint8_t, int32_t) {});
        CreateRegistryRecorder();
        CreateInterfaces();
        CreateTCPIP();
        RegistryRecorder()->Init();
        Interfaces()->Init();
        TCPIP()->Init();
        TZLVNProfile* profile = Options()->NewProfile();
        profile->SetProfileName("Bench");
        profile->GetOption(OptIntfPublic)->SetString("Cellular Line");
        profile->GetOption(OptIntfPrivate)->SetString("TNETW12511");
    }
    ~BenchPhone() {
        DestroyTCPIP();
        DestroyInterfaces();
        DestroyRegistryRecorder();
        DestroyLogger();
        DestroyOptions();
        phone_.reset();
        std::filesystem::remove_all(root_);
    }

  private:
    std::filesystem::path root_;
    std::unique_ptr<sim::SimPhone> phone_;
};

void BM_SessionStart(benchmark::State& state) {
    BenchPhone phone;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TCPIP()->Connect("Bench"));
        state.PauseTiming();
        TCPIP()->Disconnect();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SessionStart)->Unit(benchmark::kMillisecond);

void BM_SessionStop(benchmark::State& state) {
    BenchPhone phone;
    for (auto _ : state) {
        state.PauseTiming();
        TCPIP()->Connect("Bench");
        state.ResumeTiming();
        TCPIP()->Disconnect();
    }
}
BENCHMARK(BM_SessionStop)->Unit(benchmark::kMillisecond);

}  // namespace
