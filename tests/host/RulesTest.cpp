// The pure halves of the host backend: what kind a link is and the name the engine sees,
// the table's text, and reading other tools' forward chains.
#include <gtest/gtest.h>

#include "platform/host/LinkKinds.h"
#include "platform/host/NftRules.h"

namespace platform::host {
namespace {

// The arguments after the name are the flags loopback, wireless, usb and device, then the driver.
// The defaults give a link with every flag false and no driver.
LinkFacts Facts(const char* name, bool loopback = false, bool wireless = false, bool usb = false, bool device = false,
                const char* driver = "") {
    return {name, loopback, wireless, usb, device, driver};
}

TEST(LinkKindsTest, KindFollowsNameDriverAndHardware) {
    struct Case {
        LinkFacts facts;
        LinkKind kind;
    };
    // The ppp, rmnet and wwan prefixes give Cellular even with no driver, and cdc_mbim gives
    // Cellular whatever the name. Wireless wins over USB for wlx. Names starting usb, enx and enp
    // give Usb only with USB hardware and a device.
    const Case cases[] = {
        {Facts("wwan0", false, false, true, true, "qmi_wwan"), LinkKind::Cellular},
        {Facts("ppp0"), LinkKind::Cellular},
        {Facts("rmnet_data0"), LinkKind::Cellular},
        {Facts("wwp0s20f0u3i12", false, false, true, true, "cdc_mbim"), LinkKind::Cellular},
        {Facts("enp0s20u2", false, false, true, true, "cdc_mbim"), LinkKind::Cellular},
        {Facts("usb0", false, false, true, true, "g_ether"), LinkKind::Usb},
        {Facts("enx001122334455", false, false, true, true, "cdc_ether"), LinkKind::Usb},
        {Facts("enp0s20u1", false, false, true, true, "rndis_host"), LinkKind::Usb},
        // A virtual link named like a USB one is not a cable.
        {Facts("usb0", false, false, false, false, ""), LinkKind::Other},
        {Facts("bnep0"), LinkKind::Bluetooth},
        {Facts("wlan0", false, true, false, true, "iwlwifi"), LinkKind::Wifi},
        {Facts("wlx00c0ca", false, true, true, true, "rtl8xxxu"), LinkKind::Wifi},
        {Facts("eth0", false, false, false, true, "e1000e"), LinkKind::Ethernet},
        {Facts("veth1", false, false, false, false, ""), LinkKind::Other},
        {Facts("lo", true, false, false, false, ""), LinkKind::Other},
    };
    for (const Case& c : cases) {
        // The trace shows which name and driver failed.
        SCOPED_TRACE(c.facts.name + " " + c.facts.driver);
        EXPECT_EQ(ClassifyLink(c.facts), c.kind);
    }
}

TEST(LinkKindsTest, SettingNamesParseBackAndOddOnesAreRefused) {
    // Each kind's setting name parses back to the same kind.
    for (LinkKind kind : {LinkKind::Cellular, LinkKind::Wifi, LinkKind::Usb, LinkKind::Bluetooth,
                          LinkKind::Ethernet, LinkKind::Other})
        EXPECT_EQ(ParseLinkKind(LinkKindName(kind)), kind);
    // An upper-case "USB" is accepted as well.
    EXPECT_EQ(ParseLinkKind("USB"), LinkKind::Usb);
    EXPECT_FALSE(ParseLinkKind("modem").has_value());
    EXPECT_FALSE(ParseLinkKind("").has_value());
}

TEST(LinkKindsTest, FirstOfEachKindTakesThePhonesAdapterName) {
    const auto shown = PresentLinks({{"lo", LinkKind::Other},
                                     {"usb0", LinkKind::Usb},
                                     {"wwan0", LinkKind::Cellular},
                                     {"usb1", LinkKind::Usb},
                                     {"wwan1", LinkKind::Cellular},
                                     {"wwan2", LinkKind::Cellular},
                                     {"bnep0", LinkKind::Bluetooth},
                                     {"eth0", LinkKind::Ethernet},
                                     // Would be taken for the USB function by its name.
                                     {"RNDISFN1", LinkKind::Ethernet}});
    std::vector<std::pair<std::string, std::string>> names;
    for (const PresentedLink& p : shown) names.emplace_back(p.linuxName, p.engineName);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"usb0", "RNDISFN1"},       {"wwan0", "Cellular Line"}, {"usb1", "usb1"}, {"wwan1", "Cellular Line 2"},
        {"wwan2", "wwan2"},         {"bnep0", "BTPAN1"},        {"eth0", "eth0"},
    };
    EXPECT_EQ(names, expected) << "loopback is left out, and so is a link named like a phone adapter";
}

