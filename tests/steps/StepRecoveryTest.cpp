// What the steps give back or keep when things go their own way: the cellular adapter
// name, a connection that never comes (across a wrap of the tick count), a network that
// could not be created, the phone's own USB sharing switch, VPN protocols of an adapter
// that stays on, and a DTPT device that refuses.
#include <gtest/gtest.h>

#include "StepsPhone.h"

namespace {

using platform::sim::device::Radio;

// Returns false when the adapter is unknown, and otherwise checks the adapter's bindings for the
// protocol.
bool HasBinding(StepsPhone& f, const std::string& adapter, const std::string& protocol) {
    const auto state = f.Net().FindAdapter(adapter);
    return state && std::find(state->bindings.begin(), state->bindings.end(), protocol) != state->bindings.end();
}

// The connection manager's device name for the connection decides the cellular names during the
// session. The stop must restore all three names, so the next lookup by the old name finds the
// same interface.
TEST(StepRecoveryTest, CellularNamesFollowTheConnectionManagerUntilTheStop) {
    StepsPhone f;
    f.Start();
    TZLVNInterface* cell = f.Find(InterfaceType::Cellular);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->ShortName, "Cellular Line");
    // The phone now carries this connection on its second line.
    RegWriteString(std::string(kConnMgrConnectionsKey) + "Internet\\DeviceName", "Cellular Line 2");

    cell->StartStep1(false);
    EXPECT_TRUE(f.Logged("- Overridden: Cellular Line 2"));
    EXPECT_EQ(cell->BusName, "Cellular Line 2");
    EXPECT_EQ(cell->FullName, "Cellular Line 2");
    EXPECT_EQ(cell->ShortName, "Cellular Line 2");

    cell->StopStep9(false);
    EXPECT_EQ(cell->BusName, "Cellular Line");
    EXPECT_EQ(cell->FullName, "Cellular Line");
    EXPECT_EQ(cell->ShortName, "Cellular Line");
    EXPECT_EQ(Interfaces()->FindByName("Cellular Line"), cell) << "the next Connect finds its source";
    EXPECT_EQ(cell->Role, irNone);
}

// The clock starts 0x1000 ms before the 32-bit tick count wraps, so the wrap falls about four
// seconds into the 30 s wait. Elapsed time is measured on the 64-bit clock, which does not wrap.
TEST(StepRecoveryTest, CellularPollGivesUpAtItsLimitWhenTheTickWrapsDuringIt) {
    // The tick count wraps about four seconds into the wait.
    StepsPhone f("generic", 0xFFFFF000u);
    f.Start();
    f.Opt(OptCellularConnectTimeout)->SetDWord(30);
    f.Net().SetCellNetwork(platform::sim::net::CellNetwork::Down);
    TZLVNInterface* cell = f.Find(InterfaceType::Cellular);
    ASSERT_TRUE(cell);

    const uint64_t start = f.phone.Clock().Now();
    cell->StartStep1(false);
    const uint64_t waited = f.phone.Clock().Now() - start;
    EXPECT_GE(waited, 30000u);
    EXPECT_LE(waited, 30100u) << "the poll ends at its limit, not later";
    EXPECT_FALSE(f.Logged("Retrieving ConnMgr Interface..."));
    EXPECT_EQ(cell->ShortName, "Cellular Line") << "no override without a connection";
    cell->StopStep9(false);
}

