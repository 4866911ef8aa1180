// The device helpers on every simulated phone: USB function, DTPT, NDISUIO, the
// Bluetooth libraries and ActiveSync.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RegistryHelpers.h"
#include "drivers/ActiveSync.h"
#include "drivers/BluetoothPan.h"
#include "drivers/Dtpt.h"
#include "drivers/Ndisuio.h"
#include "drivers/UsbFunction.h"
#include "platform/DeviceIo.h"
#include "platform/DeviceRecords.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/PhoneThreads.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/DeviceFiles.h"
#include "platform/sim/net/NetServices.h"
#include "tests/support/TestPhone.h"

namespace {

using platform::sim::device::ActiveSyncStopMode;
using platform::sim::device::DeviceWorld;
using platform::sim::device::Radio;

std::vector<std::u16string> Names(const std::vector<TUsbFnClient>& clients) {
    std::vector<std::u16string> names;
    for (const TUsbFnClient& client : clients) names.push_back(UsbFnClientName(client));
    return names;
}

// Each test gets its own TestPhone built from the given profile. The destructor frees the
// Bluetooth libraries, because their load state is reached through free functions rather than
// through the fixture.
class DeviceHelpersTest : public ::testing::Test {
protected:
    explicit DeviceHelpersTest(std::string_view profile = "generic") : phone(profile) {}
    ~DeviceHelpersTest() override { FreeBluetoothLibraries(); }

    DeviceWorld& World() { return phone.Phone().Device().World(); }
    // Counts the handles the simulated phone still holds open on a device. A result of 0 after a
    // helper call shows the helper closed whatever it opened for itself.
    size_t OpenHandles(std::u16string_view device) {
        return phone.Phone().Net().Devices().OpenCountForTesting(device);
    }

    TestPhone phone;
};

// ---- every profile -------------------------------------------------------------------

struct ProfileCase {
    const char* profile;
    // Tested with *c.wifiAdapter, so an empty string skips the whole NDISUIO part of the test for
    // that profile.
    const char* wifiAdapter;  // empty: no Wi-Fi adapter the driver knows
    bool bluetooth;
};
// Makes gtest print only the profile name when it reports a parameter, instead of the raw bytes of
// the struct.
void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.profile; }

class DeviceHelpersOnProfile : public DeviceHelpersTest,
                               public ::testing::WithParamInterface<ProfileCase> {
protected:
    // GetParam is already usable in the constructor, so the phone is built from the case's profile
    // before any test body runs.
    DeviceHelpersOnProfile() : DeviceHelpersTest(GetParam().profile) {}
};

