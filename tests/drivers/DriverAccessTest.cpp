// Address translation, forwarding and NDIS binding through the engine's driver wrappers,
// on the simulated phone's own drivers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/NatDriver.h"
#include "drivers/NdisDriver.h"
#include "platform/sim/net/DeviceFiles.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SharingService.h"
#include "tests/support/TestPhone.h"

namespace {

using platform::sim::net::NatMapping;
using platform::sim::net::PhoneNetwork;

// Each test builds a fresh simulated phone from the profile, "generic" unless a subclass passes
// another. ResetNATTotals runs on entry and on exit, so totals cached by one test are not served
// to the next. GetNATTotals keeps its result for a while, as
// TotalsAreZeroWithoutTranslationAndKeptTenSeconds shows.
class DriverAccessTest : public ::testing::Test {
protected:
    explicit DriverAccessTest(std::string_view profile = "generic") : phone(profile) {
        ResetNATTotals();
    }
    ~DriverAccessTest() override { ResetNATTotals(); }

    PhoneNetwork& Net() { return phone.Phone().Net().Network(); }
    // This counts handles still open on the NAT device. The tests compare it with zero to prove
    // that each wrapper call closes whatever it opened.
    size_t OpenNatHandles() { return phone.Phone().Net().Devices().OpenCountForTesting(u"NAT0:"); }

    // The cellular line shared to the Wi-Fi adapter, translation on.
    void StartSharing(const std::string& privateAdapter = "TNETW12511") {
        // The radio and the line must be present before the sharing registry names their
        // interfaces. Forwarding is switched on before translation. A failed ASSERT here leaves
        // only this helper, and the calling test goes on.
        Net().SetTrigger(platform::sim::net::Presence::WifiRadio, true);
        Net().SetLineConnected("Cellular Line", true);
        platform::sim::net::RegistryAccess reg(phone.Registry());
        reg.WriteString("Comm\\ConnectionSharing", "PublicInterface", "Cellular Line");
        reg.WriteString("Comm\\ConnectionSharing", "PrivateInterface", privateAdapter);
        ASSERT_TRUE(SetForwardingEnabled(true));
        ASSERT_TRUE(SetNATEnabled(true));
    }

    // Even i gives protocol 6 and odd i gives 17, and both ports step with i. For example, i=1
    // maps private port 50001 to public port 1026 over protocol 17. Every mapping is stamped with
    // the current phone time.
    void AddMappings(int count) {
        for (int i = 0; i < count; ++i) {
            NatMapping m;
            m.protocol = i % 2 ? 17 : 6;
            m.privateAddress = 0xC0A80321;
            m.privatePort = static_cast<uint16_t>(50000 + i);
            m.publicAddress = 0x0A400C07;
            m.publicPort = static_cast<uint16_t>(1025 + i);
            m.remoteAddress = 0x5DB8D822;
            m.remotePort = 443;
            m.lastUse = Net().PhoneTime();
            Net().Sharing().AddMappingForTesting(m);
        }
    }

    // A failed walk is only a non-fatal expectation, so the caller still receives whatever was
    // collected before the failure.
    std::vector<TNATMapping> Walk() {
        std::vector<TNATMapping> seen;
        EXPECT_TRUE(WalkNATMappings([&](const TNATMapping& m) { seen.push_back(m); }));
        return seen;
    }