// With the key "x" the creation fails and the reset option stays set. With a ten-character key the
// network is created and the option is cleared. Each pass rolls the registry back before its stop
// step.
TEST(StepRecoveryTest, NetworkResetIsClearedOnlyOnceTheNetworkWasCreated) {
    struct TCase {
        const char* Name;
        bool ValidKey;
        bool ResetAfter;
    };
    const TCase cases[] = {{"no valid key: creation fails", false, true},
                           {"network created", true, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        StepsPhone f;
        f.Start();
        f.Opt(OptWifiNetworkName)->SetString("Zelvanet Test");
        f.Opt(OptWifiNetworkMode)->SetString("dynamic");
        f.Opt(OptWifiNetworkReset)->SetBool(true);
        f.Opt(OptWifiNetworkEncryption)->SetBool(true);
        f.Opt(OptWifiNetworkKey)->SetString(c.ValidKey ? "0123456789" : "x");
        TZLVNInterface* wifi = f.Find(InterfaceType::Wifi);
        ASSERT_TRUE(wifi);
        wifi->StartStep1(true);
        EXPECT_TRUE(f.Logged("Resetting network"));
        EXPECT_EQ(f.Opt(OptWifiNetworkReset)->AsBool, c.ResetAfter);
        RegistryRecorder()->Rollback();
        wifi->StopStep9(true);
    }
}

// The switch is tried absent, at 0 and at 1. During the session it must read 1, and after the
// rollback and stop steps 7 to 9 it must be exactly as before, with absent staying absent.
TEST(StepRecoveryTest, UsbSharingSwitchEndsAsThePhoneHadIt) {
    constexpr char kSwitch[] = "HKLM\\Comm\\RndisFn\\InternetSharing\\Enabled";
    const std::optional<uint32_t> cases[] = {std::nullopt, 0u, 1u};
    for (const std::optional<uint32_t>& before : cases) {
        SCOPED_TRACE(before ? "value " + std::to_string(*before) : std::string("absent"));
        StepsPhone f;
        if (before)
            RegWriteDWord(kSwitch, *before);
        else
            RegDeleteValue(kSwitch);
        f.Start();
        TZLVNInterface* usb = f.Find(InterfaceType::USB);
        ASSERT_TRUE(usb);
        usb->StartStep1(true);
        usb->StartStep12(true);
        usb->StartStep15(true);
        EXPECT_EQ(RegReadDWord(kSwitch, 0), 1u);

        RegistryRecorder()->Rollback();
        usb->StopStep7(true);
        usb->StopStep8(true);
        usb->StopStep9(true);
        EXPECT_EQ(RegValueExists(kSwitch), before.has_value());
        if (before) {
            // The default of 99 differs from both expected values, so a missing value cannot pass
            // as 0 or 1.
            EXPECT_EQ(RegReadDWord(kSwitch, 99), *before);
        }
    }
}

// The VGA profile's Wi-Fi adapter has the VPN protocol, and the radio is on before the session.
// The adapter is rebound after the start step and after the rollback, and the bindings are then
// checked on the adapter state.
TEST(StepRecoveryTest, VpnProtocolsComeBackOnATargetThatStaysOn) {
    StepsPhone f("vga");
    f.Start();
    f.Opt(OptWifiNetworkName)->SetString("Zelvanet Test");
    f.Opt(OptWifiNetworkEncryption)->SetBool(false);
    TZLVNInterface* wifi = f.Find(InterfaceType::Wifi);
    ASSERT_TRUE(wifi && wifi->HasAnthaVPN());
    ASSERT_TRUE(f.World().SetRadio(Radio::Wifi, true));
    f.phone.Pump();

    wifi->StartStep1(true);
    wifi->StartStep12(true);
    wifi->Rebind();
    wifi->StartStep13(true);
    EXPECT_FALSE(HasBinding(f, wifi->ShortName, "ANTHAVPN"));
    EXPECT_TRUE(HasBinding(f, wifi->ShortName, "TCPIP"));

    RegistryRecorder()->Rollback();
    wifi->Rebind();
    wifi->StopStep9(true);
    EXPECT_TRUE(f.World().RadioOn(Radio::Wifi)) << "it was on before the session";
    EXPECT_TRUE(HasBinding(f, wifi->ShortName, "ANTHAVPN")) << "the VPN has its protocol back";
    EXPECT_FALSE(wifi->VPNProtocolsSwapped);
}

// Up to nine tries are made with 250 ms between them, so there are at least eight waits, 2000 ms,
// either way. Eight refusals leave the ninth try to succeed, while nine refusals make every try
// fail.
TEST(StepRecoveryTest, DtptIsTriedNineTimesAQuarterSecondApart) {
    struct TCase {
        int Refusals;
        bool Disabled;
    };
    for (const TCase& c : {TCase{8, true}, TCase{9, false}}) {
        SCOPED_TRACE(c.Refusals);
        StepsPhone f;
        f.Start();
        TZLVNInterface* usb = f.Find(InterfaceType::USB);
        ASSERT_TRUE(usb);
        f.phone.Faults().Set("DPT0:DTPT", c.Refusals);
        const uint64_t start = f.phone.Clock().Now();
        usb->StartStep15(true);
        EXPECT_GE(f.phone.Clock().Now() - start, 8u * 250u);
        // The line right after "Disabling DTPT" gives the result of the tries.
        const auto at = std::find(f.Lines.begin(), f.Lines.end(), "Disabling DTPT");
        ASSERT_NE(at, f.Lines.end());
        ASSERT_NE(at + 1, f.Lines.end());
        if (c.Disabled)
            EXPECT_EQ(*(at + 1), "- Success");
        else
            EXPECT_EQ((at + 1)->rfind("- Fail: ", 0), 0u) << *(at + 1);
    }
}

}  // namespace
