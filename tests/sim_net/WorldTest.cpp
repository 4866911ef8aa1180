// The world model itself: profile sections, what another process sees, and WZC.
#include "platform/Text.h"
#include "platform/Wzc.h"
#include "platform/sim/net/SimWzc.h"
#include "platform/sim/net/WifiNetworks.h"
#include "tests/sim_net/NetFixture.h"

using namespace platform;
using namespace platform::sim::net;

namespace {

// Each profile must be refused and its error must contain the given reason text.
TEST(NetProfileTest, MalformedSectionsAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"missing section", "[adapters]\nlist = A1\n", "missing section"},
        {"unknown kind", "[adapters]\nlist = A1\n[adapter A1]\nkind = modem\n", "unknown adapter kind"},
        {"bad mac", "[adapters]\nlist = A1\n[adapter A1]\nmac = 00:11:22\n", "bad mac"},
        {"bad ip", "[adapters]\nlist = A1\n[adapter A1]\nip = 10.0.0.300/24\n", "bad ip"},
        {"bad prefix", "[adapters]\nlist = A1\n[adapter A1]\nip = 10.0.0.1/33\n", "bad ip"},
        {"unknown key", "[adapters]\nlist = A1\n[adapter A1]\ncolour = red\n", "unknown adapter key"},
        {"unlisted adapter", "[adapters]\nlist = A1\n[adapter A1]\n[adapter B2]\n", "not in [adapters]"},
        {"path in a name", "[adapters]\nlist = ..\\Tcpip\n[adapter ..\\Tcpip]\n", "backslash"},
        {"bad cellular number", "[cellular]\nconnect-delay = soon\n", "bad number"},
        {"bad dhcp answer", "[adapters]\nlist = A1\n[adapter A1]\nip = dhcp 10.0.0.1\n", "bad ip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Null outputs are allowed when only the error is wanted.
        EXPECT_FALSE(PhoneNetwork::ParseProfile(c.text, nullptr, nullptr, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::vector<AdapterSpec> adapters;
    CellularSpec cell;
    // The profile used by the fixtures parses into three adapters and a cellular section.
    ASSERT_TRUE(PhoneNetwork::ParseProfile(kNetProfile, &adapters, &cell, nullptr));
    ASSERT_EQ(adapters.size(), 3u);
    // The second adapter has address 0xA9FE0201 and a /24 mask, 0xFFFFFF00.
    EXPECT_EQ(adapters[1].ip.address, 0xA9FE0201u);
    EXPECT_EQ(adapters[1].ip.mask, 0xFFFFFF00u);
    EXPECT_EQ(adapters[2].presence, Presence::Cellular);
    // The cellular connect delay is one second.
    EXPECT_EQ(cell.connectDelayMs, 1000u);
}

class WorldTest : public NetFixture {};

TEST_F(WorldTest, AnotherProcessSeesTheWorldWithinOnePoll) {
    // Both networks use one database file under the phone's root; that file carries the world
    // between them.
    std::string db = (phone.Root() / "world.db").string();
    PhoneNetwork program(phone.Registry(), phone.Clock(), phone.Faults(), db);
    ASSERT_TRUE(program.Configure(kNetProfile, nullptr));
    // The program polls every 500 ms of phone time on the phone's loop.
    program.StartPolling(phone.Loop(), 500);
    PhoneNetwork cli(phone.Registry(), phone.Clock(), phone.Faults(), db);
    ASSERT_TRUE(cli.Configure(kNetProfile, nullptr));

    cli.SetTrigger(Presence::WifiRadio, true);
    ClientState laptop;
    laptop.name = "laptop";
    laptop.rate = 1234;
    laptop.key = "12345";
    ASSERT_TRUE(cli.JoinClient(laptop, nullptr));
    cli.SetCellNetwork(CellNetwork::Refuse);
    // Before its next poll the program still sees the radio off.
    EXPECT_FALSE(program.FindAdapter("WLAN1")->up);

    // One poll later everything cli did shows: the radio, the client with its rate and key digest,
    // and the refused cell network.
    phone.AdvanceBy(500);
    auto wlan = program.FindAdapter("WLAN1");
    EXPECT_TRUE(wlan->up);
    // Both see the same interface index, taken from the shared world.
    EXPECT_EQ(wlan->ifIndex, cli.FindAdapter("WLAN1")->ifIndex);
    ASSERT_EQ(program.Clients().size(), 1u);
    EXPECT_EQ(program.Clients()[0].rate, 1234u);
    EXPECT_EQ(program.Clients()[0].keyDigest, WifiNetworks::KeyDigest("12345"));
    EXPECT_EQ(program.Cellular().network, CellNetwork::Refuse);

    // Counters move in the program and show in the other process.
    program.AddTraffic("WLAN1", 5000, 700);
    phone.AdvanceBy(500);
    cli.PollChanges();
    EXPECT_EQ(cli.FindAdapter("WLAN1")->counters.inOctets, 5000u);

    cli.LeaveClient("laptop");
    phone.AdvanceBy(500);
    EXPECT_TRUE(program.Clients().empty());
    program.StopPolling();

    // The drivers' switches show in a process started later.
    program.SetForwarding(true);
    program.Sharing().SetNatEnabled(true);
    PhoneNetwork later(phone.Registry(), phone.Clock(), phone.Faults(), db);
    ASSERT_TRUE(later.Configure(kNetProfile, nullptr));
    EXPECT_TRUE(later.Forwarding());
    EXPECT_TRUE(later.Sharing().NatEnabled());
}

TEST_F(WorldTest, RoamingIsTheOsStatusBitAndKeepsTheOthers) {
    // 0x11 holds other status bits; roaming adds 0x200 to give 0x211, and clearing it gives back
    // 0x11.
    reg.WriteDword("System\\State\\Phone", "Status", 0x11);
    net.SetRoaming(true);
    EXPECT_EQ(reg.ReadDword("System\\State\\Phone", "Status"), 0x211u);
    EXPECT_TRUE(net.Cellular().roaming);
    net.SetRoaming(false);
    EXPECT_EQ(reg.ReadDword("System\\State\\Phone", "Status"), 0x11u);
    EXPECT_FALSE(net.Cellular().roaming);
}

TEST_F(WorldTest, AdhocOnlyFilterStopsJoiningAccessPoints) {
    net.SetTrigger(Presence::WifiRadio, true);
    const std::string path = "Comm\\WLAN1\\Parms\\TCPIP";
    // A DHCP answer left in the registry; 0xC0A80114 below is 192.168.1.20.
    reg.WriteString(path, "DhcpIpAddress", "192.168.1.20");
    reg.WriteString(path, "DhcpSubnetMask", "255.255.255.0");
    ASSERT_TRUE(net.Rebind("WLAN1"));
    EXPECT_EQ(Adapter("WLAN1").ip.address, 0xC0A80114u);
    // With filter 0 the rebound adapter ends with no address, as it may no longer join the access
    // point that gave it one.
    ASSERT_TRUE(WifiNetworks(phone.Registry()).SetFilter(0));
    ASSERT_TRUE(net.Rebind("WLAN1"));
    EXPECT_EQ(Adapter("WLAN1").ip.address, 0u);
}

TEST_F(WorldTest, WzcReportsTheServedAdhocNetwork) {
    SimWzc wzc(net);
    // Clears the entry, names the adapter through its GUID field and asks for all fields; returns
    // the WZC result, 0 for success.
    auto query = [&](const char16_t* name, INTF_ENTRY* entry, DWORD* out) {
        *entry = INTF_ENTRY{};
        entry->wszGuid = name;
        return wzc.QueryInterface(nullptr, INTF_ALL, entry, out);
    };
    INTF_ENTRY entry;
    DWORD out = 0;
    EXPECT_NE(query(u"WLAN1", &entry, &out), 0u) << "radio off: no adapter";
    net.SetTrigger(Presence::WifiRadio, true);
    ASSERT_EQ(query(u"WLAN1", &entry, &out), 0u);
    // Radio on but no network served: media state 1 and no SSID.
    EXPECT_EQ(entry.ulMediaState, 1u);
    EXPECT_FALSE(out & INTF_SSID);
    wzc.DeleteIntfObj(&entry);

    AdhocNetwork n;
    n.ssid = "ZelvaNet";
    // Once an ad-hoc network exists it is reported by its SSID with media state 0.
    ASSERT_TRUE(WifiNetworks(phone.Registry()).Add(n));
    ASSERT_EQ(query(u"WLAN1", &entry, &out), 0u);
    EXPECT_EQ(entry.ulMediaState, 0u);
    ASSERT_TRUE(out & INTF_SSID);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.rdSSID.pData), entry.rdSSID.dwDataLen), "ZelvaNet");
    // The entry holds allocations until DeleteIntfObj frees them and clears the SSID pointer.
    EXPECT_GT(wzc.AllocationsForTesting(), 0u);
    wzc.DeleteIntfObj(&entry);
    EXPECT_EQ(wzc.AllocationsForTesting(), 0u);
    EXPECT_EQ(entry.rdSSID.pData, nullptr);

    // Only Wi-Fi adapters are answered.
    EXPECT_NE(query(u"RNDISFN1", &entry, &out), 0u) << "not a Wi-Fi adapter";
}

}  // namespace
