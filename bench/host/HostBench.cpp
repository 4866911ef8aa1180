// Run as root: the program moves into a network namespace of its own first and never
// touches the machine's own network.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstdlib>
#include <sched.h>
#include <unistd.h>

#include "platform/host/Conntrack.h"
#include "platform/host/NftRules.h"
#include "platform/host/Nftables.h"

namespace {

using namespace platform::host;

constexpr uint32_t kSubnet = 0xC0A80700;  // 192.168.7.0/24
constexpr uint32_t kMask = 0xFFFFFF00;

NatRules Rules(int mappings) {
    NatRules r;
    r.publicLink = "zup0";
    r.privateLink = "zcl0";
    r.subnet = kSubnet | 1;
    r.mask = kMask;
    for (int i = 0; i < mappings; ++i)
        r.mappings.push_back({6, static_cast<uint16_t>(10000 + i), kSubnet | static_cast<uint32_t>(32 + i % 200), 80});
    return r;
}

// The same script is run once per iteration; the first refusal skips the benchmark with nft's
// message.
void TableInstall(benchmark::State& state) {
    Nftables nft;
    const std::string script = TableScript(Rules(static_cast<int>(state.range(0))));
    std::string error;
    for (auto _ : state) {
        if (!nft.Run(script, &error)) {
            state.SkipWithError(("nft refused the table: " + error).c_str());
            return;
        }
    }
    // The table is deleted once after timing, so the next argument starts without it; a failure
    // here goes unreported.
    nft.Run(DeleteTableScript(), nullptr);
    state.SetLabel(std::to_string(state.range(0)) + " mappings, one transaction");
}
BENCHMARK(TableInstall)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// 5000 client connections (UDP), made once by real packets: a link in the clients'
// subnet sends one datagram from each of 5000 ports towards the uplink's network.
bool FillConntrack(int count) {
    // Any failing step stops the && chain and gives a nonzero status, so FillConntrack returns
    // false before any socket is made.
    if (std::system("ip link add zcl0 type veth peer name zpeer0 && ip addr add 192.168.7.1/24 dev zcl0 && "
                    "ip link set zpeer0 up && ip link set zcl0 up && "
                    "ip route add 198.51.100.0/24 dev zcl0") != 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(53);
    to.sin_addr.s_addr = htonl(0xC6336401);
    int made = 0;
    // Each datagram comes from its own socket bound to the .1 address and port 20000+i, giving
    // count distinct source ports; the result is true only when every one was bound and sent.
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) return false;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_port = htons(static_cast<uint16_t>(20000 + i));
        from.sin_addr.s_addr = htonl(kSubnet | 1);
        const char byte = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
            sendto(fd, &byte, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 1)
            ++made;
        close(fd);
    }
    return made == count;
}

// The statics make the table and the connections once for the whole process: the count from
// range(0) is used only on the first call, and later runs reuse the filled state.
void NatViewRefresh(benchmark::State& state) {
    // Connection tracking runs in a namespace once a table uses it: a session's table.
    static Nftables nft;
    static const bool loaded = nft.Run(TableScript(Rules(0)), nullptr);
    static const bool filled = loaded && FillConntrack(static_cast<int>(state.range(0)));
    if (!filled) {
        state.SkipWithError("the connections could not be made (nf_conntrack?)");
        return;
    }
    size_t seen = 0;
    for (auto _ : state) {
        // A null result from the read counts as zero connections.
        auto view = ReadNatConnections(kSubnet, kMask, nullptr);
        seen = view ? view->size() : 0;
        benchmark::DoNotOptimize(seen);
    }
    state.counters["connections"] = static_cast<double>(seen);
    state.SetLabel("goal: 50 ms at most");
}
BENCHMARK(NatViewRefresh)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // unshare moves the process into a new network namespace before any benchmark runs; without
    // root or when unshare fails, nothing is run.
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "zlvn_host_bench: needs root for a network namespace of its own; nothing was run\n");
        return 77;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
