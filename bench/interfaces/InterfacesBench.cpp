// Rebuilding the interface list, as Init and the setup wizards do, on a virtual-time
// phone: with the adapters of the generic profile absent (the registry step finds them)
// and present (the adapter step finds them too).
//   zlvn_interfaces_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/Logger.h"
#include "interfaces/Interfaces.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "settings/Options.h"

namespace {

using namespace platform;

// A virtual-time phone with the options and the logger (file logging off), and the
// interface list initialised on it.
class BenchPhone {
  public:
    explicit BenchPhone(const char* profile) {
        root_ = std::filesystem::temp_directory_path() /
                ("zlvn-interfaces-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        sim::SimPhone::Options options;
        options.virtualTime = true;
        options.durable = false;
        options.createProfile = profile;
        std::string error;
        phone_ = sim::SimPhone::Open(root_, options, &error);
        if (!phone_) throw std::runtime_error(error);
        phone_->Install();
        CreateOptions();
        Options()->GetOption(OptLogSave)->SetBool(false);
        CreateLogger();
        // A sink makes the logger ready; without one every line would queue up.
        Logger()->SetSink([](const std::u16string&, const std::u16string&, uint8_t, int32_t) {});
        list_ = std::make_unique<TZLVNInterfaces>();
        list_->Init();
    }
    ~BenchPhone() {
        list_.reset();
        DestroyLogger();
        DestroyOptions();
        phone_.reset();
        std::filesystem::remove_all(root_);
    }
    TZLVNInterfaces& List() { return *list_; }
    sim::net::PhoneNetwork& Net() { return phone_->Net().Network(); }

  private:
    std::filesystem::path root_;
    std::unique_ptr<sim::SimPhone> phone_;
    std::unique_ptr<TZLVNInterfaces> list_;
};

void BM_RefreshAdaptersAbsent(benchmark::State& state) {
    BenchPhone phone("generic");
    for (auto _ : state) benchmark::DoNotOptimize(phone.List().Refresh());
    state.counters["interfaces"] = phone.List().Count();
}
BENCHMARK(BM_RefreshAdaptersAbsent)->Unit(benchmark::kMicrosecond);

void BM_RefreshAdaptersPresent(benchmark::State& state) {
    BenchPhone phone("wimax");
    phone.Net().SetTrigger(sim::net::Presence::WifiRadio, true);
    phone.Net().SetTrigger(sim::net::Presence::UsbRndis, true);
    phone.Net().SetAdapterPresent("SQN11301", true);
    phone.Net().SetLineConnected("Cellular Line", true);
    for (auto _ : state) benchmark::DoNotOptimize(phone.List().Refresh());
    state.counters["interfaces"] = phone.List().Count();
}
BENCHMARK(BM_RefreshAdaptersPresent)->Unit(benchmark::kMicrosecond);

}  // namespace
