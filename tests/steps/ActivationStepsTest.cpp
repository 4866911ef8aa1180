// The session steps on each kind of source and target the phones offer: the start brings
// the device into its sharing state, the stop (with the recorder's rollback) gives the
// phone back as it was.
#include <gtest/gtest.h>

#include "StepsPhone.h"
#include "drivers/LiveStateRecord.h"
#include "drivers/UsbFunction.h"

namespace {

using platform::sim::net::Presence;

// Each case names a simulated phone profile and the interface kinds used as source and target.
struct TKindCase {
    const char* Profile;
    InterfaceType Source;
    InterfaceType Target;
};

// This gives each parameterised case a readable name in gtest failure output.
std::ostream& operator<<(std::ostream& out, const TKindCase& c) {
    return out << c.Profile << " " << TypeName(c.Source) << "->" << TypeName(c.Target);
}

class ActivationStepsKindTest : public ::testing::TestWithParam<TKindCase> {};

// True when the current USB function client's name is RNDIS.
bool UsbInRndis() {
    TUsbFnClient client{};
    GetUsbFnCurrentClient(&client);
    return UsbFnClientName(client) == u"RNDIS";
}

// True when the ad-hoc networks Wi-Fi can see include the configured network name. If no list
// comes back, the result is false.
bool AdhocNetworkThere() {
    const auto names = Wifi()->QueryAdhocNetworks();
    const std::string wanted = Options()->GetOption(OptWifiNetworkName)->AsString;
    return names && std::find(names->begin(), names->end(), wanted) != names->end();
}

TEST_P(ActivationStepsKindTest, StartPreparesTheDevicesAndStopGivesThePhoneBack) {
    const TKindCase& c = GetParam();
    StepsPhone f(c.Profile);
    f.Start();
    TZLVNInterface* source = f.Find(c.Source);
    TZLVNInterface* target = f.Find(c.Target);
    ASSERT_TRUE(source && target);
    const std::string sourceName = source->ShortName;
    const std::string targetName = target->ShortName;
    // The Wi-Fi adapters are put in power saving before the baseline is taken. The stop must then
    // give back a max-save mode, not a fixed default.
    const bool wifiRadioBefore = f.World().RadioOn(platform::sim::device::Radio::Wifi);
    SaveWifiPower(f.World());
    const std::vector<std::string> liveBefore = LiveState(f.World());
    const RegistryImage before = SystemRegistry();
    f.Opt(OptWifiNetworkEncryption)->SetBool(false);
    f.Opt(OptWifiNetworkName)->SetString("Zelvanet Test");

    f.StartSteps(*source, *target);
    EXPECT_EQ(source->Role, irSource);
    EXPECT_EQ(target->Role, irTarget);
    // The start steps leave every status value at "?" for the statistics cycle to fill in.
    for (TZLVNInterface* iface : {source, target}) {
        for (const std::u16string& value : iface->StatusValues) EXPECT_EQ(value, u"?");
    }
    if (c.Source == InterfaceType::Cellular) {
        EXPECT_EQ(ConnMgr()->GetState(), CellularState::Connected);
        EXPECT_FALSE(f.Net().Cellular().connectedLine.empty()) << "the data line is up";
        EXPECT_TRUE(f.Logged("Retrieving ConnMgr Interface..."));
    }
    if (c.Source == InterfaceType::WiMAX) {
        // Bit 0x10 of the WiMAX hardware state value is expected to be set.
        EXPECT_NE(RegReadDWord("HKLM\\System\\State\\Hardware\\WiMAX", 0) & 0x10u, 0u);
    }
    if (c.Target == InterfaceType::Wifi) {
        EXPECT_TRUE(f.World().RadioOn(platform::sim::device::Radio::Wifi));
        EXPECT_TRUE(AdhocNetworkThere());
        EXPECT_EQ(Wifi()->GetConnMode(), kWifiConnAdhoc);
    }
    if (c.Source == InterfaceType::USB || c.Target == InterfaceType::USB) {
        EXPECT_TRUE(UsbInRndis());
        EXPECT_EQ(RegReadDWord("HKLM\\Comm\\RndisFn\\InternetSharing\\Enabled", 0), 1u);
        EXPECT_TRUE(f.Logged("Disabling DTPT"));
    }
    if (c.Target == InterfaceType::Bluetooth) {
        EXPECT_TRUE(f.Net().Trigger(Presence::BluetoothPan));
    }

    f.StopSteps(*source, *target);
    EXPECT_EQ(source->Role, irNone);
    EXPECT_EQ(target->Role, irNone);
    EXPECT_EQ(source->ShortName, sourceName);
    EXPECT_EQ(target->ShortName, targetName);
    if (c.Source == InterfaceType::Cellular) {
        // The line is polled until it is down, so the check does not require it to be down
        // immediately after the stop.
        EXPECT_TRUE(WaitUntil([&] { return f.Net().Cellular().connectedLine.empty(); }))
            << "the data line is down";
    }
    if (c.Target == InterfaceType::Wifi) {
        EXPECT_EQ(f.World().RadioOn(platform::sim::device::Radio::Wifi), wifiRadioBefore);
        EXPECT_FALSE(AdhocNetworkThere());
    }
    if (c.Target == InterfaceType::Bluetooth) {
        EXPECT_FALSE(f.Net().Trigger(Presence::BluetoothPan));
    }
    // The clock is moved on before the live state is compared with the state before the start.
    f.phone.AdvanceBy(5000);  // the radios settle
    EXPECT_EQ(LiveState(f.World()), liveBefore) << "the stop gives the devices back as they were";
    EXPECT_EQ(LiveStateRecord::All(), (std::map<std::string, std::string>{}))
        << "nothing is left kept for a later give-back";
    const RegistryImage after = SystemRegistry();
    // Registry paths come back from Differences in upper case, which is why the list below and the
    // prefix test use upper case.
    for (const std::string& path : Differences(before, after)) {
        // Left set on purpose: the rollback asks the IP stack to re-read its routing
        // settings; the Wi-Fi restore sends the network kind and
        // destination back through the provisioning engine, which stores them explicitly
        // where the phone had only its defaults.
        static const char* const kLeftSet[] = {
            "HKLM\\COMM\\TCPIP\\PARMS\\IPINITIALIZEROUTER",
            "HKLM\\COMM\\WIFI\\FILTER",
        };
        if (std::find(std::begin(kLeftSet), std::end(kLeftSet), path) != std::end(kLeftSet)) continue;
        // A destination value under the network entries is allowed only when it did not exist
        // before. One that changed an existing value still fails the test.
        if (path.find("\\DESTID") != std::string::npos && path.rfind("HKLM\\COMM\\CONNMGR\\NETENTRIES\\", 0) == 0 &&
            !before.count(path))
            continue;
        // A value's data bytes are printed in decimal, or "(absent)" when the path is not in that
        // image.
        auto show = [&](const RegistryImage& image) {
            auto it = image.find(path);
            if (it == image.end()) return std::string("(absent)");
            std::string text;
            for (uint8_t b : it->second.second) text += std::to_string(b) + " ";
            return text;
        };
        ADD_FAILURE() << "changed: " << path << " before: " << show(before) << " after: " << show(after);
    }
    // The log is printed only when the case has failed, to help trace which step left something
    // changed.
    if (HasFailure())
        for (const std::string& line : f.Lines) std::cout << "  log: " << line << "\n";
}

// The cases cover the source and target pairs on the generic, WiMAX, VGA, Samsung and no-Bluetooth
// profiles.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ActivationStepsKindTest,
    ::testing::Values(TKindCase{"generic", InterfaceType::Cellular, InterfaceType::Wifi},
                      TKindCase{"generic", InterfaceType::Cellular, InterfaceType::USB},
                      TKindCase{"generic", InterfaceType::Cellular, InterfaceType::Bluetooth},
                      TKindCase{"generic", InterfaceType::Wifi, InterfaceType::USB},
                      TKindCase{"generic", InterfaceType::USB, InterfaceType::Wifi},
                      TKindCase{"wimax", InterfaceType::WiMAX, InterfaceType::USB},
                      TKindCase{"wimax", InterfaceType::WiMAX, InterfaceType::Bluetooth},
                      TKindCase{"vga", InterfaceType::Cellular, InterfaceType::Wifi},
                      TKindCase{"samsung-i9", InterfaceType::Cellular, InterfaceType::Wifi},
                      TKindCase{"no-bluetooth", InterfaceType::Cellular, InterfaceType::USB}));

}  // namespace