    TestPhone phone;
};

struct PhoneCase {
    const char* profile;
    const char* adapter;  // the adapter shared to
};
// This lets gtest print the profile name for a failing parameter instead of raw bytes.
void PrintTo(const PhoneCase& c, std::ostream* out) { *out << c.profile; }

class DriverAccessOnPhone : public DriverAccessTest, public ::testing::WithParamInterface<PhoneCase> {
protected:
    // gtest allows GetParam in the fixture constructor, so the phone is already built from the
    // case's profile.
    DriverAccessOnPhone() : DriverAccessTest(GetParam().profile) {}
};

// Every profile runs the full cycle on its own adapter: share, walk, read totals, unbind, bind and
// rebind, then switch everything off. No driver handle may stay open afterwards.
TEST_P(DriverAccessOnPhone, EveryOperationWorks) {
    const std::string adapter = GetParam().adapter;
    StartSharing(adapter);
    AddMappings(3);
    EXPECT_EQ(Walk().size(), 3u);
    // This check is only "at least", because the totals can count more than the three mappings
    // added here.
    EXPECT_GE(GetNATTotals().TotalMappings, 3u);
    EXPECT_TRUE(NdisUnbindProtocol(adapter, "TCPIP"));
    EXPECT_TRUE(NdisBindProtocol(adapter, "TCPIP"));
    EXPECT_TRUE(NdisRebindAdapter(adapter));
    EXPECT_TRUE(SetNATEnabled(false));
    EXPECT_TRUE(SetForwardingEnabled(false));
    EXPECT_FALSE(Net().Sharing().NatEnabled());
    EXPECT_FALSE(Net().Forwarding());
    for (const char16_t* device : {u"NAT0:", u"IPD0:", u"NDS0:"})
        EXPECT_EQ(phone.Phone().Net().Devices().OpenCountForTesting(device), 0u);
}

// gtest test names allow only letters, digits and underscores. The generator therefore turns
// "samsung-i9" into "samsung_i9" and "sharp-ws011sh" into "sharp_ws011sh".
INSTANTIATE_TEST_SUITE_P(Profiles, DriverAccessOnPhone,
                         ::testing::Values(PhoneCase{"generic", "TNETW12511"},
                                           PhoneCase{"vga", "BCMSDDHD1"},
                                           PhoneCase{"samsung-i9", "JaguarGSP1"},
                                           PhoneCase{"sharp-ws011sh", "WLAN1"},
                                           PhoneCase{"wimax", "TNETW12511"},
                                           PhoneCase{"no-bluetooth", "CF8385PN1"},
                                           PhoneCase{"landscape", "TNETW12511"}),
                         [](const auto& info) {
                             std::string name = info.param.profile;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// No sharing setup is needed here; each switch alone must reach its driver and close its handle.
TEST_F(DriverAccessTest, SwitchesReachTheDriversAndLeaveNoHandleOpen) {
    EXPECT_TRUE(SetForwardingEnabled(true));
    EXPECT_TRUE(Net().Forwarding());
    EXPECT_TRUE(SetNATEnabled(true));
    EXPECT_TRUE(Net().Sharing().NatEnabled());
    EXPECT_TRUE(SetNATEnabled(false));
    EXPECT_FALSE(Net().Sharing().NatEnabled());
    EXPECT_TRUE(SetForwardingEnabled(false));
    EXPECT_FALSE(Net().Forwarding());
    EXPECT_EQ(OpenNatHandles(), 0u);
    EXPECT_EQ(phone.Phone().Net().Devices().OpenCountForTesting(u"IPD0:"), 0u);
}

// Each fault is armed for exactly one failure. The first call must report that failure rather than
// recover from it inside the wrapper, and the second call must succeed, because the failure is not
// kept.
TEST_F(DriverAccessTest, FailingOpenOrRequestIsReportedNotRetried) {
    struct Case {
        const char* fault;
        bool (*call)();
    };
    // These lambdas capture nothing, so they convert to the plain function pointer in Case.
    const Case cases[] = {
        {"NAT0:Open", [] { return SetNATEnabled(true); }},
        {"NAT0:SetNATEnabled", [] { return SetNATEnabled(true); }},
        {"IPD0:Open", [] { return SetForwardingEnabled(true); }},
        {"IPD0:SetForwardingEnabled", [] { return SetForwardingEnabled(true); }},
        {"NDS0:Open", [] { return NdisRebindAdapter("TNETW12511"); }},
        {"NDS0:NdisBindProtocol", [] { return NdisBindProtocol("TNETW12511", "TCPIP"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        phone.Faults().Set(c.fault, 1);
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(c.call()) << "one failure is not remembered";
    }
    EXPECT_EQ(OpenNatHandles(), 0u);
}

TEST_F(DriverAccessTest, TranslationSwitchesOffWhileAViewHoldsTheDevice) {
    StartSharing();
    // The view keeps its own handle open while the switch below opens and closes a separate one.
    const platform::HANDLE view = OpenNATDevice();
    ASSERT_NE(view, platform::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetNATEnabled(false)) << "a held view must not keep translation on";
    EXPECT_FALSE(Net().Sharing().NatEnabled());
    EXPECT_TRUE(Walk().empty());
    // A count of one means the switch closed the handle it opened, and only the view's handle is
    // left.
    EXPECT_EQ(OpenNatHandles(), 1u) << "the view's handle stays the view's";
    EXPECT_TRUE(CloseDevice(view));
    EXPECT_EQ(OpenNatHandles(), 0u);
    EXPECT_TRUE(SetNATEnabled(true)) << "once closed, the device opens per call again";
    // Closing INVALID_HANDLE_VALUE still reports success.
    EXPECT_TRUE(CloseDevice(platform::INVALID_HANDLE_VALUE));
}

TEST_F(DriverAccessTest, WalkVisitsEveryMappingAndClosesTheDevice) {
    StartSharing();
    EXPECT_TRUE(Walk().empty()) << "an empty table answers once with nothing in it";
    AddMappings(3);
    const std::vector<TNATMapping> seen = Walk();
    ASSERT_EQ(seen.size(), 3u);
    // Mappings come back in the order they were added: i=0 gives protocol 6 and i=1 gives 17.
    EXPECT_EQ(seen[0].Protocol, 6);
    EXPECT_EQ(seen[1].Protocol, 17);
    // The first byte in memory is the top byte of the value AddMappings wrote, so the walk hands
    // addresses over most significant byte first.
    const auto* address = reinterpret_cast<const uint8_t*>(&seen[0].PrivateAddress);
    EXPECT_EQ(address[0], 192);
    EXPECT_EQ(address[3], 0x21);
    // Indexes count from zero, so the third mapping has index 2, and only the last one has
    // MoreFollow at zero.
    EXPECT_EQ(seen[2].Index, 2u);
    EXPECT_EQ(seen[2].MoreFollow, 0u);
    EXPECT_EQ(OpenNatHandles(), 0u);
    EXPECT_TRUE(SetNATEnabled(false)) << "nothing of the walk is left holding the device";

    phone.Faults().Set("NAT0:Open", 1);
    // A failed open makes the walk report false.
    EXPECT_FALSE(WalkNATMappings(nullptr));
    phone.Faults().Set("NAT0:EnumNATMapping", 1);
    // A refused enumeration step still counts as a walk that succeeded; it simply visits nothing.
    EXPECT_TRUE(Walk().empty()) << "a refused step ends the walk";
    EXPECT_EQ(OpenNatHandles(), 0u);
}

// First read at 5000 ms. Three more mappings are added, and 9999 ms later the same numbers come
// back. One more millisecond brings a fresh count, so a result is reused for up to 10000 ms after
// it was read.
TEST_F(DriverAccessTest, TotalsAreZeroWithoutTranslationAndKeptTenSeconds) {
    TNATStatistics none = GetNATTotals();
    EXPECT_EQ(none.TotalMappings, 0u);
    EXPECT_EQ(none.BytesPublicToPrivate, 0u);

    // The reset makes the read after 5000 ms a fresh one, not the cached zeros from the read just
    // made.
    ResetNATTotals();
    StartSharing();
    AddMappings(2);
    phone.AdvanceBy(5000);
    const TNATStatistics first = GetNATTotals();
    EXPECT_GE(first.TotalMappings, 2u);

    AddMappings(3);
    phone.AdvanceBy(9999);
    const TNATStatistics kept = GetNATTotals();
    EXPECT_EQ(kept.TotalMappings, first.TotalMappings);
    EXPECT_EQ(kept.BytesPublicToPrivate, first.BytesPublicToPrivate);
    phone.AdvanceBy(1);
    EXPECT_GT(GetNATTotals().TotalMappings, first.TotalMappings);
}

// When the adapter list cannot be read, the totals come back as zero even though mappings exist.
TEST_F(DriverAccessTest, TotalsOfAFailingAdapterListAreZero) {
    StartSharing();
    AddMappings(2);
    phone.Faults().Set("GetAdaptersInfo", 1);
    EXPECT_EQ(GetNATTotals().TotalMappings, 0u);
}

TEST_F(DriverAccessTest, BindingFollowsAdapterAndProtocol) {
    // value() throws if the adapter is missing, which fails the test with an exception rather than
    // an assertion.
    auto bindings = [&] { return Net().FindAdapter("TNETW12511").value().bindings; };
    ASSERT_EQ(bindings(), (std::vector<std::string>{"TCPIP", "NDISUIO"}));
    EXPECT_TRUE(NdisUnbindProtocol("TNETW12511", "NDISUIO"));
    EXPECT_EQ(bindings(), (std::vector<std::string>{"TCPIP"}));
    EXPECT_TRUE(NdisBindProtocol("TNETW12511", "BFFL"));
    EXPECT_EQ(bindings(), (std::vector<std::string>{"TCPIP", "BFFL"}));
    // An empty protocol sends the adapter and two zero units: every protocol goes.
    EXPECT_TRUE(NdisUnbindProtocol("TNETW12511", ""));
    EXPECT_TRUE(bindings().empty());
    EXPECT_TRUE(NdisRebindAdapter("TNETW12511"));
    // An adapter the phone does not have makes the rebind fail.
    EXPECT_FALSE(NdisRebindAdapter("NOPE1"));
    EXPECT_EQ(phone.Phone().Net().Devices().OpenCountForTesting(u"NDS0:"), 0u);
}

}  // namespace
