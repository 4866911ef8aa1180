// One statistics cycle of a session with two interfaces (a Wi-Fi target and a USB
// source, both up) on a virtual-time phone: the per-cycle row reads, figures and status
// texts, with the index cache warm as it is between its 10 s refreshes.
//   zlvn_statistics_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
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
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "wifi/Wifi.h"

namespace {

using namespace platform;

class BenchPhone {
  public:
    BenchPhone() {
        root_ = std::filesystem::temp_directory_path() /
                ("zlvn-statistics-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        sim::SimPhone::Options options;
        options.virtualTime = true;
        // A phone up for an hour: at tick 0 the interface index cache reads as empty,
        // which no running phone sees.
        options.startTick = 3600000;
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
        CreateWifi();
        CreateInterfaces();
        Interfaces()->Init();
        Net().SetTrigger(sim::net::Presence::WifiRadio, true);
        Net().SetTrigger(sim::net::Presence::UsbRndis, true);
        for (auto [type, role] : {std::pair{InterfaceType::Wifi, irTarget}, std::pair{InterfaceType::USB, irSource}}) {
            TZLVNInterface* iface = Interfaces()->FindFirstEnabled(type);
            if (!iface) throw std::runtime_error("interface missing");
            iface->Role = role;
            iface->StatusValues.fill(u"?");
            iface->SetOnStatus([](auto&&...) {});
        }
    }
    ~BenchPhone() {
        Interfaces()->StopStatsTimer();
        DestroyInterfaces();
        DestroyWifi();
        DestroyLogger();
        DestroyOptions();
        phone_.reset();
        std::filesystem::remove_all(root_);
    }
    sim::net::PhoneNetwork& Net() { return phone_->Net().Network(); }

  private:
    std::filesystem::path root_;
    std::unique_ptr<sim::SimPhone> phone_;
};

void BM_StatisticsCycleTwoInterfaces(benchmark::State& state) {
    BenchPhone phone;
    TZLVNInterfaces& list = *Interfaces();
    list.UpdateStatistics();  // lays the sample base and warms the index cache
    for (auto _ : state) {
        list.UpdateStatistics();
        list.StopStatsTimer();
    }
}
BENCHMARK(BM_StatisticsCycleTwoInterfaces)->Unit(benchmark::kMicrosecond);

// The cycle that looks the interface indexes up again (one in ten at one cycle a second).
void BM_StatisticsCycleWithIndexLookup(benchmark::State& state) {
    BenchPhone phone;
    TZLVNInterfaces& list = *Interfaces();
    list.UpdateStatistics();
    for (auto _ : state) {
        for (int i = 0; i < list.Count(); ++i) list.GetItem(i)->IndexTick = 0;
        list.UpdateStatistics();
        list.StopStatsTimer();
    }
}
BENCHMARK(BM_StatisticsCycleWithIndexLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
