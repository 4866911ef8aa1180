// The DHCP server's configuration and lease file, the records of kernel changes, the NAT
// view's reading of tracked connections, power from sysfs and the privilege check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/host/Conntrack.h"
#include "platform/host/DhcpServerConfig.h"
#include "platform/host/HostPhone.h"
#include "platform/host/HostPower.h"
#include "platform/host/KernelRecords.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;

DhcpServerSettings Settings() {
    DhcpServerSettings s;
    s.link = "usb0";
    s.routerAddress = 0xC0A80301;
    s.mask = 0xFFFFFF00;
    s.leaseFile = "/run/z/leases";
    s.pidFile = "/run/z/dhcp-server.pid";
    s.upstreamDns = {0x01010101};
    return s;
}

// A match must end where a line ends, so "port=5" is not found inside "port=53". The start of the
// line is not checked.
bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

// With no firstHost or lastHost set, the expected range runs from host 32 to host 254 of the /24,
// with a 1440-minute lease.
TEST(DhcpServerConfigTest, ServesTheTargetOnlyAtOnceAndWithoutAPortOfItsOwn) {
    std::string why;
    const std::string c = DhcpServerConfigText(Settings(), &why);
    for (const char* line : {"interface=usb0", "bind-interfaces", "port=0", "dhcp-authoritative", "no-ping",
                             "dhcp-range=192.168.3.32,192.168.3.254,255.255.255.0,1440m",
                             "dhcp-option=option:router,192.168.3.1", "dhcp-option=option:dns-server,1.1.1.1",
                             "dhcp-leasefile=/run/z/leases", "pid-file=/run/z/dhcp-server.pid"})
        EXPECT_TRUE(Has(c, line)) << line << "\n" << c;

    // With dnsProxy set, the server takes port 53 itself. Clients are given the router's address
    // as their DNS, and the upstream address moves into a server= line.
    DhcpServerSettings proxy = Settings();
    proxy.dnsProxy = true;
    proxy.domain = "home";
    const std::string p = DhcpServerConfigText(proxy, &why);
    EXPECT_TRUE(Has(p, "port=53"));
    EXPECT_TRUE(Has(p, "dhcp-option=option:dns-server,192.168.3.1")) << "clients ask the router";
    EXPECT_TRUE(Has(p, "server=1.1.1.1"));
    EXPECT_TRUE(Has(p, "domain=home"));

    DhcpServerSettings small = Settings();
    // 0xFFFFFFC0 leaves 64 addresses. Host 63 is the broadcast, so firstHost 10 gives .10 to .62,
    // not the /24 default end of .254.
    small.mask = 0xFFFFFFC0;  // /26: hosts 1..62
    small.firstHost = 10;
    EXPECT_TRUE(Has(DhcpServerConfigText(small, &why), "dhcp-range=192.168.3.10,192.168.3.62,255.255.255.192,1440m"))
        << "the range ends inside the subnet";
}

TEST(DhcpServerConfigTest, SettingsThatCannotMakeAServerAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        void (*change)(DhcpServerSettings&);
        const char* mentions;
    };
    // Each case breaks one setting and names a word the reason must contain. The newline cases
    // would otherwise smuggle an extra directive into the configuration text.
    const Case cases[] = {
        {"no address", [](DhcpServerSettings& s) { s.routerAddress = 0; }, "no address"},
        {"range past the subnet", [](DhcpServerSettings& s) { s.mask = 0xFFFFFFE0; s.firstHost = 40; }, "range"},
        {"inverted range", [](DhcpServerSettings& s) { s.firstHost = 200; s.lastHost = 100; }, "range"},
        {"link name", [](DhcpServerSettings& s) { s.link = "usb0\ndhcp-script=/tmp/x"; }, "interface name"},
        {"domain", [](DhcpServerSettings& s) { s.domain = "x\nconf-file=/etc/passwd"; }, ""},
        {"lease file", [](DhcpServerSettings& s) { s.leaseFile = "a\nb"; }, "run folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DhcpServerSettings s = Settings();
        c.change(s);
        std::string why;
        const std::string text = DhcpServerConfigText(s, &why);
        // An empty `mentions` marks the one case that is not refused: the text is still built, and
        // only the injected line must be absent.
        if (*c.mentions == 0) {
            EXPECT_EQ(text.find("conf-file"), std::string::npos) << "a domain with a line break is left out";
        } else {
            EXPECT_EQ(text, "");
            EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
        }
    }
}

