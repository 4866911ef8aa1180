/*
 * Tests the simulated shell's device actions on a virtual clock. Stopping ActiveSync follows a
 * configured delay and stop mode, or fails when a fault is injected. The cabinet installer runs
 * through RunProcess and raises a registry release value. Named power events switch a WiMAX modem
 * on and off. The last test shows that a power-off event signalled just before a phone closes
 * still takes effect when the phone is opened again.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/sim/PhoneFiles.h"
#include "platform/sim/device/SimShell.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/VirtualClock.h"
#include "tests/sim_device/DevicePhone.h"

using namespace platform;
using platform::sim::device::ActiveSyncStopMode;

namespace {

// Each case uses a fresh phone, so one mode cannot affect the next.
TEST(ActiveSyncTest, StopEndsTheSyncAfterItsDelayOrAsInjected) {
    struct Case {
        const char* what;
        ActiveSyncStopMode mode;
        HRESULT answer;
        bool runningAfter;  // 3000 ms after the request
    };
    const Case cases[] = {
        {"normal", ActiveSyncStopMode::Normal, S_OK, false},
        {"refused", ActiveSyncStopMode::Refuse, E_FAIL, true},
        {"never ends", ActiveSyncStopMode::Never, S_OK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DevicePhone phone;
        auto& world = phone.World();
        // The 3000 ms delay drives the timing below: the sync is still running at 2750 ms and is
        // checked again at exactly 3000 ms.
        world.SetActiveSyncStopMode(c.mode, 3000);
        world.SetSynchronizing(true);
        EXPECT_EQ(phone.services->Shell().ActiveSyncStop(), c.answer);
        phone.test.AdvanceBy(2750);
        // Even the Normal mode must not end the sync before its delay has passed.
        EXPECT_EQ(phone.ReadDword("System\\State\\ActiveSync", "Synchronizing"), 1u);
        phone.test.AdvanceBy(250);
        EXPECT_EQ(phone.ReadDword("System\\State\\ActiveSync", "Synchronizing"), c.runningAfter ? 1u : 0u);
    }
}

// An injected fault on the call itself makes it return E_FAIL. Ten seconds later the sync still
// runs, so a failed request schedules no stop.
TEST(ActiveSyncTest, StopRequestCanFailAsACall) {
    DevicePhone phone;
    phone.World().SetSynchronizing(true);
    phone.Faults().Set("ActiveSyncStop", 1);
    EXPECT_EQ(phone.services->Shell().ActiveSyncStop(), E_FAIL);
    phone.test.AdvanceBy(10000);
    EXPECT_TRUE(phone.World().Synchronizing());
}

TEST(CabinetInstallerTest, InstallsTheCabinetAndRaisesTheDriverRelease) {
    DevicePhone phone("samsung-i9");
    auto& files = phone.test.Phone().Files();
    auto release = [&] {
        return platform::sim::net::RegistryAccess(phone.test.Registry())
            .ReadString("Software\\Samsung\\WiFi", "ReleaseVersion")
            .value_or("");
    };
    // The samsung-i9 profile starts the Samsung Wi-Fi release at 0.3.14.
    EXPECT_EQ(release(), "0.3.14");
    Shell& shell = phone.services->Shell();
    DWORD exitCode = 99;

    // Not a cabinet: the installer ends with an error and changes nothing.
    ASSERT_TRUE(files.WriteFile(u"\\Windows\\ZLVN-SOED.CAB", "not a cabinet"));
    // The process starts, so RunProcess returns true, but a file that is not a cabinet ends with a
    // non-zero exit code and leaves the release unchanged.
    ASSERT_TRUE(shell.RunProcess(u"\\Windows\\WCELoad.exe", u"\\Windows\\ZLVN-SOED.CAB", &exitCode));
    EXPECT_NE(exitCode, 0u);
    EXPECT_EQ(release(), "0.3.14");

    // The length 15 (4 signature bytes, 4 NULs, 7 payload bytes) must be given explicitly. Without
    // it, construction from the literal would stop at the first NUL and keep only "MSCF".
    ASSERT_TRUE(files.WriteFile(u"\\Windows\\ZLVN-SOED.CAB", std::string("MSCF\0\0\0\0payload", 15)));
    // A lower-case installer path and a quoted argument are both accepted here.
    ASSERT_TRUE(shell.RunProcess(u"\\windows\\wceload.exe", u"\"\\Windows\\ZLVN-SOED.CAB\"", &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(release(), "0.3.15");
    // A successful install records the cabinet path in the world's Installed list.
    EXPECT_EQ(phone.World().Installed(), std::vector<std::string>{"\\Windows\\ZLVN-SOED.CAB"});

    // Without the installer file nothing starts.
    ASSERT_TRUE(files.DeleteFile(u"\\Windows\\WCELoad.exe"));
    EXPECT_FALSE(shell.RunProcess(u"\\Windows\\WCELoad.exe", u"\\Windows\\ZLVN-SOED.CAB", &exitCode));
    // When the installer file is gone, RunProcess fails and sets the last error, instead of
    // starting anything.
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(WiMAXTest, NamedEventsPowerTheModemWhichConnectsLater) {
    DevicePhone phone("wimax");
    auto& threads = phone.Threads();
    auto signal = [&](const char16_t* name) {
        // The event is named, so the simulated driver's handle to the same name sees it even after
        // this handle closes.
        HANDLE event = threads.CreateEvent(false, false, name);
        ASSERT_NE(event, 0u);
        EXPECT_TRUE(threads.SetEvent(event));
        threads.CloseHandle(event);
    };
    EXPECT_EQ(phone.ReadDword("System\\State\\Hardware", "WiMAX").value_or(0), 0u);
    EXPECT_FALSE(phone.AdapterPresent("SQN11301"));

    signal(u"TurnOn_WiMAX_Power");
    phone.test.AdvanceBy(250);
    // After one 250 ms poll the modem is powered and its adapter appears, but the data connection
    // is not up yet and the value reads 0x03.
    EXPECT_EQ(phone.ReadDword("System\\State\\Hardware", "WiMAX"), 0x03u);
    EXPECT_TRUE(phone.AdapterPresent("SQN11301"));
    EXPECT_FALSE(phone.World().DataConnectionUp());
    phone.test.AdvanceBy(2000);
    // After 2000 ms more the connection comes up, and the value changes to 0x13.
    EXPECT_EQ(phone.ReadDword("System\\State\\Hardware", "WiMAX"), 0x13u);
    EXPECT_TRUE(phone.World().DataConnectionUp());

    signal(u"TurnOff_WiMAX_Power");
    phone.test.AdvanceBy(250);
    // The off event clears the value to 0 and removes the adapter within one poll.
    EXPECT_EQ(phone.ReadDword("System\\State\\Hardware", "WiMAX"), 0u);
    EXPECT_FALSE(phone.AdapterPresent("SQN11301"));
}

// The program switches the modem off and ends at once: the driver still acts on it.
TEST(WiMAXTest, APowerEventSetJustBeforeTheEndStillReachesTheModem) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/zlvn-wimax-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = fs::path(pattern) / "phone";
    std::string error;
    // The phone is created on disk first, so both Open calls below use the same stored state;
    // createIfMissing=false makes Open use only that phone.
    ASSERT_TRUE(platform::sim::SimPhone::Create(root, "wimax", &error)) << error;
    platform::sim::SimPhone::Options options;
    options.virtualTime = true;
    options.createIfMissing = false;
    auto hardware = [&](platform::sim::SimPhone& phone) {
        return platform::sim::net::RegistryAccess(phone.Device().World().RegistryService())
            .ReadDword("System\\State\\Hardware", "WiMAX")
            .value_or(0);
    };
    auto signal = [](platform::sim::SimPhone& phone, const char16_t* name) {
        HANDLE event = phone.Threads().CreateEvent(false, false, name);
        phone.Threads().SetEvent(event);
        phone.Threads().CloseHandle(event);
    };
    {
        auto phone = platform::sim::SimPhone::Open(root, options, &error);
        ASSERT_TRUE(phone) << error;
        signal(*phone, u"TurnOn_WiMAX_Power");
        // 3000 ms covers the first poll plus the connect delay, so the modem is connected before
        // it is switched off.
        phone->GetVirtualClock()->AdvanceBy(3000);
        ASSERT_EQ(hardware(*phone), 0x13u);
        // The off event is the last thing this phone does; the scope closes before any poll runs.
        signal(*phone, u"TurnOff_WiMAX_Power");
    }  // no poll came after the event
    {
        auto phone = platform::sim::SimPhone::Open(root, options, &error);
        ASSERT_TRUE(phone) << error;
        // The reopened phone shows the modem off and its adapter absent, so the off request was
        // not lost across the close.
        EXPECT_EQ(hardware(*phone), 0u);
        EXPECT_FALSE(phone->Net().Network().FindAdapter("SQN11301")->present);
    }
    // The error_code form keeps a failed cleanup from throwing after the checks.
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
