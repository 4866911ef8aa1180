// A statistics cycle of the clients view with 250 clients on the shared network (the whole
// range .3 to .254, every one moving traffic): the phone's client table read, rates and
// order worked out, and the list brought up to date in place. Must stay within 5 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "core/RegistryHelpers.h"
#include "kit/Application.h"
#include "kit/ListView.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "tests/support/TestPhone.h"
#include "tests/views/SharingSession.h"
#include "ui/ClientsForm.h"
#include "ui/SessionStops.h"

namespace {

int gArgc = 1;
char gArg0[] = "zlvn_clients_bench";
char* gArgv[] = {gArg0, nullptr};

constexpr int kClients = 250;

void BM_ClientsCycle250(benchmark::State& state) {
    auto app = std::make_unique<kit::Application>(gArgc, gArgv);
    TestPhone phone;
    app->InstallServices();
    if (!viewstest::StartSharing(phone)) state.SkipWithError("sharing did not start");
    RegWriteDWord("HKLM\\Comm\\ConnectionSharing\\DhcpAllocationStartRange", 3);
    viewstest::SetTranslation(false);
    viewstest::SetTranslation(true);  // the service reads the range when it starts
    auto& network = phone.Phone().Net().Network();
    for (int i = 0; i < kClients; ++i) {
        platform::sim::net::ClientState client;
        client.name = "client-" + std::to_string(i);
        client.rate = 1000 + 10 * i;
        network.JoinClient(client, nullptr);
    }
    phone.AdvanceBy(2000);
    {
        TClientsForm view;
        view.RefreshClients();
        if (view.lvClients->RowCount() != kClients) state.SkipWithError("clients not listed");
        for (auto _ : state) {
            state.PauseTiming();
            phone.AdvanceBy(500);  // the traffic of one statistics period
            state.ResumeTiming();
            view.RefreshClients();
        }
        state.counters["rows"] = view.lvClients->RowCount();
    }
    DestroySessionStops();
}
BENCHMARK(BM_ClientsCycle250)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    benchmark::Initialize(&argc, argv);
    QApplication qt(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