TEST_P(DeviceHelpersOnProfile, EveryHelperWorksOrFailsAsUnavailable) {
    const ProfileCase& c = GetParam();

    EXPECT_EQ(GetUsbFnDeviceName(), u"UFN1:");
    EXPECT_EQ(Names(EnumUsbFnClients()),
              (std::vector<std::u16string>{u"RNDIS", u"Serial_Class", u"Mass_Storage_Class"}));
    // Resetting to RNDIS must leave RNDIS as the current client, with the description checked
    // below.
    EXPECT_TRUE(ResetUsbToRndis());
    TUsbFnClient current;
    GetUsbFnCurrentClient(&current);
    EXPECT_EQ(UsbFnClientName(current), u"RNDIS");
    EXPECT_EQ(UsbFnClientDescription(current), u"Network adapter (RNDIS)");
    // All the USB calls above opened UFN1: for themselves, and none of those handles may be left
    // open.
    EXPECT_EQ(OpenHandles(u"UFN1:"), 0u);

    EXPECT_TRUE(EnableDTPT());
    EXPECT_TRUE(World().Dtpt());
    EXPECT_TRUE(DisableDTPT());
    EXPECT_FALSE(World().Dtpt());
    EXPECT_EQ(OpenHandles(u"DPT0:"), 0u);

    // The Wi-Fi radio is switched on first. The power mode is then set and read back through the
    // same record.
    if (*c.wifiAdapter) {
        World().SetRadio(Radio::Wifi, true);
        const std::u16string adapter = platform::FromUtf8(c.wifiAdapter);
        platform::NdisuioOidRecord record{platform::OID_802_11_POWER_MODE, 0, adapter.c_str(),
                                          platform::kPowerModeFastSave, 0};
        platform::DWORD size = sizeof record;
        EXPECT_TRUE(NdisuioControl(platform::IOCTL_NDISUIO_SET_OID_VALUE, &record, sizeof record,
                                   &record, &size));
        // The value is overwritten and size is reset before the query. A kPowerModeFastSave result
        // can then only come from the device, and the returned size must still be the full record.
        record.data = 7;
        size = sizeof record;
        EXPECT_TRUE(NdisuioControl(platform::IOCTL_NDISUIO_QUERY_OID_VALUE, &record,
                                   sizeof record, &record, &size));
        EXPECT_EQ(record.data, platform::kPowerModeFastSave);
        EXPECT_EQ(size, sizeof record);
        EXPECT_EQ(OpenHandles(u"UIO1:"), 0u);
    }

    // Loading succeeds exactly when the profile has Bluetooth. On the no-bluetooth profile every
    // call fails, and the mode reads as kBluetoothModeUnknown.
    EXPECT_EQ(LoadBluetoothLibraries(), c.bluetooth);
    if (c.bluetooth) {
        World().SetRadio(Radio::Bluetooth, true);
        EXPECT_TRUE(SetBluetoothPAN(true));
        EXPECT_TRUE(World().Pan());
        EXPECT_EQ(GetBluetoothConnectionCount(), 0);
        EXPECT_TRUE(SetBluetoothMode(platform::kBthModeDiscoverable));
        EXPECT_EQ(GetBluetoothMode(), platform::kBthModeDiscoverable);
        EXPECT_TRUE(SetBluetoothPAN(false));
    } else {
        EXPECT_FALSE(SetBluetoothPAN(true));
        EXPECT_EQ(GetBluetoothConnectionCount(), 0);
        EXPECT_EQ(GetBluetoothMode(), kBluetoothModeUnknown);
        EXPECT_FALSE(SetBluetoothMode(platform::kBthModeConnectable));
    }
    // Freeing the libraries must also clear the entry points taken from them. Afterwards
    // SetBluetoothPAN fails even on a profile whose radio is on.
    FreeBluetoothLibraries();
    EXPECT_FALSE(BluetoothLibraries().BtDrtLoaded);
    EXPECT_EQ(BluetoothLibraries().PANSwitch, nullptr) << "entries go with their library";
    EXPECT_FALSE(SetBluetoothPAN(true));
}

