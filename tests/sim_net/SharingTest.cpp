// The connection-sharing service as a session sees it: leases in the registry,
// mappings and counters while clients use the shared line.
#include <algorithm>
#include <set>

#include "platform/sim/net/WifiNetworks.h"
#include "tests/sim_net/NetFixture.h"

using namespace platform;
using namespace platform::sim::net;

namespace {

class SharingTest : public NetFixture {
protected:
    // Lease keys in the order the registry gives them; the tests expect ascending addresses.
    std::vector<std::string> LeaseKeys() { return reg.SubKeys("Comm\\ConnectionSharing\\Addresses"); }
};

TEST_F(SharingTest, ClientsLeaseAddressesFromTheRangeOnTheTargetSubnet) {
    // With this flag set, the service records the most recently leased address as InternalName,
    // checked at the end.
    reg.WriteDword("Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress", "IsEnabled", 1);
    // Host numbers 32 to 34: three addresses for four clients.
    StartSharing(32, 34);
    for (const char* name : {"alpha", "beta", "gamma", "delta"}) Join(name);
    phone.AdvanceBy(1000);
    net.Advance();

    EXPECT_EQ(LeaseKeys(), (std::vector<std::string>{"192.168.3.32", "192.168.3.33", "192.168.3.34"}));
    auto clients = net.Clients();
    ASSERT_EQ(clients.size(), 4u);
    // The fourth client stays without an address.
    EXPECT_EQ(clients[3].address, 0u) << "the range is used up";

    const std::string key = "Comm\\ConnectionSharing\\Addresses\\192.168.3.33";
    EXPECT_EQ(reg.ReadString(key, "DeviceName"), "beta");
    // Each lease key holds the client's name, its 6-byte MAC and an 8-byte expiry.
    auto mac = reg.ReadBinary(key, "HardwareAddress");
    ASSERT_TRUE(mac.has_value());
    EXPECT_EQ(mac->size(), 6u);
    EXPECT_TRUE(std::equal(mac->begin(), mac->end(), clients[1].mac.begin()));
    auto expires = reg.ReadBinary(key, "Expires");
    ASSERT_TRUE(expires.has_value());
    ASSERT_EQ(expires->size(), 8u);
    uint64_t fileTime = 0;
    std::memcpy(&fileTime, expires->data(), 8);
    // The stored expiry equals the FILETIME the service derives from the second lease, the one
    // beta holds.
    EXPECT_EQ(fileTime, SharingService::FileTimeOf(net.Sharing().Leases()[1].expires));
    EXPECT_EQ(reg.ReadString("Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress", "InternalName"),
              "192.168.3.34");
}

TEST_F(SharingTest, TrafficOpensMappingsAndMovesBothInterfaces) {
    StartSharing();
    // One client at 10000 bytes per second for 30 s.
    Join("laptop", 10000);
    phone.AdvanceBy(30000);
    net.Advance();

    const auto& mappings = net.Sharing().Mappings();
    ASSERT_FALSE(mappings.empty());
    std::set<int> protocols;
    bool fromPhone = false, fromClient = false;
    for (const auto& m : mappings) {
        protocols.insert(m.protocol);
        // A mapping with no client is the phone's own traffic and is not translated: address and
        // port stay as they are.
        if (m.client.empty()) {
            fromPhone = true;
            EXPECT_EQ(m.privateAddress, m.publicAddress);
            EXPECT_EQ(m.privatePort, m.publicPort);
        } else if (!m.inbound) {
            fromClient = true;
            EXPECT_EQ(m.privateAddress, net.Clients()[0].address);
            EXPECT_GE(m.publicPort, 1025);
            EXPECT_LE(m.publicPort, 3000);
        }
    }
    EXPECT_TRUE(fromPhone);
    EXPECT_TRUE(fromClient);
    // Both TCP (6) and UDP (17) traffic ran.
    EXPECT_EQ(protocols, (std::set<int>{6, 17}));

    auto wlan = Adapter("WLAN1"), line = Adapter("Cellular Line");
    // 30 s at 10000 B/s, most of it downloads: out on the target, in on the source.
    EXPECT_EQ(wlan.counters.inOctets + wlan.counters.outOctets, 300000u);
    // What leaves on the target arrived on the source, and the other way round.
    EXPECT_EQ(line.counters.inOctets, wlan.counters.outOctets);
    EXPECT_EQ(line.counters.outOctets, wlan.counters.inOctets);
    auto stats = net.Sharing().Statistics(line.ifIndex);
    ASSERT_TRUE(stats.has_value());
    // The source's sharing statistics count the same download bytes.
    EXPECT_EQ(stats->bytesIn, wlan.counters.outOctets);
}

TEST_F(SharingTest, SwitchingTranslationOffEndsEveryMapping) {
    StartSharing();
    Join("laptop");
    phone.AdvanceBy(10000);
    net.Advance();
    ASSERT_FALSE(net.Sharing().Mappings().empty());
    // Switching translation off drops the mappings at once, stops traffic on the line and ends the
    // statistics.
    net.Sharing().SetNatEnabled(false);
    EXPECT_TRUE(net.Sharing().Mappings().empty());
    auto before = Adapter("Cellular Line").counters.inOctets;
    phone.AdvanceBy(10000);
    EXPECT_EQ(Adapter("Cellular Line").counters.inOctets, before);
    EXPECT_FALSE(net.Sharing().Statistics(Adapter("Cellular Line").ifIndex).has_value());
}

TEST_F(SharingTest, WithTranslationOffTrafficIsRoutedWithoutMappings) {
    // With address translation off from the start, traffic still crosses, but no mapping and no
    // statistics exist.
    reg.WriteDword("Comm\\ConnectionSharing", "EnableAddressTranslation", 0);
    StartSharing();
    Join("laptop", 10000);
    phone.AdvanceBy(10000);
    net.Advance();
    EXPECT_TRUE(net.Sharing().Mappings().empty());
    EXPECT_GT(Adapter("Cellular Line").counters.inOctets, 0u);
    EXPECT_FALSE(net.Sharing().Statistics(Adapter("Cellular Line").ifIndex).has_value());
}

TEST_F(SharingTest, DeletedLeaseIsForgottenAndTheAddressFreed) {
    // Host numbers 40 and 41, so the second client would take .41 if .40 were not freed.
    StartSharing(40, 41);
    Join("first");
    phone.AdvanceBy(10);
    net.Advance();
    ASSERT_EQ(LeaseKeys(), (std::vector<std::string>{"192.168.3.40"}));
    // Deleting the key by hand must free .40 and drop the first lease from the service.
    ASSERT_TRUE(reg.DeleteKey("Comm\\ConnectionSharing\\Addresses\\192.168.3.40"));
    Join("second");
    phone.AdvanceBy(10);
    net.Advance();
    EXPECT_EQ(net.Sharing().Leases().size(), 1u);
    EXPECT_EQ(net.Sharing().Leases()[0].client, "second");
    // The second client got the freed .40, not .41.
    EXPECT_EQ(LeaseKeys(), (std::vector<std::string>{"192.168.3.40"}));
}

TEST_F(SharingTest, LeasesAreRenewedWhileTheClientStaysAndEndWhenItLeft) {
    StartSharing();
    // A one-minute lease, so the 90 s below outlasts it.
    reg.WriteDword("Comm\\ConnectionSharing", "DHCPLeaseTime", 1);  // minutes
    net.Sharing().SetNatEnabled(false);
    net.Sharing().SetNatEnabled(true);
    Join("stays");
    Join("goes");
    phone.AdvanceBy(1000);
    net.Advance();
    ASSERT_EQ(LeaseKeys().size(), 2u);
    // Only this client leaves; the other keeps renewing its lease.
    net.LeaveClient("goes");
    phone.AdvanceBy(90000);
    net.Advance();
    // The departed client's lease expired and its key went; the staying client keeps .32, which is
    // 0xC0A80320.
    EXPECT_EQ(LeaseKeys(), (std::vector<std::string>{"192.168.3.32"}));
    EXPECT_EQ(net.Clients()[0].address, 0xC0A80320u);
    // Its renewed expiry still lies ahead of phone time.
    EXPECT_GT(net.Sharing().Leases()[0].expires, net.PhoneTime());
}

TEST_F(SharingTest, WithoutForwardingClientPacketsAreDropped) {
    StartSharing();
    // Forwarding is off before any client joins.
    net.SetForwarding(false);
    Join("laptop", 10000);
    phone.AdvanceBy(5000);
    net.Advance();
    // Client packets are counted as discards on the target and nothing reaches the line.
    EXPECT_GT(Adapter("WLAN1").counters.inDiscards, 0u);
    EXPECT_EQ(Adapter("Cellular Line").counters.inOctets, 0u);
    // Any mappings left are the phone's own or inbound, none outbound for a client.
    for (const auto& m : net.Sharing().Mappings()) EXPECT_TRUE(m.client.empty() || m.inbound);
}

TEST_F(SharingTest, OnAKeyedNetworkOnlyClientsWithTheRightKeyGetALease) {
    StartSharing();
    // The fixture's ZLVN network is replaced by one with encryption 0 whose key digest is of
    // 12345.
    reg.DeleteKey("Comm\\WiFi\\AdHoc\\ZLVN");
    AdhocNetwork secured;
    secured.ssid = "ZLVN";
    secured.encryption = 0;
    secured.keyDigest = WifiNetworks::KeyDigest("12345");
    ASSERT_TRUE(WifiNetworks(phone.Registry()).Add(secured));
    // Three clients: the right key, a wrong key, and no key.
    Join("right", 1000, "12345");
    Join("wrong", 1000, "54321");
    Join("none", 1000);
    net.Advance();
    phone.AdvanceBy(100);
    for (const auto& c : net.Clients()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.address != 0, c.name == "right");
        // No client keeps its key text after joining.
        EXPECT_TRUE(c.key.empty());
    }
}