TEST(DhcpServerConfigTest, LeaseFileReadsBackAndAnythingElseIsUnreadable) {
    // Fields per lease line: expiry, MAC, address, host name, client id. The "duid" line is not a
    // lease and must not count, so two leases result.
    const std::string text =
        "1797644399 9e:72:73:f1:82:bd 192.168.3.110 laptop 01:9e:72:73:f1:82:bd\n"
        "0 02:00:00:00:00:01 192.168.3.111 * *\n"
        "duid 00:01:00:01:2c:aa\n";
    std::string why;
    auto leases = ParseLeaseFile(text, &why);
    ASSERT_TRUE(leases.has_value()) << why;
    ASSERT_EQ(leases->size(), 2u);
    EXPECT_EQ((*leases)[0].address, 0xC0A8036Eu);
    EXPECT_EQ((*leases)[0].hostName, "laptop");
    EXPECT_EQ((*leases)[0].mac[0], 0x9e);
    EXPECT_EQ((*leases)[1].hostName, "") << "\"*\" is no name";
    // Writing the leases out and parsing them again must keep both entries and the expiry.
    auto again = ParseLeaseFile(LeaseFileText(*leases), &why);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->size(), 2u);
    EXPECT_EQ((*again)[0].expires, 1797644399u);

    // Each bad line has one fault: no address or MAC, a five-part MAC, a three-part address, a
    // non-numeric expiry, missing fields, or an octet of 999.
    for (const char* bad : {"garbage\n", "1 9e:72:73:f1:82 192.168.3.1 x *\n", "1 9e:72:73:f1:82:bd 192.168.3 x *\n",
                            "x 9e:72:73:f1:82:bd 192.168.3.1 x *\n", "1 9e:72:73:f1:82:bd 192.168.3.1\n",
                            "1 9e:72:73:f1:82:bd 999.168.3.1 x *\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseLeaseFile(std::string("0 02:00:00:00:00:01 192.168.3.2 a *\n") + bad, &why).has_value());
        EXPECT_NE(why.find("line 2"), std::string::npos) << why;
    }
}

