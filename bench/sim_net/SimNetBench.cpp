// Costs of the simulated network calls the program makes most: one statistics cycle
// (two interface rows and the address table) and a NAT mapping walk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/IpHelper.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/net/DeviceFiles.h"
#include "platform/sim/net/NetDrivers.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SharingService.h"
#include "platform/sim/net/SimIpHelper.h"

namespace {

using namespace platform;
using namespace platform::sim::net;

// A virtual-time phone from the generic profile, sharing its cellular line to Wi-Fi.
class BenchPhone {
public:
    // The folder name carries the process id, and any folder left by a run with the same id is
    // removed first.
    BenchPhone() {
        root_ = std::filesystem::temp_directory_path() /
                ("zlvn-simnet-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        sim::SimPhone::Options options;
        options.virtualTime = true;
        options.durable = false;
        std::string error;
        phone_ = sim::SimPhone::Open(root_, options, &error);
        // The benchmark ends with an exception when the phone cannot be opened.
        if (!phone_) throw std::runtime_error(error);
        auto& net = Net();
        // With the radio present and the line connected, the registry names the public and private
        // sharing interfaces, and then forwarding and NAT are switched on.
        net.SetTrigger(Presence::WifiRadio, true);
        net.SetLineConnected("Cellular Line", true);
        RegistryAccess reg(phone_->Registry());
        reg.WriteString("Comm\\ConnectionSharing", "PublicInterface", "Cellular Line");
        reg.WriteString("Comm\\ConnectionSharing", "PrivateInterface", "TNETW12511");
        net.SetForwarding(true);
        net.Sharing().SetNatEnabled(true);
    }
    ~BenchPhone() {
        phone_.reset();
        std::filesystem::remove_all(root_);
    }
    // The network that the phone's own clock and calls drive.
    PhoneNetwork& Net() { return phone_->Net().Network(); }
    sim::SimPhone& Phone() { return *phone_; }

private:
    std::filesystem::path root_;
    std::unique_ptr<sim::SimPhone> phone_;
};

void BM_StatisticsCycle(benchmark::State& state) {
    BenchPhone phone;
    auto& ip = phone.Phone().Net().IpHelper();
    DWORD indexes[2] = {phone.Net().FindAdapter("Cellular Line")->ifIndex,
                        phone.Net().FindAdapter("TNETW12511")->ifIndex};
    // The row buffer is reused. Only dwIndex is written before each call, at its offset in
    // MIB_IFROW, and the rest stays as the previous call left it.
    std::vector<BYTE> row(sizeof(MIB_IFROW));
    std::vector<BYTE> table(772);
    for (auto _ : state) {
        for (DWORD index : indexes) {
            std::memcpy(row.data() + offsetof(MIB_IFROW, dwIndex), &index, 4);
            benchmark::DoNotOptimize(ip.GetIfEntry(row));
        }
        // size is reset from the buffer in every round, because the call receives it by pointer,
        // and a value left by the last call must not carry over.
        DWORD size = static_cast<DWORD>(table.size());
        benchmark::DoNotOptimize(ip.GetIpAddrTable(table.data(), &size, true));
    }
}
BENCHMARK(BM_StatisticsCycle);

void BM_NatMappingWalk(benchmark::State& state) {
    BenchPhone phone;
    // The number of mappings comes from the benchmark's argument, which is 200 here.
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        NatMapping m;
        // Protocol 17 (UDP) is used when i is a multiple of 3 and 6 (TCP) otherwise, so i = 0, 3,
        // 6… are UDP. Private addresses cycle over 200 values, ports and remote addresses grow
        // with i, so each mapping differs from the others.
        m.protocol = i % 3 ? 6 : 17;
        m.privateAddress = 0xC0A80320 + (i % 200);
        m.privatePort = static_cast<uint16_t>(50000 + i);
        m.publicAddress = 0x0A400C07;
        m.publicPort = static_cast<uint16_t>(1025 + i);
        m.remoteAddress = 0x5DB8D800 + i;
        m.remotePort = 443;
        // Every mapping is stamped with the phone's current time.
        m.lastUse = phone.Net().PhoneTime();
        phone.Net().Sharing().AddMappingForTesting(m);
    }
    auto& files = phone.Phone().Net().Devices();
    HANDLE nat = files.CreateFile(u"NAT0:", 0xC0000000, 0, OPEN_EXISTING);
    int seen = 0;
    for (auto _ : state) {
        // Each reply is copied back as the next request, with a running counter in bytes 0 to 3.
        // The walk stops when the call fails or the word at byte 4 is 0. seen counts the replies
        // whose word at byte 20 is nonzero.
        std::array<BYTE, 64> in{}, out{};
        uint32_t counter = 0;
        // seen is reset in every round, so after the loop it holds the count from the last walk
        // only.
        seen = 0;
        for (;;) {
            if (!files.DeviceIoControl(nat, IOCTL_NAT_ENUM_MAPPING, in.data(), 64, out.data(), 64,
                                       nullptr))
                break;
            uint32_t present, more;
            std::memcpy(&present, &out[20], 4);
            std::memcpy(&more, &out[4], 4);
            seen += present != 0;
            ++counter;
            in = out;
            std::memcpy(&in[0], &counter, 4);
            if (more == 0) break;
        }
    }
    files.CloseHandle(nat);
    // After the last walk, a count different from the number added marks the run as failed.
    if (seen != count) state.SkipWithError("the walk missed mappings");
    state.counters["mappings"] = seen;
}
BENCHMARK(BM_NatMappingWalk)->Arg(200);

// Simulating one minute of a session with two clients (what a reader pays after the
// virtual clock jumped a minute ahead). A network of its own on a clock without timers,
// so that only the simulation is measured.
void BM_MinuteOfSharing(benchmark::State& state) {
    BenchPhone phone;
    // This network has its own clock, starting at 0, and is built apart from the phone's network,
    // then configured from the phone profile's ini.
    sim::VirtualClock clock(0);
    PhoneNetwork net(phone.Phone().Registry(), clock, phone.Phone().Faults(), "");
    net.Configure(phone.Phone().Profile().ini, nullptr);
    net.SetTrigger(Presence::WifiRadio, true);
    net.SetLineConnected("Cellular Line", true);
    RegistryAccess reg(phone.Phone().Registry());
    // The Wi-Fi adapter's static address and the DHCP allocator switch are written before Rebind
    // is called on that adapter.
    reg.WriteDword("Comm\\TNETW12511\\Parms\\TCPIP", "EnableDHCP", 0);
    reg.WriteString("Comm\\TNETW12511\\Parms\\TCPIP", "IpAddress", "192.168.3.1");
    reg.WriteString("Comm\\TNETW12511\\Parms\\TCPIP", "SubnetMask", "255.255.255.0");
    reg.WriteDword("Comm\\ConnectionSharing", "EnableDhcpAllocator", 1);
    reg.WriteString("Comm\\WiFi\\AdHoc\\Zelvanet", "DestId", "{A1182988-0D73-439E-87AD-2A5B369F808B}");
    net.Rebind("TNETW12511");
    net.SetForwarding(true);
    net.Sharing().SetNatEnabled(true);
    // Two clients, named laptop and tablet, join before timing starts.
    for (const char* name : {"laptop", "tablet"}) {
        ClientState c;
        c.name = name;
        net.JoinClient(c, nullptr);
    }
    for (auto _ : state) {
        // Each round moves the clock 60000 ms ahead and then has the network simulate that span.
        clock.AdvanceBy(60000);
        net.Advance();
    }
    // Each client should hold one lease after the rounds, so any count other than 2 fails the run.
    if (net.Sharing().Leases().size() != 2) state.SkipWithError("the clients got no leases");
}
BENCHMARK(BM_MinuteOfSharing)->Unit(benchmark::kMicrosecond);

}  // namespace