TEST_F(SharingTest, InboundTrafficGoesToPortMappingsAndTheExposedHost) {
    // Writes one port-forward entry: TCP on the given public port to the internal name on port 80.
    auto server = [&](const std::string& name, DWORD port, const std::string& internal, DWORD enabled) {
        std::string key = "Comm\\ConnectionSharing\\Servers\\" + name;
        reg.WriteDword(key, "Port", port);
        reg.WriteString(key, "Protocol", "TCP");
        reg.WriteString(key, "InternalName", internal);
        reg.WriteDword(key, "InternalPort", 80);
        reg.WriteDword(key, "IsEnabled", enabled);
    };
    server("Web", 8080, "192.168.3.50", 1);
    server("Off", 8081, "192.168.3.51", 0);
    // An entry whose internal name is not an address must never get a mapping.
    server("Broken", 8082, "not an address", 1);
    // Unmatched inbound traffic goes to 192.168.3.77.
    reg.WriteString("Comm\\ConnectionSharing", "InternalExposedHost", "192.168.3.77");
    StartSharing();
    std::set<std::string> seen;
    // 120 one-second steps give the inbound traffic time to reach both hosts.
    for (int i = 0; i < 120; ++i) {
        phone.AdvanceBy(1000);
        net.Advance();
        for (const auto& m : net.Sharing().Mappings()) {
            if (!m.inbound) continue;
            seen.insert(FormatIPv4(m.privateAddress) + ":" + std::to_string(m.privatePort) + "<-" +
                        std::to_string(m.publicPort));
            if (m.privateAddress == 0xC0A80332) {
                EXPECT_EQ(m.publicPort, 8080);
            }
            EXPECT_TRUE(m.privateAddress == 0xC0A80332 || m.privateAddress == 0xC0A8034D)
                << FormatIPv4(m.privateAddress);
        }
    }
    EXPECT_TRUE(seen.count("192.168.3.50:80<-8080"));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [](const std::string& s) { return s.rfind("192.168.3.77:", 0) == 0; }));
}