TEST(KernelRecordsTest, RecordsSurviveInTheFileAsTheNextRunReadsThem) {
    const fs::path dir = fs::temp_directory_path() / ("zlvn-records-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "kernel-records";
    const KernelRecord table = TableRecord();
    const KernelRecord forwarding{KernelRecord::Kind::Forwarding, "usb0", "0"};
    const KernelRecord address{KernelRecord::Kind::Address, "usb0", "192.168.3.1/24"};
    const KernelRecord server{KernelRecord::Kind::Allocator, "", "", 4242, 987654};
    {
        KernelRecordFile records(file);
        std::string error;
        // A missing file loads as an empty set, not as an error.
        ASSERT_TRUE(records.Load(&error)) << "no file: no records";
        // `table` is added twice, yet the reloaded file holds it once. Removing `address` takes it
        // out while the others keep their order.
        for (const KernelRecord& r : {forwarding, address, table, server, table}) ASSERT_TRUE(records.Add(r, &error)) << error;
        ASSERT_TRUE(records.Remove(address, &error));
    }
    KernelRecordFile next(file);
    ASSERT_TRUE(next.Load(nullptr));
    EXPECT_EQ(next.Records(), (std::vector<KernelRecord>{forwarding, table, server})) << "each kept once, in order";

    int skipped = 0;
    // Of these nine lines only the first parses. Each of the other eight is skipped for one fault:
    // a path as link, a forwarding value of 2, an address with no value, pid 1, a non-numeric pid,
    // another table, an unknown kind, or an extra field.
    const auto parsed = ParseKernelRecords(
        "forwarding usb0 1\nforwarding ../x 0\nforwarding usb0 2\naddress usb0\nallocator 1 5\nallocator x 5\n"
        "table inet other\nsomething else\naddress usb0 10.0.0.1/8 extra\n",
        &skipped);
    EXPECT_EQ(parsed, (std::vector<KernelRecord>{{KernelRecord::Kind::Forwarding, "usb0", "1"}}));
    EXPECT_EQ(skipped, 8) << "a record naming a path, pid 1 or another table is no record of ours";
    fs::remove_all(dir);
}

TEST(ConntrackTest, ConnectionsOfTheSubnetInTheViewsShape) {
    const uint32_t subnet = 0xC0A80300, mask = 0xFFFFFF00;
    const uint32_t client = 0xC0A80321, remote = 0xC6336401, router = 0xC6336402;
    struct Case {
        const char* what;
        ConntrackTuple t;
        bool listed;
        bool inbound;
    };
    // Tuple fields, as the cases use them: protocol (6 TCP, 17 UDP), original source, original
    // destination, reply source, reply destination, then the four ports in the same order.
    // Outbound, the reply goes to the router's port 61000, the public port. Inbound, the router's
    // 8080 maps to the client's 80. A flow with no subnet source, or with subnet addresses on both
    // ends, is not listed.
    const Case cases[] = {
        {"client out, translated", {6, client, remote, remote, router, 40000, 80, 80, 61000}, true, false},
        {"inbound through a mapping", {6, remote, router, client, remote, 50000, 8080, 80, 50000}, true, true},
        {"router's own traffic", {6, router, remote, remote, router, 40000, 80, 80, 40000}, false, false},
        {"between two clients", {17, client, client + 1, client + 1, client, 1, 2, 2, 1}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = ToNatConnection(c.t, subnet, mask);
        ASSERT_EQ(v.has_value(), c.listed);
        if (!v) continue;
        EXPECT_EQ(v->inbound, c.inbound);
        EXPECT_EQ(v->privateAddress, client);
        EXPECT_EQ(v->remoteAddress, remote);
        EXPECT_EQ(v->publicAddress, router);
        EXPECT_EQ(v->privatePort, c.inbound ? 80 : 40000);
        EXPECT_EQ(v->publicPort, c.inbound ? 8080 : 61000);
    }
}

TEST(HostPowerTest, SupplyFilesGiveThePhonesPowerRecord) {
    // No supply entries at all read as AC with no battery.
    const SystemPowerStatusEx2 none = PowerStatusFrom({});
    EXPECT_EQ(none.acLineStatus, AC_LINE_ONLINE) << "no battery: on AC, so the battery guard stays quiet";
    EXPECT_EQ(none.batteryFlag, BATTERY_FLAG_NO_BATTERY);
    EXPECT_EQ(none.batteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN);

    // sysfs gives microvolts and microamps: 3700000 becomes 3700 mV, and 500000 becomes -500 mA
    // while discharging. A capacity of 8 counts as critical.
    const SystemPowerStatusEx2 out = PowerStatusFrom({{{"type", "Mains"}, {"online", "0"}},
                                                      {{"type", "Battery"},
                                                       {"capacity", "8"},
                                                       {"status", "Discharging"},
                                                       {"voltage_now", "3700000"},
                                                       {"current_now", "500000"},
                                                       {"temp", "312"},
                                                       {"technology", "Li-ion"}}});
    EXPECT_EQ(out.acLineStatus, AC_LINE_OFFLINE);
    EXPECT_EQ(out.batteryLifePercent, 8);
    EXPECT_EQ(out.batteryFlag, BATTERY_FLAG_CRITICAL);
    EXPECT_EQ(out.batteryVoltage, 3700u);
    EXPECT_EQ(out.batteryCurrent, -500) << "discharging is a negative current";
    EXPECT_EQ(out.batteryTemperature, 312);
    EXPECT_EQ(out.batteryChemistry, BATTERY_CHEMISTRY_LION);

    // A charging battery implies AC online even with no Mains entry.
    const SystemPowerStatusEx2 charging =
        PowerStatusFrom({{{"type", "Battery"}, {"capacity", "90"}, {"status", "Charging"}}});
    EXPECT_EQ(charging.acLineStatus, AC_LINE_ONLINE);
    EXPECT_EQ(charging.batteryFlag, BATTERY_FLAG_HIGH | BATTERY_FLAG_CHARGING);
    // A battery entry with present 0 is read as no battery.
    const SystemPowerStatusEx2 absent = PowerStatusFrom({{{"type", "Battery"}, {"present", "0"}}});
    EXPECT_EQ(absent.batteryFlag, BATTERY_FLAG_NO_BATTERY);
}

TEST(CapabilityTest, NetAdminIsBitTwelveOfTheEffectiveSet) {
    struct Case {
        const char* status;
        bool has;
    };
    // CapEff is a hex mask, and bit 12 is 0x1000. The bit set only in CapPrm does not count, 0xfff
    // stops one bit short, and unreadable hex or an empty status gives false.
    const Case cases[] = {
        {"Name:\tx\nCapInh:\t0000000000000000\nCapPrm:\t0000000000001000\nCapEff:\t0000000000000000\n", false},
        {"CapEff:\t0000000000001000\n", true},
        {"CapEff:\t000001ffffffffff\n", true},
        {"CapEff:\t0000000000000fff\n", false},
        {"CapEff:\tzz\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(HasCapabilityIn(c.status, 12), c.has);
    }
}

}  // namespace
}  // namespace platform::host