// gtest accepts only letters, digits and underscores in parameter names, so the name lambda turns
// each '-' of a profile into '_'.
INSTANTIATE_TEST_SUITE_P(Profiles, DeviceHelpersOnProfile,
                         ::testing::Values(ProfileCase{"generic", "TNETW12511", true},
                                           ProfileCase{"vga", "BCMSDDHD1", true},
                                           ProfileCase{"samsung-i9", "JaguarGSP1", true},
                                           ProfileCase{"sharp-ws011sh", "WLAN1", true},
                                           ProfileCase{"wimax", "TNETW12511", true},
                                           ProfileCase{"no-bluetooth", "", false},
                                           ProfileCase{"landscape", "TNETW12511", true}),
                         [](const auto& info) {
                             std::string name = info.param.profile;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// ---- USB function ----------------------------------------------------------------------

TEST_F(DeviceHelpersTest, UsbOperationsFailCleanlyWithoutTheDevice) {
    // Each fault is applied alone: it is set to kAlways, then cleared with 0 before the next one.
    // Each of them must make every USB helper fail.
    const char* faults[] = {"FindFirstDevice", "LoadLibrary:coredll.dll", "UFN1:Open"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        phone.Faults().Set(fault, platform::sim::Faults::kAlways);
        EXPECT_FALSE(ResetUsbToRndis());
        EXPECT_TRUE(EnumUsbFnClients().empty());
        TUsbFnClient current;
        // The record is filled before the call, so the empty name afterwards proves the helper
        // zeroes the record on failure.
        current.Name[0] = u'x';
        GetUsbFnCurrentClient(&current);
        EXPECT_EQ(UsbFnClientName(current), u"") << "the record is all zero on failure";
        phone.Faults().Set(fault, 0);
    }
    // These faults act on the device's own requests rather than on opening it. Enumeration and the
    // current-client query still come back empty, and no handle is left open.
    phone.Faults().Set("UFN1:StartEnum", 1);
    EXPECT_TRUE(EnumUsbFnClients().empty());
    phone.Faults().Set("UFN1:CurrentClient", 1);
    TUsbFnClient current;
    GetUsbFnCurrentClient(&current);
    EXPECT_EQ(UsbFnClientName(current), u"");
    EXPECT_EQ(OpenHandles(u"UFN1:"), 0u);
}

TEST_F(DeviceHelpersTest, AGivenHandleIsUsedAndLeftOpen) {
    platform::DeviceIo& io = *platform::Sys().deviceIo;
    // A handle passed in by the caller is used and left open: the count stays at 1 until the test
    // closes it itself.
    const platform::HANDLE usb = OpenUsbFn();
    ASSERT_NE(usb, platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(EnumUsbFnClients(usb).size(), 3u);
    EXPECT_TRUE(SetUsbFnClient(u"Mass_Storage_Class", usb));
    EXPECT_EQ(OpenHandles(u"UFN1:"), 1u);
    EXPECT_TRUE(io.CloseHandle(usb));

    const platform::HANDLE dtpt = io.CreateFile(u"DPT0:", 0xF0000000, 3, platform::OPEN_EXISTING);
    EXPECT_TRUE(EnableDTPT(dtpt));
    EXPECT_EQ(OpenHandles(u"DPT0:"), 1u);
    EXPECT_TRUE(io.CloseHandle(dtpt));
}

TEST_F(DeviceHelpersTest, ClientTextsAreReadWithinTheirFields) {
    TUsbFnClient client;
    // Both fields are filled to the end with no terminator. The names must then be read only
    // within the fields, giving 128 and 250 characters.
    std::fill(std::begin(client.Name), std::end(client.Name), u'N');
    std::fill(std::begin(client.Description), std::end(client.Description), u'D');
    EXPECT_EQ(UsbFnClientName(client), std::u16string(128, u'N'));
    EXPECT_EQ(UsbFnClientDescription(client), std::u16string(250, u'D'));

    EXPECT_TRUE(SetUsbFnClient(u"RNDIS"));
    // A 128-character name is refused, so 127 is the longest name accepted.
    EXPECT_FALSE(SetUsbFnClient(std::u16string(128, u'R'))) << "a name past 127 characters";
    EXPECT_FALSE(SetUsbFnClient(u"NoSuchClient"));
}

// ---- DTPT --------------------------------------------------------------------------------

TEST_F(DeviceHelpersTest, DtptFailureLeavesTheRequestsErrorForTheLog) {
    // A failed DTPT request must leave ERROR_GEN_FAILURE as the thread's last error, and its
    // handle must be closed.
    phone.Faults().Set("DPT0:DTPT", 1);
    EXPECT_FALSE(EnableDTPT());
    EXPECT_EQ(phone.Phone().Threads().GetLastError(), platform::DWORD(platform::ERROR_GEN_FAILURE));
    EXPECT_EQ(OpenHandles(u"DPT0:"), 0u);
    phone.Faults().Set("DPT0:Open", 1);
    EXPECT_FALSE(EnableDTPT());
    EXPECT_FALSE(World().Dtpt());
    // Called with no buffers at all, the helper reports failure.
    EXPECT_FALSE(NdisuioControl(platform::IOCTL_NDISUIO_QUERY_OID_VALUE, nullptr, 0, nullptr,
                                nullptr));
}

// ---- Bluetooth ---------------------------------------------------------------------------

TEST_F(DeviceHelpersTest, BluetoothAnswersPendingFaultsAndOffRadio) {
    ASSERT_TRUE(LoadBluetoothLibraries());
    // A second load is not an error.
    EXPECT_TRUE(LoadBluetoothLibraries()) << "a second load keeps what is loaded";
    // With the radio still off, the PAN switch fails even though the libraries are loaded.
    EXPECT_FALSE(SetBluetoothPAN(true)) << "the radio is off";
    World().SetRadio(Radio::Bluetooth, true);
    phone.Faults().Set("PANSwitchPending", 1);
    EXPECT_TRUE(SetBluetoothPAN(true)) << "5023 counts as success";
    phone.Faults().Set("PANSwitch", 1);
    EXPECT_FALSE(SetBluetoothPAN(true));
    phone.Faults().Set("ListConnections", 1);
    // A failed connection list gives -1, which callers can tell apart from 0 connections.
    EXPECT_EQ(GetBluetoothConnectionCount(), -1);
    phone.Faults().Set("GetRadioMode", 1);
    EXPECT_EQ(GetBluetoothMode(), kBluetoothModeUnknown);
    phone.Faults().Set("SetRadioMode", 1);
    EXPECT_FALSE(SetBluetoothMode(platform::kBthModeOff));
}

TEST_F(DeviceHelpersTest, AMissingEntryMakesOnlyItsOperationUnavailable) {
    phone.Faults().Set("LoadLibrary:BTHUTIL.dll", 1);
    // A missing BTHUTIL.dll does not fail the load; only the mode query becomes unknown. The next
    // load tries that library again.
    EXPECT_TRUE(LoadBluetoothLibraries());
    EXPECT_FALSE(BluetoothLibraries().BthUtilLoaded);
    EXPECT_EQ(GetBluetoothMode(), kBluetoothModeUnknown);
    EXPECT_TRUE(LoadBluetoothLibraries()) << "what failed before is tried again";
    EXPECT_TRUE(BluetoothLibraries().BthUtilLoaded);
}

// ---- ActiveSync --------------------------------------------------------------------------

class ActiveSyncTest : public DeviceHelpersTest {
protected:
    // Sets how and when the simulated sync will stop, then starts it, so every test begins with a
    // sync that reads as running.
    void Synchronize(ActiveSyncStopMode mode, platform::DWORD delayMs) {
        World().SetActiveSyncStopMode(mode, delayMs);
        World().SetSynchronizing(true);
        ASSERT_TRUE(IsActiveSyncSynchronizing());
    }
};

TEST_F(ActiveSyncTest, NothingSynchronizingIsDoneAtOnce) {
    phone.Faults().Set("ActiveSyncStop", platform::sim::Faults::kAlways);
    // The clock is virtual, so an unchanged tick count shows StopActiveSync waited not at all.
    const platform::DWORD start = platform::GetTickCount();
    EXPECT_TRUE(StopActiveSync(true, 60000)) << "ActiveSyncStop is not even asked";
    EXPECT_EQ(platform::GetTickCount(), start);
}

TEST_F(ActiveSyncTest, WaitsUntilTheSynchronizationEnds) {
    Synchronize(ActiveSyncStopMode::Normal, 3000);
    const platform::DWORD start = platform::GetTickCount();
    EXPECT_TRUE(StopActiveSync(true, 60000));
    EXPECT_FALSE(IsActiveSyncSynchronizing());
    // The sync ends 3000 ms after the stop request. A wait of at least 3000 ms and under 4000 ms
    // shows the helper waited for that end, not for the 60000 ms limit.
    const platform::DWORD waited = platform::GetTickCount() - start;
    EXPECT_GE(waited, 3000u);
    EXPECT_LT(waited, 4000u);
}

TEST_F(ActiveSyncTest, GivesUpAfterTheLimit) {
    Synchronize(ActiveSyncStopMode::Never, 0);
    const platform::DWORD start = platform::GetTickCount();
    EXPECT_FALSE(StopActiveSync(true, 2000));
    const platform::DWORD waited = platform::GetTickCount() - start;
    // A sync that never stops makes the helper give up after the 2000 ms limit. The wait must pass
    // 2000 ms and stay at or below 2500 ms.
    EXPECT_GT(waited, 2000u);
    EXPECT_LE(waited, 2250u + 250u);
}

TEST_F(ActiveSyncTest, RefusedOrUnwaitedRequestAnswersAtOnce) {
    Synchronize(ActiveSyncStopMode::Refuse, 0);
    EXPECT_FALSE(StopActiveSync(true, 60000));
    // A refused stop fails, whether or not the caller waits.
    EXPECT_FALSE(StopActiveSync(false, 0));
    Synchronize(ActiveSyncStopMode::Normal, 3000);
    // Without a wait the request counts as success at once, though the sync is still running.
    EXPECT_TRUE(StopActiveSync(false, 0));
    EXPECT_TRUE(IsActiveSyncSynchronizing()) << "without a wait the sync may still run";
}

TEST_F(ActiveSyncTest, StateOfOddSizeIsReadWithinTheValue) {
    // The value is read only within the bytes it holds. A one-byte value of 1 reads as
    // synchronizing, while an eight-byte value, too long for a DWORD, reads as 0.
    const uint8_t one = 1;
    RegWriteRaw("HKLM\\System\\State\\ActiveSync\\Synchronizing", platform::REG_BINARY, &one, 1);
    EXPECT_TRUE(IsActiveSyncSynchronizing());
    const uint8_t eight[8] = {1};
    RegWriteRaw("HKLM\\System\\State\\ActiveSync\\Synchronizing", platform::REG_BINARY, eight, 8);
    EXPECT_FALSE(IsActiveSyncSynchronizing()) << "a value too long for a DWORD reads as 0";
}

}  // namespace