TEST_F(SharingTest, UnsolicitedTrafficWithoutAHostIsRejected) {
    StartSharing();
    phone.AdvanceBy(60000);
    net.Advance();
    auto stats = net.Sharing().Statistics(Adapter("Cellular Line").ifIndex);
    ASSERT_TRUE(stats.has_value());
    // With no servers and no exposed host, inbound traffic is counted as rejected and opens no
    // inbound mapping.
    EXPECT_GT(stats->rejectedIn, 0u);
    EXPECT_EQ(stats->inboundMappings, 0u);
}

TEST_F(SharingTest, IdleUdpMappingsExpireAfterTheConfiguredTimeout) {
    // Idle UDP mappings end after 30 s.
    reg.WriteDword("Comm\\IPNAT", "UdpTimeoutSeconds", 30);
    StartSharing();
    NatMapping m;
    m.protocol = 17;
    // A phone-side UDP mapping, untranslated, last used now.
    m.privateAddress = m.publicAddress = 0x0A400C07;
    m.privatePort = m.publicPort = 2000;
    m.remoteAddress = 0x08080808;
    m.remotePort = 5353;
    m.lastUse = net.PhoneTime();
    net.Sharing().AddMappingForTesting(m);
    // Runs the network and reports whether the mapping with remote port 5353 is still there.
    auto present = [&] {
        net.Advance();
        const auto& all = net.Sharing().Mappings();
        return std::any_of(all.begin(), all.end(), [](const NatMapping& x) { return x.remotePort == 5353; });
    };
    // At 29 s it stays; at 30 s it is gone, so a mapping idle for exactly the timeout expires.
    phone.AdvanceBy(29000);
    EXPECT_TRUE(present());
    phone.AdvanceBy(1000);
    EXPECT_FALSE(present());
}

TEST_F(SharingTest, SameSeedSameTraffic) {
    auto run = [&](PhoneNetwork& n) {
        n.SetTrigger(Presence::WifiRadio, true);
        n.SetLineConnected("Cellular Line", true);
        ClientState c;
        c.name = "laptop";
        std::string error;
        n.JoinClient(c, &error);
        n.SetForwarding(true);
        n.Sharing().SetNatEnabled(true);
    };
    StartSharing();
    // A second network on the same registry, clock and faults, with no database and seed 7.
    PhoneNetwork twin(phone.Registry(), phone.Clock(), phone.Faults(), "", 7);
    ASSERT_TRUE(twin.Configure(kNetProfile, nullptr));
    // Both get the same radio, line, client, forwarding and translation steps.
    run(net);
    run(twin);
    phone.AdvanceBy(20000);
    net.Advance();
    twin.Advance();
    // Both share one registry, so the twin's lease differs; ports and remotes do not.
    ASSERT_EQ(net.Sharing().Mappings().size(), twin.Sharing().Mappings().size());
    // Mappings are compared by position, so both must also list them in the same order.
    for (size_t i = 0; i < net.Sharing().Mappings().size(); ++i) {
        EXPECT_EQ(net.Sharing().Mappings()[i].remoteAddress, twin.Sharing().Mappings()[i].remoteAddress);
        EXPECT_EQ(net.Sharing().Mappings()[i].privatePort, twin.Sharing().Mappings()[i].privatePort);
    }
}

}  // namespace
