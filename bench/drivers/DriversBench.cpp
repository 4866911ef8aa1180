// One statistics-sized driver read of the engine: the NAT totals over every adapter,
// asked anew (not the kept sum), and a mapping walk of 200 mappings, each through the
// engine's wrappers on the simulated phone's drivers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "drivers/NatDriver.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SharingService.h"

namespace {

using namespace platform;
using namespace platform::sim::net;

// A virtual-time generic phone sharing its cellular line to Wi-Fi, installed as the
// platform, with `mappings` live translations.
class BenchPhone {
public:
    // The folder name carries the process id, and any folder of that name left from an earlier run
    // is removed, so Open always starts from an empty root.
    explicit BenchPhone(int mappings) {
        root_ = std::filesystem::temp_directory_path() /
                ("zlvn-drivers-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        sim::SimPhone::Options options;
        options.virtualTime = true;
        options.durable = false;
        std::string error;
        phone_ = sim::SimPhone::Open(root_, options, &error);
        // Open reports failure through a null result and the error text; throwing here keeps a
        // benchmark from ever running on a phone that did not open.
        if (!phone_) throw std::runtime_error(error);
        phone_->Install();
        PhoneNetwork& net = phone_->Net().Network();
        // The radio trigger and the connected line bring up the two interfaces whose names the
        // registry values below give as the public and private side of sharing.
        net.SetTrigger(Presence::WifiRadio, true);
        net.SetLineConnected("Cellular Line", true);
        RegistryAccess reg(phone_->Registry());
        reg.WriteString("Comm\\ConnectionSharing", "PublicInterface", "Cellular Line");
        reg.WriteString("Comm\\ConnectionSharing", "PrivateInterface", "TNETW12511");
        SetForwardingEnabled(true);
        SetNATEnabled(true);
        // Mapping i gets protocol 17 when i is a multiple of 3 and 6 otherwise (i=0 gives 17, i=1
        // and i=2 give 6), a private address cycling through 200 consecutive values, and ports
        // rising by one, so 200 mappings use private ports 50000 to 50199 and public ports 1025 to
        // 1224.
        for (int i = 0; i < mappings; ++i) {
            NatMapping m;
            m.protocol = i % 3 ? 6 : 17;
            m.privateAddress = 0xC0A80320 + (i % 200);
            m.privatePort = static_cast<uint16_t>(50000 + i);
            m.publicAddress = 0x0A400C07;
            m.publicPort = static_cast<uint16_t>(1025 + i);
            m.remoteAddress = 0x5DB8D800 + i;
            m.remotePort = 443;
            m.lastUse = net.PhoneTime();
            net.Sharing().AddMappingForTesting(m);
        }
    }
    // The phone is released before its folder is deleted.
    ~BenchPhone() {
        phone_.reset();
        std::filesystem::remove_all(root_);
    }

private:
    std::filesystem::path root_;
    std::unique_ptr<sim::SimPhone> phone_;
};

// Resetting the totals inside each iteration makes every GetNATTotals ask the drivers anew rather
// than return the kept sum; seen is zeroed so it counts only this iteration's walk.
void BM_NatTotalsAndMappingWalk(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BenchPhone phone(count);
    int seen = 0;
    uint32_t mappings = 0;
    for (auto _ : state) {
        ResetNATTotals();
        mappings = GetNATTotals().TotalMappings;
        seen = 0;
        WalkNATMappings([&](const TNATMapping&) { ++seen; });
    }
    // Checked once, on the last iteration's values: the walk must visit exactly count mappings and
    // the totals must report at least that many; with Arg(200), a walk of 199 skips the run.
    if (seen != count || mappings < static_cast<uint32_t>(count))
        state.SkipWithError("the read missed mappings");
    state.counters["mappings"] = seen;
}
BENCHMARK(BM_NatTotalsAndMappingWalk)->Arg(200)->Repetitions(9)->ReportAggregatesOnly(true);

// The totals are reset once, before timing, so the timed calls measure GetNATTotals after that
// first reset and not a fresh read each time; DoNotOptimize keeps each result from being
// discarded.
void BM_NatTotalsKept(benchmark::State& state) {
    BenchPhone phone(200);
    ResetNATTotals();
    for (auto _ : state) benchmark::DoNotOptimize(GetNATTotals());
}
BENCHMARK(BM_NatTotalsKept)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
