#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/MessageLoop.h"
#include "platform/sim/SimMessageLoop.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceStore.h"
#include "platform/sim/net/SharingService.h"
#include "tests/sim_device/DevicePhone.h"

using platform::sim::device::DeviceStore;
using platform::sim::device::Radio;

namespace {

// What another process (zlvn-device) writes reaches the running phone at its next poll.
class SharedStateTest : public ::testing::Test {
protected:
    std::string Database() { return (phone.test.Root() / platform::sim::SimPhone::kRegistryFile).string(); }

    DevicePhone phone;
};

TEST_F(SharedStateTest, FaultCommandsFromOutsideArmTheRunningPhone) {
    DeviceStore outside(Database());
    ASSERT_TRUE(outside.CommandFault("GetIfTable", 2));
    ASSERT_TRUE(outside.CommandFault("NAT0:SetNATEnabled", -1));
    EXPECT_FALSE(phone.Faults().ShouldFail("GetIfTable"));  // not polled yet
    phone.test.AdvanceBy(250);
    EXPECT_TRUE(phone.Faults().ShouldFail("GetIfTable"));
    phone.test.AdvanceBy(250);

    // The remaining count goes back to the table, so that `status` shows it.
    auto rows = outside.Faults();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].call, "GetIfTable");
    EXPECT_EQ(rows[0].times, 1);
    EXPECT_EQ(rows[1].times, -1);

    ASSERT_TRUE(outside.CommandFault("NAT0:SetNATEnabled", 0));
    phone.test.AdvanceBy(250);
    EXPECT_FALSE(phone.Faults().ShouldFail("NAT0:SetNATEnabled"));
    EXPECT_TRUE(phone.Faults().ShouldFail("GetIfTable"));
    EXPECT_FALSE(phone.Faults().ShouldFail("GetIfTable"));
    phone.test.AdvanceBy(250);
    EXPECT_TRUE(outside.Faults().empty());
}

TEST_F(SharedStateTest, WorldChangesFromOutsideTakeEffectWithinOnePoll) {
    DeviceStore outside(Database());
    ASSERT_TRUE(outside.SetMany({{"radio.wifi", "1"}, {"battery.percent", "7"}, {"battery.charging", "1"}}));
    phone.test.AdvanceBy(250);
    EXPECT_TRUE(phone.World().RadioOn(Radio::Wifi));
    EXPECT_TRUE(phone.AdapterPresent("TNETW12511"));
    const auto battery = phone.World().Battery();
    EXPECT_NEAR(battery.percent, 7, 0.1);
    EXPECT_TRUE(battery.charging);
}

TEST_F(SharedStateTest, AnotherProcessSeesTheStateThePhoneKept) {
    phone.World().SetRadio(Radio::Bluetooth, true);
    phone.World().SetUsbClient("RNDIS");
    DeviceStore outside(Database());
    auto stored = outside.LoadAll();
    EXPECT_EQ(stored["radio.bluetooth"], "1");
    EXPECT_EQ(stored["usb.client"], "RNDIS");
}

// The drivers' switches are read as they are, not as a poll last saved them: a check
// made right after a stop must not see the session's state.
TEST_F(SharedStateTest, SharingIsTheDriversSwitchesAsTheyAreNow) {
    auto& net = *phone.network;
    net.SetForwarding(true);
    net.Sharing().SetNatEnabled(true);
    auto s = phone.World().Snapshot();
    EXPECT_TRUE(s.forwarding && s.nat && s.sharing);
    net.Sharing().SetNatEnabled(false);
    s = phone.World().Snapshot();
    EXPECT_TRUE(s.forwarding);
    EXPECT_FALSE(s.nat);
    EXPECT_FALSE(s.sharing) << "no poll has run since translation went off";
    net.SetForwarding(false);
    EXPECT_FALSE(phone.World().Snapshot().forwarding);
}

// What outlives the process that made it: a powered WiMAX radio and an installed cabinet.
TEST_F(SharedStateTest, WiMAXPowerAndInstalledCabinetsReachTheNextProcess) {
    DevicePhone wimax("wimax");
    DeviceStore outside((wimax.test.Root() / platform::sim::SimPhone::kRegistryFile).string());
    ASSERT_TRUE(outside.SetMany({{"wimax.power", "1"}, {"installed", "\\Windows\\A.CAB|\\Windows\\B.CAB"}}));
    wimax.test.AdvanceBy(250);
    EXPECT_EQ(wimax.ReadDword("System\\State\\Hardware", "WiMAX"), 0x13u) << "powered long ago: connected";
    EXPECT_TRUE(wimax.AdapterPresent("SQN11301"));
    EXPECT_EQ(wimax.World().Installed(), (std::vector<std::string>{"\\Windows\\A.CAB", "\\Windows\\B.CAB"}));
    ASSERT_TRUE(outside.SetMany({{"wimax.power", "0"}}));
    wimax.test.AdvanceBy(250);
    EXPECT_EQ(wimax.ReadDword("System\\State\\Hardware", "WiMAX").value_or(0), 0u);
}

// On the real loop a change made by another process arrives within a second: the
// world polls the database on a loop timer while the program pumps its messages.
TEST(SharedStateRealLoopTest, ChangeArrivesWithinASecond) {
    std::string folder = (std::filesystem::temp_directory_path() / "zlvn-real-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(folder.data()));
    {
        platform::sim::SimPhone::Options options;
        options.durable = false;
        std::string error;
        auto phone = platform::sim::SimPhone::Open(std::filesystem::path(folder) / "phone", options, &error);
        ASSERT_TRUE(phone) << error;
        DeviceStore outside((phone->Root() / platform::sim::SimPhone::kRegistryFile).string());
        ASSERT_TRUE(outside.Set("radio.wifi", "1"));
        const auto start = std::chrono::steady_clock::now();
        auto& world = phone->Device().World();
        while (!world.RadioOn(Radio::Wifi) && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
            phone->Loop().ProcessMessages();
        }
        EXPECT_TRUE(world.RadioOn(Radio::Wifi));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace
