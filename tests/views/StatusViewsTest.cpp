// The NAT mapping view and the DHCP lease view over a sharing session on the simulated
// phone: what they list, how a refresh changes the rows, filters, removal of a lease,
// the DMZ line, and the three screen shapes.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTreeWidgetItem>
#include <cstring>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/Text.h"
#include "kit/Timer.h"
#include "platform/Text.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SharingService.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "tests/views/SharingSession.h"
#include "tests/views/ViewsFixture.h"
#include "ui/DHCPStatusForm.h"
#include "ui/QuestionForm.h"
#include "ui/StatisticsMappingsForm.h"

using namespace viewstest;
using platform::sim::net::NatMapping;

namespace {

// Packs the four octets with the first as the most significant byte, so Ip(1, 2, 3, 4) is
// 0x01020304.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

class StatusViewsTest : public ViewsTest {
protected:
    explicit StatusViewsTest(const std::string& language = "english") : ViewsTest(language) {}
    // Mappings added through this service are the ones the mapping view reads on each refresh.
    platform::sim::net::SharingService& Sharing() {
        return phone.Phone().Net().Network().Sharing();
    }
    // Every mapping gets the same remote address and the current virtual time as its last use, so
    // tests vary only the protocol, the endpoints and the direction.
    void AddMapping(uint8_t protocol, uint32_t priv, uint16_t privPort, uint32_t pub,
                    uint16_t pubPort, uint16_t remotePort, bool inbound) {
        NatMapping m;
        m.protocol = protocol;
        m.privateAddress = priv;
        m.privatePort = privPort;
        m.publicAddress = pub;
        m.publicPort = pubPort;
        m.remoteAddress = Ip(93, 184, 216, 34);
        m.remotePort = remotePort;
        m.inbound = inbound;
        m.lastUse = phone.Clock().Now();
        Sharing().AddMappingForTesting(m);
    }
};

TEST(NatTextTest, EndpointsAndProtocolNames) {
    // The bytes are copied as they lie in memory, so the expected text shows that EndpointText
    // reads address and port in that memory order on any host.
    const uint8_t address[4] = {0xC0, 0xA8, 0x03, 0x02};
    const uint8_t port[2] = {0x00, 0x50};
    uint32_t a;
    uint16_t p;
    std::memcpy(&a, address, 4);
    std::memcpy(&p, port, 2);
    EXPECT_EQ(EndpointText(a, p), u"192.168.3.2:80");
    // Numbers without a name, 0 and 255 here, come back as "?".
    const std::pair<uint8_t, const char16_t*> names[] = {
        {1, u"ICMP"}, {2, u"IGMP"}, {6, u"TCP"}, {17, u"UDP"}, {41, u"6in4"},
        {47, u"PPTP"}, {50, u"IPSEC ESP"}, {51, u"IPSEC AH"}, {0, u"?"}, {255, u"?"}};
    for (const auto& [number, name] : names) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ProtocolName(number), name);
    }
}

TEST_F(StatusViewsTest, NatViewListsTheSessionsMappingsWithoutHoldingTheDevice) {
    ASSERT_TRUE(StartSharing(phone));
    ASSERT_TRUE(JoinClient(phone, "laptop", 20000));
    ASSERT_FALSE(Sharing().Mappings().empty());

    TStatisticsMappingsForm view;
    view.Form().Show();
    ASSERT_GT(view.lvMappings->RowCount(), 0);
    bool clientRow = false;
    for (int r = 0; r < view.lvMappings->RowCount(); ++r) {
        // Only the prefix up to the colon is compared because the client's port is not fixed; .32
        // is the first address of the DHCP range that StartSharing sets.
        clientRow |= view.lvMappings->Cell(r, 0).rfind(u"192.168.3.32:", 0) == 0;
        const std::u16string protocol = view.lvMappings->Cell(r, 2);
        EXPECT_TRUE(protocol == u"TCP" || protocol == u"UDP");
    }
    EXPECT_TRUE(clientRow) << "the client's connections are listed";
    EXPECT_TRUE(NatDeviceFree()) << "the view holds NAT0: only for a walk";
    view.miRefresh->Click();
    EXPECT_TRUE(NatDeviceFree());
    // SetTranslation opens NAT0: with share mode 0, so this succeeds only if the open view holds
    // no handle to it.
    EXPECT_TRUE(SetTranslation(false)) << "a stop can switch translation off while the view is open";
    view.miRefresh->Click();
    // Once translation is off, a refresh finds no mappings at all.
    EXPECT_EQ(view.lvMappings->RowCount(), 0);
}