NatRules Session() {
    NatRules r;
    r.publicLink = "wwan0";
    r.privateLink = "usb0";
    r.subnet = 0xC0A80301;  // 192.168.3.1
    r.mask = 0xFFFFFF00;
    return r;
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST(NftRulesTest, TableTranslatesOnTheSourceAndForwardsBetweenTheTwoLinksOnly) {
    NatRules r = Session();
    r.mappings = {{6, 8080, 0xC0A80321, 80}, {17, 5000, 0xC0A80322, 5001}};
    const std::string s = TableScript(r);
    // Idempotent: whatever an earlier run left is replaced in the same transaction.
    EXPECT_EQ(s.rfind("add table inet zelvanet\ndelete table inet zelvanet\ntable inet zelvanet {", 0), 0u) << s;
    EXPECT_TRUE(Has(s, "oifname \"wwan0\" ip saddr 192.168.3.0/24 masquerade")) << s;
    EXPECT_TRUE(Has(s, "iifname \"usb0\" oifname \"wwan0\" accept")) << s;
    EXPECT_TRUE(Has(s, "iifname \"wwan0\" oifname \"usb0\" ct state established,related accept")) << s;
    EXPECT_TRUE(Has(s, "iifname \"wwan0\" oifname \"usb0\" ct status dnat accept")) << s;
    // The final drop catches whatever the established, related and dnat accepts did not let
    // through from wwan0 to usb0.
    EXPECT_TRUE(Has(s, "iifname \"wwan0\" oifname \"usb0\" drop")) << "unsolicited traffic never reaches clients";
    EXPECT_TRUE(Has(s, "elements = { tcp . 8080 : 192.168.3.33 . 80, udp . 5000 : 192.168.3.34 . 5001 }")) << s;
    EXPECT_FALSE(Has(s, "flush")) << "nothing outside the own table is touched";
}

TEST(NftRulesTest, ExposedHostAndPlainRouting) {
    NatRules exposed = Session();
    exposed.exposedHost = 0xC0A80328;
    EXPECT_TRUE(Has(TableScript(exposed), "dnat ip to 192.168.3.40\n"));
    EXPECT_FALSE(Has(TableScript(Session()), "dnat ip to 192."));

    NatRules plain = Session();
    // With translation off, traffic is only routed: no masquerade, no dnat, and wwan0 to usb0 is
    // accepted outright.
    plain.translate = false;
    const std::string s = TableScript(plain);
    EXPECT_FALSE(Has(s, "masquerade"));
    EXPECT_FALSE(Has(s, "dnat"));
    EXPECT_TRUE(Has(s, "iifname \"wwan0\" oifname \"usb0\" accept"));
}

TEST(NftRulesTest, NamesAndMappingsThatCouldChangeTheScriptAreRefused) {
    // Each name is empty, breaks out of the quotes, holds a space, newline or slash, is "." or
    // "..", or is 16 characters, more than a Linux link name can hold. Any of them makes the whole
    // script empty.
    for (const std::string name : {"", "usb0\" accept; flush ruleset; \"", "a b", "abcdefghijklmnop", "..", ".",
                                   "x/y", "usb0\n"}) {
        SCOPED_TRACE(name);
        NatRules r = Session();
        r.privateLink = name;
        EXPECT_EQ(TableScript(r), "");
    }
    NatRules r = Session();
    // A public port of 0, or protocol 1, makes the whole table script empty; AddMappingsScript
    // refuses the same list.
    r.mappings = {{6, 0, 0xC0A80321, 80}};
    EXPECT_EQ(TableScript(r), "") << "port 0";
    r.mappings = {{1, 80, 0xC0A80321, 80}};
    EXPECT_EQ(TableScript(r), "") << "not TCP or UDP";
    EXPECT_EQ(AddMappingsScript(r.mappings), "");
}

TEST(NftRulesTest, OneMappingIsOneElement) {
    const std::vector<PortMapping> one = {{6, 8080, 0xC0A80321, 80}};
    // Adding carries the full key and value; deleting names only the key, protocol . port.
    EXPECT_EQ(AddMappingsScript(one), "add element inet zelvanet ports { tcp . 8080 : 192.168.3.33 . 80 }\n");
    EXPECT_EQ(DeleteMappingsScript(one), "delete element inet zelvanet ports { tcp . 8080 }\n");
    EXPECT_EQ(AddMappingsScript({}), "");
}

// Only foreign forward-hook chains with policy drop count. otherwall accepts, INPUT hooks input,
// and the backend's own table is skipped.
TEST(NftRulesTest, ForeignDropPoliciesOnTheForwardHookAreFound) {
    const std::string ruleset = R"(table inet otherwall {
	chain filter_FORWARD {
		type filter hook forward priority filter + 10; policy accept;
	}
}
table ip filter {
	chain INPUT {
		type filter hook input priority filter; policy drop;
	}
	chain FORWARD {
		type filter hook forward priority filter; policy drop;
		counter packets 0 bytes 0 jump USER-RULES
	}
}
table inet zelvanet {
	chain forward {
		type filter hook forward priority filter; policy drop;
	}
}
)";
    EXPECT_EQ(ForeignForwardDrops(ruleset), std::vector<std::string>{"ip filter FORWARD"});
    // An empty ruleset gives no names.
    EXPECT_TRUE(ForeignForwardDrops("").empty());
}

}  // namespace
}  // namespace platform::host
