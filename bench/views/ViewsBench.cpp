// A refresh of the NAT mapping view with 5 000 live mappings and of the DHCP lease view
// with a full range of leases (.32 to .254): the driver walk or registry read, and the
// list brought up to date. "Unchanged" refreshes a list that already shows the same
// rows (the auto-refresh case); "Fill" builds the rows into an empty list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "core/RegistryHelpers.h"
#include "kit/Application.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SharingService.h"
#include "tests/support/TestPhone.h"
#include "ui/DHCPStatusForm.h"
#include "ui/StatisticsMappingsForm.h"

namespace {

// The argument array lives at file scope, so the argc and argv handed to each Scene's
// kit::Application stay valid for the whole run.
int gArgc = 1;
char gArg0[] = "zlvn_views_bench";
char* gArgv[] = {gArg0, nullptr};

// Members are built in declaration order, so phone exists before the constructor body makes app.
// They are destroyed in reverse, so app goes first and phone last.
struct Scene {
    Scene() {
        app = std::make_unique<kit::Application>(gArgc, gArgv);
        app->InstallServices();
    }
    TestPhone phone;
    std::unique_ptr<kit::Application> app;
};

// Trace for i = 0: protocol 17, private host 32, private port 20000, public port 1025, remote port
// 80, inbound. For 5000 mappings the private ports run 20000..24999 and the public ports
// 1025..6024, so no port repeats. Every mapping shares one lastUse time.
void AddNatMappings(Scene& scene, int count) {
    auto& sharing = scene.phone.Phone().Net().Network().Sharing();
    for (int i = 0; i < count; ++i) {
        platform::sim::net::NatMapping m;
        // i = 0, 3, …, 4998 get 17, which is 1667 of 5000 mappings; the rest get 6.
        m.protocol = i % 3 == 0 ? 17 : 6;
        m.privateAddress = 0xC0A80300u | static_cast<uint32_t>(32 + i % 200);
        m.privatePort = static_cast<uint16_t>(20000 + i);
        m.publicAddress = 0x0A000005u;
        m.publicPort = static_cast<uint16_t>(1025 + i);
        m.remoteAddress = 0x5DB8D800u | static_cast<uint32_t>(i % 250);
        m.remotePort = i % 2 ? 443 : 80;
        // Every tenth mapping is inbound: 500 of 5000.
        m.inbound = i % 10 == 0;
        m.lastUse = scene.phone.Clock().Now();
        sharing.AddMappingForTesting(m);
    }
}

void AddLeases() {
    for (int host = 32; host <= 254; ++host) {
        const std::string key =
            "HKLM\\Comm\\ConnectionSharing\\Addresses\\192.168.3." + std::to_string(host) + "\\";
        const uint8_t expires[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        RegWriteRaw(key + "Expires", 3, expires, 8);
        RegWriteString(key + "DeviceName", "client-" + std::to_string(host));
        // The last address byte is the host number, so no two leases share a hardware address.
        const uint8_t mac[6] = {0x02, 0x5A, 0xF2, 0x42, 0x98, static_cast<uint8_t>(host)};
        RegWriteRaw(key + "HardwareAddress", 3, mac, 6);
    }
}

void BM_NatRefresh5000Unchanged(benchmark::State& state) {
    Scene scene;
    AddNatMappings(scene, 5000);
    TStatisticsMappingsForm view;
    // The row check shows the form already lists the mappings once it is built. Each timed refresh
    // therefore meets a list that already matches.
    if (view.lvMappings->RowCount() != 5000) state.SkipWithError("mappings not listed");
    for (auto _ : state) view.RefreshNATMappings();
    state.counters["rows"] = view.lvMappings->RowCount();
}
// Five repetitions; only the aggregate rows (mean, median, deviation) are reported.
BENCHMARK(BM_NatRefresh5000Unchanged)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_NatRefresh5000Fill(benchmark::State& state) {
    Scene scene;
    AddNatMappings(scene, 5000);
    TStatisticsMappingsForm view;
    for (auto _ : state) {
        // Untimed: with both TCP and UDP unchecked, a refresh leaves the list empty. Rechecking
        // both then lets the timed refresh rebuild all 5000 rows.
        state.PauseTiming();
        view.miTCP->SetChecked(false);
        view.miUDP->SetChecked(false);
        view.RefreshNATMappings();  // empties the list
        view.miTCP->SetChecked(true);
        view.miUDP->SetChecked(true);
        state.ResumeTiming();
        view.RefreshNATMappings();
    }
    state.counters["rows"] = view.lvMappings->RowCount();
}
BENCHMARK(BM_NatRefresh5000Fill)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DhcpRefreshFullRangeUnchanged(benchmark::State& state) {
    Scene scene;
    AddLeases();
    TDHCPStatusForm view;
    if (view.lvDHCP->RowCount() != 223) state.SkipWithError("leases not listed");
    for (auto _ : state) view.RefreshDHCPStatus();
    state.counters["rows"] = view.lvDHCP->RowCount();
}
BENCHMARK(BM_DhcpRefreshFullRangeUnchanged)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so Qt picks up the offscreen platform and the scaling
    // setting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Initialize removes the benchmark flags from argc/argv, so QApplication sees only the rest.
    benchmark::Initialize(&argc, argv);
    QApplication qt(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