TEST_F(StatusViewsTest, NatViewFiltersAndRefreshesRowsInPlace) {
    ASSERT_TRUE(StartSharing(phone));
    const uint32_t phoneIp = Ip(10, 0, 0, 5);
    AddMapping(6, Ip(192, 168, 3, 32), 50000, phoneIp, 1100, 80, false);
    AddMapping(17, Ip(192, 168, 3, 33), 5000, phoneIp, 1101, 53, true);
    // The phone's own mapping has the phone's address as its private endpoint and stays hidden
    // until the device item is checked.
    AddMapping(6, phoneIp, 40000, phoneIp, 40000, 443, false);  // the phone's own
    AddMapping(1, Ip(192, 168, 3, 32), 0, phoneIp, 0, 0, false);  // ICMP: never listed

    TStatisticsMappingsForm view;
    view.Form().Show();
    // Only the two client mappings are listed, in the order they were added: the phone's own is
    // filtered out and ICMP never appears.
    ASSERT_EQ(view.lvMappings->RowCount(), 2);
    EXPECT_EQ(view.lvMappings->Cell(0, 0), u"192.168.3.32:50000");
    EXPECT_EQ(view.lvMappings->Cell(0, 1), u"93.184.216.34:80");
    EXPECT_EQ(view.lvMappings->Cell(0, 2), u"TCP");
    EXPECT_EQ(view.lvMappings->Cell(0, 3), Translate("statsnatmappings.protocol_outbound"));
    // The inbound flag of the second mapping selects the inbound direction text.
    EXPECT_EQ(view.lvMappings->Cell(1, 3), Translate("statsnatmappings.protocol_inbound"));

    view.miDevice->Click();
    EXPECT_TRUE(view.miDevice->Checked());
    ASSERT_EQ(view.lvMappings->RowCount(), 3);
    EXPECT_EQ(view.lvMappings->Cell(2, 0), u"10.0.0.5:40000");
    view.miTCP->Click();
    view.miUDP->Click();
    EXPECT_EQ(view.lvMappings->RowCount(), 0) << "neither TCP nor UDP: nothing";
    view.miTCP->Click();
    view.miUDP->Click();
    ASSERT_EQ(view.lvMappings->RowCount(), 3);

    // A new mapping: the rows before it stay the same items, the selection stays.
    view.lvMappings->SetSelected(1);
    QTreeWidgetItem* first = view.lvMappings->topLevelItem(0);
    QTreeWidgetItem* second = view.lvMappings->topLevelItem(1);
    AddMapping(17, Ip(192, 168, 3, 34), 6000, phoneIp, 1102, 123, false);
    view.miRefresh->Click();
    ASSERT_EQ(view.lvMappings->RowCount(), 4);
    // The unchanged item pointers show that a refresh updates existing rows in place and appends
    // the new mapping at the end, rather than rebuilding the list.
    EXPECT_EQ(view.lvMappings->topLevelItem(0), first);
    EXPECT_EQ(view.lvMappings->topLevelItem(1), second);
    EXPECT_EQ(view.lvMappings->Selected(), 1);
    EXPECT_EQ(view.lvMappings->Cell(3, 0), u"192.168.3.34:6000");

    // Auto refresh: the timer runs exactly while the item is checked.
    EXPECT_FALSE(view.RefreshTimer->Enabled());
    view.miAutoRefresh->Click();
    EXPECT_TRUE(view.RefreshTimer->Enabled());
    EXPECT_EQ(view.RefreshTimer->Interval(), 2500);
    AddMapping(6, Ip(192, 168, 3, 35), 7000, phoneIp, 1103, 22, false);
    // Calling the handler directly runs one refresh, which adds the fifth mapping as a row.
    view.RefreshTimer->onTimer(*view.RefreshTimer);  // one tick, without waiting for it
    EXPECT_EQ(view.lvMappings->RowCount(), 5);
    view.miAutoRefresh->Click();
    EXPECT_FALSE(view.RefreshTimer->Enabled());

    // Close: a second press does nothing.
    view.miClose->Click();
    // After Close the menu items are disabled, so a second press cannot act.
    EXPECT_FALSE(view.miClose->Enabled());
    EXPECT_FALSE(view.miAction->Enabled());
}

