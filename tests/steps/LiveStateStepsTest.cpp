// The live state the steps change outside the registry comes back as the phone had it,
// not as a fixed "normal" state: the USB function and DTPT, the Bluetooth radio and mode,
// the Wi-Fi adapter's power mode. And a connect the connection manager refuses fails at
// once.
#include <gtest/gtest.h>

#include "StepsPhone.h"
#include "drivers/LiveStateRecord.h"
#include "drivers/UsbFunction.h"

namespace {

using platform::sim::device::Radio;

// The USB function client and the DTPT switch as the phone has them before the session.
struct TUsbBefore {
    const char* Client;
    bool Dtpt;
};

std::ostream& operator<<(std::ostream& out, const TUsbBefore& c) {
    return out << c.Client << (c.Dtpt ? ", DTPT on" : ", DTPT off");
}

class UsbGiveBackTest : public ::testing::TestWithParam<TUsbBefore> {};

// The simulated phone's USB client and DTPT switch are set before Start. During the session the
// function must be RNDIS with DTPT off, and the stop must restore this case's values.
TEST_P(UsbGiveBackTest, TheStopGivesBackTheFunctionAndDtptThePhoneHad) {
    const TUsbBefore& c = GetParam();
    StepsPhone f;
    f.World().SetUsbClient(c.Client);
    f.World().SetDtpt(c.Dtpt);
    f.Start();
    TZLVNInterface* cell = f.Find(InterfaceType::Cellular);
    TZLVNInterface* usb = f.Find(InterfaceType::USB);
    ASSERT_TRUE(cell && usb);

    f.StartSteps(*cell, *usb);
    EXPECT_EQ(f.World().Snapshot().usbClient, "RNDIS");
    EXPECT_FALSE(f.World().Dtpt());
    f.StopSteps(*cell, *usb);

    EXPECT_EQ(f.World().Snapshot().usbClient, c.Client);
    EXPECT_EQ(f.World().Dtpt(), c.Dtpt);
    // The log line shows whether the stop switched DTPT on, and it must appear only in the cases
    // where DTPT was on before.
    EXPECT_EQ(f.Logged("Enabling DTPT"), c.Dtpt) << "DTPT is switched on only where it was on";
    // After the stop, the record of live state to give back must be empty.
    EXPECT_EQ(LiveStateRecord::All(), (std::map<std::string, std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(Before, UsbGiveBackTest,
                         ::testing::Values(TUsbBefore{"Serial_Class", false}, TUsbBefore{"Serial_Class", true},
                                           TUsbBefore{"RNDIS", false}, TUsbBefore{"Mass_Storage_Class", true}));

// The DTPT state read is made to fail after Start. The start then cannot learn whether DTPT was
// on, and the stop is expected to switch it on regardless, while the USB function still comes
// back.
TEST(UsbGiveBackTest, ADtptDriverThatCannotTellIsSwitchedOnAsBefore) {
    StepsPhone f;
    f.World().SetUsbClient("Serial_Class");
    f.Start();
    f.phone.Faults().Set("DPT0:State", -1);
    TZLVNInterface* cell = f.Find(InterfaceType::Cellular);
    TZLVNInterface* usb = f.Find(InterfaceType::USB);
    ASSERT_TRUE(cell && usb);
    f.StartSteps(*cell, *usb);
    f.StopSteps(*cell, *usb);
    EXPECT_TRUE(f.World().Dtpt()) << "without the state the stop keeps to switching DTPT on";
    EXPECT_EQ(f.World().Snapshot().usbClient, "Serial_Class") << "the function is still known";
}

// The radio switch and Bluetooth mode before the session. The mode is only set when the radio is
// on.
struct TBluetoothBefore {
    bool RadioOn;
    platform::DWORD Mode;  // only with the radio on
};

std::ostream& operator<<(std::ostream& out, const TBluetoothBefore& c) {
    return out << (c.RadioOn ? "radio on, mode " + std::to_string(c.Mode) : std::string("radio off"));
}

class BluetoothGiveBackTest : public ::testing::TestWithParam<TBluetoothBefore> {};

TEST_P(BluetoothGiveBackTest, TheStopGivesBackRadioAndMode) {
    const TBluetoothBefore& c = GetParam();
    StepsPhone f;
    f.World().SetRadio(Radio::Bluetooth, c.RadioOn);
    if (c.RadioOn) f.World().SetBluetoothMode(c.Mode);
    // The phone is given a second to settle before the baseline and the hardware state value are
    // read. The same wait comes after the stop, so both readings are taken under the same
    // conditions.
    f.phone.AdvanceBy(1000);
    const std::vector<std::string> before = LiveState(f.World());
    const platform::DWORD hardware = RegReadDWord("HKLM\\System\\State\\Hardware\\Bluetooth", 0);
    f.Start();
    TZLVNInterface* cell = f.Find(InterfaceType::Cellular);
    TZLVNInterface* bt = f.Find(InterfaceType::Bluetooth);
    ASSERT_TRUE(cell && bt);

    f.StartSteps(*cell, *bt);
    EXPECT_TRUE(f.World().RadioOn(Radio::Bluetooth));
    f.StopSteps(*cell, *bt);
    f.phone.AdvanceBy(1000);

    EXPECT_EQ(LiveState(f.World()), before);
    EXPECT_EQ(RegReadDWord("HKLM\\System\\State\\Hardware\\Bluetooth", 0), hardware);
}

INSTANTIATE_TEST_SUITE_P(Before, BluetoothGiveBackTest,
                         ::testing::Values(TBluetoothBefore{false, 0}, TBluetoothBefore{true, 1},
                                           TBluetoothBefore{true, 2}));

// Each pass sets a power-saving mode and expects CAM during the session, then the same mode back
// after the stop. Two modes are used, so a fixed restore value would fail one of them.
TEST(WifiPowerModeTest, CAMDuringTheSessionAndThePhonesModeAfterIt) {
    StepsPhone f;
    f.Start();
    f.Opt(OptWifiNetworkEncryption)->SetBool(false);
    TZLVNInterface* cell = f.Find(InterfaceType::Cellular);
    TZLVNInterface* wifi = f.Find(InterfaceType::Wifi);
    ASSERT_TRUE(cell && wifi);
    f.World().SetRadio(Radio::Wifi, true);
    f.phone.AdvanceBy(1000);
    for (platform::DWORD mode : {platform::kPowerModeMaxSave, platform::kPowerModeFastSave}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(f.World().SetWifiPowerMode(wifi->FullName, mode));
        f.StartSteps(*cell, *wifi);
        platform::DWORD during = 99;
        EXPECT_TRUE(f.World().WifiPowerMode(wifi->FullName, &during));
        EXPECT_EQ(during, platform::kPowerModeCAM);
        f.StopSteps(*cell, *wifi);
        platform::DWORD after = 99;
        EXPECT_TRUE(f.World().WifiPowerMode(wifi->FullName, &after));
        EXPECT_EQ(after, mode) << "a phone on battery keeps its power saving";
    }
}

// A ConnectionGUID that is not a GUID is written before Start. The connect request is then
// expected to fail at once, well inside 1 s, even with a 30 s timeout set.
TEST(CellularConnectTest, ARefusedRequestFailsTheStepAtOnce) {
    StepsPhone f;
    RegWriteString(std::string(kConnMgrConnectionsKey) + "Internet\\ConnectionGUID", "not a GUID");
    f.Start();
    f.Opt(OptCellularConnectTimeout)->SetDWord(30);
    TZLVNInterface* cell = f.Find(InterfaceType::Cellular);
    ASSERT_TRUE(cell);
    const uint64_t start = f.phone.Clock().Now();
    cell->StartStep1(false);
    EXPECT_NE(ConnMgr()->GetState(), CellularState::Connected);
    EXPECT_LT(f.phone.Clock().Now() - start, 1000u) << "no wait for a connection that was never asked for";
    EXPECT_TRUE(f.Logged("Connecting - Fail"));
    cell->StopStep9(false);
}

}  // namespace