class StatusViewsGermanTest : public StatusViewsTest {
protected:
    StatusViewsGermanTest() : StatusViewsTest("german") {}
};

// On the smallest screen in German: the headers are German, and every address with its
// port is shown whole (the list scrolls sideways rather than cut one).
TEST_F(StatusViewsGermanTest, NatViewHeadersAreTranslatedAndAddressesReadWhole) {
    // 240x320 at 96 dpi is the narrowest of the screen shapes.
    SetScreen(240, 320, 96);
    ASSERT_TRUE(StartSharing(phone));
    const uint32_t phoneIp = Ip(10, 0, 0, 5);
    AddMapping(6, Ip(192, 168, 3, 132), 50000, phoneIp, 1100, 65535, false);
    AddMapping(17, Ip(192, 168, 3, 133), 5000, phoneIp, 1101, 53, true);

    TStatisticsMappingsForm view;
    view.Form().Show();
    ProcessEvents();
    const char* const keys[] = {"statsnatmappings.column_local", "statsnatmappings.column_remote",
                                "statsnatmappings.column_protocol",
                                "statsnatmappings.column_direction"};
    const char16_t* const english[] = {u"Local", u"Remote", u"Protocol", u"Direction"};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(keys[c]);
        EXPECT_EQ(view.lvMappings->ColumnCaption(c), Translate(keys[c]));
        // A caption that differs from the English one shows the German text was loaded, not an
        // English fallback.
        EXPECT_NE(view.lvMappings->ColumnCaption(c), english[c]);
    }
    const QFontMetrics metrics(view.lvMappings->font());
    ASSERT_EQ(view.lvMappings->RowCount(), 2);
    for (int r = 0; r < view.lvMappings->RowCount(); ++r)
        for (int c : {0, 1}) {
            const std::u16string cell = view.lvMappings->Cell(r, c);
            SCOPED_TRACE(platform::Narrow(cell));
            // The text advance must be strictly below the column width, so no endpoint is cut even
            // at the column edge.
            EXPECT_LT(metrics.horizontalAdvance(kit::ToQString(cell)), view.lvMappings->ColumnWidth(c));
        }
    Snapshot(view.Form(), "StatisticsMappingsForm-german-240x320");
}

TEST_F(StatusViewsTest, DhcpViewListsLeasesAndRemovesOne) {
    ASSERT_TRUE(StartSharing(phone));
    ASSERT_TRUE(JoinClient(phone, "laptop", 20000));
    ASSERT_TRUE(JoinClient(phone, "tablet", 20000));
    // A lease key the allocator wrote without a name or address.
    RegWriteRaw("HKLM\\Comm\\ConnectionSharing\\Addresses\\192.168.3.100\\Expires", 3, "\1\2\3\4\5\6\7\10", 8);

    TDHCPStatusForm view;
    view.Form().Show();
    // Three rows: the leases of the two joined clients and the bare key written above.
    ASSERT_EQ(view.lvDHCP->RowCount(), 3);
    EXPECT_EQ(view.lvDHCP->Cell(0, 0), u"192.168.3.100") << "addresses sort as text";
    EXPECT_EQ(view.lvDHCP->Cell(0, 1), Translate("common.unknown"));
    EXPECT_EQ(view.lvDHCP->Cell(0, 2), Translate("common.unknown"));
    EXPECT_EQ(view.lvDHCP->Cell(1, 0), u"192.168.3.32");
    EXPECT_EQ(view.lvDHCP->Cell(1, 1), u"laptop");
    const std::u16string mac = view.lvDHCP->Cell(1, 2);
    // Six two-digit groups joined by five dashes give 6 * 2 + 5 = 17 characters; index 2 is the
    // first dash.
    EXPECT_EQ(mac.size(), 17u);
    EXPECT_EQ(mac[2], u'-');

    view.lvDHCP->SetSelected(2);
    const std::u16string removed = view.lvDHCP->Cell(2, 0);
    // Any question shown during Remove fails the test, so removal must happen without a
    // confirmation.
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([](TQuestionForm&) {
        ADD_FAILURE() << "Remove asks nothing";
    });
    view.miRemove->Click();
    TZLVNQuestionDialog::ClearAnswersForTesting();
    // Removal deletes the whole address key from the registry, not only the row.
    EXPECT_FALSE(RegKeyExists("HKLM\\Comm\\ConnectionSharing\\Addresses\\" + platform::Narrow(removed)));
    ASSERT_EQ(view.lvDHCP->RowCount(), 2);
    // Row 1 still shows the laptop's lease, so only the selected third row was removed.
    EXPECT_EQ(view.lvDHCP->Cell(1, 0), u"192.168.3.32");
}

TEST_F(StatusViewsTest, DmzLineFollowsTheProfileOptions) {
    TZLVNOptions& options = *Options();
    // The three DMZ options are added to the catalog before any case sets them.
    for (const TZLVNOptionDef* row : {&OptDMZ, &OptDMZDHCP, &OptDMZStatic}) options.AddOption(*row);
    const std::string last = "HKLM\\Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress\\";
    const std::u16string prefix = Translate("dhcpstatus.dmz_ip") + u": ";
    // The expected lines trace the rule: "disabled" whenever DMZ is off, otherwise the static
    // host, or "none" when it is empty. With the last-lease option on, the text is the stored
    // address only when IsEnabled is 1, and "unknown" otherwise.
    struct Case {
        const char* what;
        bool dmz, lastDhcp;
        const char* host;
        uint32_t lastEnabled;
        std::u16string expected;
    } cases[] = {
        {"off", false, true, "192.168.3.9", 1, Translate("common.disabled")},
        {"static", true, false, "192.168.3.9", 0, u"192.168.3.9"},
        {"static empty", true, false, "", 0, Translate("common.none")},
        {"last lease", true, true, "", 1, u"192.168.3.40"},
        {"no last lease", true, true, "", 0, Translate("common.unknown")},
    };
    // The last-lease address is written once; each case only changes IsEnabled.
    RegWriteString(last + "InternalName", "192.168.3.40");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options.GetOption(OptDMZ)->SetBool(c.dmz);
        options.GetOption(OptDMZDHCP)->SetBool(c.lastDhcp);
        options.GetOption(OptDMZStatic)->SetString(c.host);
        RegWriteDWord(last + "IsEnabled", c.lastEnabled);
        // The caption is read from a view that is never shown, so the DMZ line is filled at
        // construction; each case builds a fresh view to pick up its values.
        TDHCPStatusForm view;
        EXPECT_EQ(view.lblDMZ->Caption(), prefix + c.expected);
    }
}

class StatusViewScreensTest : public StatusViewsTest,
                              public ::testing::WithParamInterface<ScreenShape> {};

TEST_P(StatusViewScreensTest, BothViewsFitTheScreen) {
    const ScreenShape& shape = GetParam();
    SetScreen(shape.width, shape.height, shape.dpi);
    ASSERT_TRUE(StartSharing(phone));
    ASSERT_TRUE(JoinClient(phone, "laptop", 20000));
    {
        // The enclosing block destroys the mapping view before the DHCP view is built.
        TStatisticsMappingsForm view;
        view.Form().Show();
        view.lvMappings->SetSelected(0);
        // An empty result means no visible control lies outside the form and no label text is cut.
        EXPECT_EQ(ClippedControls(view.Form()), "");
        Snapshot(view.Form(), std::string("StatisticsMappingsForm-") + shape.name);
    }
    TDHCPStatusForm view;
    view.Form().Show();
    view.lvDHCP->SetSelected(0);
    EXPECT_EQ(ClippedControls(view.Form()), "");
    Snapshot(view.Form(), std::string("DHCPStatusForm-") + shape.name);
}

// Each instance is named after its shape, for example the suffix 240x320.
INSTANTIATE_TEST_SUITE_P(Shapes, StatusViewScreensTest, ::testing::ValuesIn(kScreenShapes),
                         [](const ::testing::TestParamInfo<ScreenShape>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
