/*
 * Tests the phone's simulated power, message-queue and LED services against the battery, screen
 * and timer state that DevicePhone's world injects. Status reads the power record into a byte
 * buffer and copies it out. OpenQueue creates the named notification queue. Next takes one message
 * without waiting and splits its 12-byte header. The tests cover battery reporting and temperature
 * scales, drain and warming over virtual time, screen-driven notifications through a waitable
 * queue, queue option checks, power requirements by device name, and LED and idle-reset recording.
 * The last test checks that frequent idle resets leave the registry files unchanged while their
 * counts stay readable from outside.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Led.h"
#include "platform/MessageQueues.h"
#include "platform/Power.h"
#include "platform/Text.h"
#include "platform/sim/device/DeviceStore.h"
#include "platform/sim/device/SimLed.h"
#include "platform/sim/device/SimMessageQueues.h"
#include "platform/sim/device/SimPower.h"
#include "tests/sim_device/DevicePhone.h"

using namespace platform;
using platform::sim::device::BatteryState;
using platform::sim::device::TemperatureScale;

namespace {

class PowerTest : public ::testing::Test {
protected:
    // The call returns the number of bytes written, and a full record is expected.
    SystemPowerStatusEx2 Status() {
        SystemPowerStatusEx2 status{};
        std::vector<BYTE> bytes(sizeof status);
        EXPECT_EQ(power.GetSystemPowerStatusEx2(bytes, true), sizeof status);
        std::memcpy(&status, bytes.data(), sizeof status);
        return status;
    }

    HANDLE OpenQueue() {
        // The first field is a size the call checks (16 is refused). A message size of 0 and the
        // flag 0x10 are refused too, as QueueOptionsAreChecked shows.
        const MsgQueueOptions options{20, MSGQUEUE_NOPRECOMMIT, 3, 4096, 1};
        return queues.CreateMsgQueue(u"ZLVN_PWR_NOT_Q", &options);
    }

    // One notification from the queue: (message, flags), or (0, 0) when none waits.
    std::pair<DWORD, DWORD> Next(HANDLE queue) {
        // A time-out of 0 makes the read return at once. The header holds message, flags and
        // payload length at offsets 0, 4 and 8. read must equal the header size plus that length.
        std::vector<BYTE> buffer(16384);
        DWORD read = 0, flags = 0;
        if (!queues.ReadMsgQueue(queue, buffer, &read, 0, &flags)) return {0, 0};
        EXPECT_GE(read, kPowerBroadcastHeaderSize);
        DWORD message, stateFlags, length;
        std::memcpy(&message, buffer.data(), 4);
        std::memcpy(&stateFlags, buffer.data() + 4, 4);
        std::memcpy(&length, buffer.data() + 8, 4);
        EXPECT_EQ(read, kPowerBroadcastHeaderSize + length);
        return {message, stateFlags};
    }

    DevicePhone phone;
    // These references are bound from phone, so they must stay declared after it.
    Power& power = phone.services->Power();
    MessageQueues& queues = phone.services->Queues();
};

TEST_F(PowerTest, StatusRecordReportsTheInjectedBattery) {
    struct Case {
        const char* what;
        BatteryState battery;
        BYTE ac, flag, percent;
        LONG temperature;
    };
    // Builds an injected battery. Its temperature is in tenths of a degree Celsius, and scale
    // picks the unit the record reports.
    auto battery = [](double percent, double temperature, TemperatureScale scale, BYTE ac, bool charging,
                      bool present = true) {
        BatteryState b;
        b.percent = percent;
        b.temperature = temperature;
        b.scale = scale;
        b.acLine = ac;
        b.charging = charging;
        b.present = present;
        return b;
    };
    // The expected temperatures follow from the scale. Celsius10 passes 280 through. Celsius100
    // turns 652 into 6520. Fahrenheit10 turns 450 (45.0 °C, which is 113.0 °F) into 1130. The flag
    // is expected to be HIGH at 80 %, LOW at 20 % and CRITICAL|LOW at 4 %, and 50 % has no flag.
    const Case cases[] = {
        {"full, tenths Celsius", battery(80, 280, TemperatureScale::Celsius10, AC_LINE_OFFLINE, false),
         AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80, 280},
        {"low and charging on AC", battery(20, 300, TemperatureScale::Celsius10, AC_LINE_ONLINE, true),
         AC_LINE_ONLINE, BATTERY_FLAG_LOW | BATTERY_FLAG_CHARGING, 20, 300},
        {"critical", battery(4, 280, TemperatureScale::Celsius10, AC_LINE_OFFLINE, false), AC_LINE_OFFLINE,
         BATTERY_FLAG_CRITICAL | BATTERY_FLAG_LOW, 4, 280},
        {"hot, hundredths", battery(50, 652, TemperatureScale::Celsius100, AC_LINE_OFFLINE, false), AC_LINE_OFFLINE, 0,
         50, 6520},
        {"tenths Fahrenheit", battery(50, 450, TemperatureScale::Fahrenheit10, AC_LINE_OFFLINE, false),
         AC_LINE_OFFLINE, 0, 50, 1130},
        {"below freezing", battery(50, -50, TemperatureScale::Celsius10, AC_LINE_OFFLINE, false), AC_LINE_OFFLINE, 0,
         50, -50},
        {"no battery", battery(50, 280, TemperatureScale::Celsius10, AC_LINE_ONLINE, false, false), AC_LINE_ONLINE,
         BATTERY_FLAG_NO_BATTERY, BATTERY_PERCENTAGE_UNKNOWN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        phone.World().SetBattery(c.battery);
        const SystemPowerStatusEx2 status = Status();
        EXPECT_EQ(status.acLineStatus, c.ac);
        EXPECT_EQ(status.batteryFlag, c.flag);
        EXPECT_EQ(status.batteryLifePercent, c.percent);
        EXPECT_EQ(status.batteryTemperature, c.temperature);
        // Chemistry is checked only when a battery is present. Without one, the percent reads
        // unknown and the temperature reads 0.
        if (c.battery.present) {
            EXPECT_EQ(status.batteryChemistry, BATTERY_CHEMISTRY_LION);
        }
    }
    // 55 bytes are too few for the record. The call fails, and nothing is written.
    std::vector<BYTE> shortBuffer(55, 0xEE);
    EXPECT_EQ(power.GetSystemPowerStatusEx2(shortBuffer, true), 0u);
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(shortBuffer[0], 0xEE);
}

TEST_F(PowerTest, BatteryDrainsAndWarmsWhileSharing) {
    auto& world = phone.World();
    const BatteryState start = world.Battery();
    const SystemPowerStatusEx2 idle = Status();
    // Three idle virtual minutes cost 0.3 percent. The same time with forwarding on costs 3.0, ten
    // times as much, and warms the battery by over 30.
    phone.test.AdvanceBy(3 * 60 * 1000);
    const BatteryState afterIdle = world.Battery();
    EXPECT_NEAR(start.percent - afterIdle.percent, 0.3, 0.01);
    EXPECT_NEAR(afterIdle.temperature, start.temperature, 1);

    phone.network->SetForwarding(true);
    phone.test.AdvanceBy(3 * 60 * 1000);
    const BatteryState sharing = world.Battery();
    EXPECT_NEAR(afterIdle.percent - sharing.percent, 3.0, 0.01);
    EXPECT_GT(sharing.temperature, afterIdle.temperature + 30);
    const SystemPowerStatusEx2 status = Status();
    // The record carries the whole percent, cut from the double, and reports a lower current while
    // sharing than at idle.
    EXPECT_EQ(status.batteryLifePercent, static_cast<BYTE>(sharing.percent));
    EXPECT_LT(status.batteryCurrent, idle.batteryCurrent);
}

TEST_F(PowerTest, NotificationsFollowTheScreenThroughTheWaitableQueue) {
    HANDLE queue = OpenQueue();
    ASSERT_NE(queue, 0u);
    HANDLE notifications = power.RequestPowerNotifications(queue, PBT_TRANSITION | PBT_RESUME);
    ASSERT_NE(notifications, 0u);
    // The stop event is never set. It only shows that the queue, at index 1, is the object that
    // becomes signalled.
    HANDLE stop = phone.Threads().CreateEvent(false, false, u"");
    const HANDLE both[] = {stop, queue};
    EXPECT_EQ(phone.Threads().WaitForMultipleObjects(both, false, 0), WAIT_TIMEOUT);

    // With unattended mode on, screen off gives UNATTENDED and screen on gives ON.
    ASSERT_TRUE(power.PowerPolicyNotify(PPN_UNATTENDEDMODE, 1));
    phone.World().SetScreen(false);
    EXPECT_EQ(phone.Threads().WaitForMultipleObjects(both, false, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(Next(queue), std::make_pair(PBT_TRANSITION, POWER_STATE_UNATTENDED));
    phone.World().SetScreen(true);
    EXPECT_EQ(Next(queue), std::make_pair(PBT_TRANSITION, POWER_STATE_ON));

    // Without unattended mode the phone suspends when the screen goes off.
    ASSERT_TRUE(power.PowerPolicyNotify(PPN_UNATTENDEDMODE, 0));
    phone.World().SetScreen(false);
    EXPECT_EQ(Next(queue), std::make_pair(PBT_TRANSITION, POWER_STATE_SUSPEND));

    // A message longer than the reader's buffer stays in the queue.
    phone.World().SetScreen(true);
    std::vector<BYTE> tiny(8);
    DWORD read = 0, flags = 0;
    EXPECT_FALSE(queues.ReadMsgQueue(queue, tiny, &read, 0, &flags));
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(Next(queue), std::make_pair(PBT_TRANSITION, POWER_STATE_ON));

    // Once notifications stop, a screen change queues nothing.
    EXPECT_TRUE(power.StopPowerNotifications(notifications));
    phone.World().SetScreen(false);
    EXPECT_EQ(Next(queue), std::make_pair(0u, 0u));
    EXPECT_TRUE(queues.CloseMsgQueue(queue));
    phone.Threads().CloseHandle(stop);
}

TEST_F(PowerTest, QueueOptionsAreChecked) {
    struct Case {
        const char* what;
        MsgQueueOptions options;
    };
    const Case cases[] = {
        {"size field 16", {16, 1, 3, 4096, 1}},
        {"no message size", {20, 1, 3, 0, 1}},
        {"unknown flag", {20, 0x10, 3, 4096, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(queues.CreateMsgQueue(u"ZLVN_PWR_NOT_Q", &c.options), 0u);
        EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // Null options are refused. With the fault armed, otherwise valid options fail too.
    EXPECT_EQ(queues.CreateMsgQueue(u"ZLVN_PWR_NOT_Q", nullptr), 0u);
    phone.Faults().Set("CreateMsgQueue", 1);
    EXPECT_EQ(OpenQueue(), 0u);
}

TEST_F(PowerTest, OnlyKnownDeviceNamesGetPowerRequirements) {
    struct Case {
        const char16_t* name;
        bool granted;
    };
    // Known device names are granted. An unknown name and the empty name fail with
    // ERROR_FILE_NOT_FOUND.
    const Case cases[] = {
        {u"RNDISFN1", true},
        {u"{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\TNETW12511", true},
        {u"Cellular Line", true},
        {u"NOSUCH1", false},
        {u"", false},
    };
    std::vector<HANDLE> held;
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.name));
        HANDLE handle = power.SetPowerRequirement(c.name, D0, POWER_NAME | POWER_FORCE, u"", 0);
        EXPECT_EQ(handle != 0, c.granted);
        if (handle) held.push_back(handle);
        if (!c.granted) {
            EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        }
    }
    // The world holds one requirement per granted handle. Releasing a handle a second time gives
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(phone.World().PowerRequirements().size(), held.size());
    for (HANDLE handle : held) EXPECT_EQ(power.ReleasePowerRequirement(handle), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(power.ReleasePowerRequirement(held.front()), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(phone.World().PowerRequirements().empty());
}

TEST_F(PowerTest, LedSwitchesAndIdleResetsAreRecorded) {
    Led& led = phone.services->Led();
    auto settings = [](DWORD number, LONG state) {
        NledSettingsInfo info{};
        info.ledNum = number;
        info.offOnBlink = state;
        std::vector<BYTE> bytes(sizeof info);
        std::memcpy(bytes.data(), &info, sizeof info);
        return bytes;
    };
    // Each switch is recorded with the tick at which it happened. The first tick equals the start
    // tick, and the second is 50 ms later.
    const DWORD start = phone.test.Clock().GetTickCount();
    EXPECT_TRUE(led.NLedSetDevice(NLED_SETTINGS_INFO_ID, settings(1, 1)));
    phone.test.AdvanceBy(50);
    EXPECT_TRUE(led.NLedSetDevice(NLED_SETTINGS_INFO_ID, settings(1, 0)));
    const auto events = phone.World().LedEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].led, 1u);
    EXPECT_EQ(events[0].state, 1);
    EXPECT_EQ(events[1].tick - events[0].tick, 50u);
    EXPECT_EQ(events[0].tick, start);

    // Neither refused call is recorded, so the count stays at 2.
    EXPECT_FALSE(led.NLedSetDevice(NLED_SETTINGS_INFO_ID, settings(5, 1)));  // no such LED
    auto bytes = settings(1, 1);
    bytes.resize(20);
    EXPECT_FALSE(led.NLedSetDevice(NLED_SETTINGS_INFO_ID, bytes));  // short record
    EXPECT_EQ(phone.World().LedEvents().size(), 2u);

    // Each reset call counts once, whatever flags it is given.
    power.SHIdleTimerResetEx(0x0F);
    power.SystemIdleTimerReset();
    EXPECT_EQ(phone.World().IdleResets(), 2u);
}

// The program resets the idle timers twice a second for as long as it runs: an idle
// phone's files must stay still all the same, while the count stays visible to others.
TEST_F(PowerTest, IdleTimerResetsLeaveThePhoneFilesStill) {
    const std::filesystem::path root = phone.test.Root();
    struct FileState {
        bool exists = false;
        std::filesystem::file_time_type written;
        std::string bytes;
        bool operator==(const FileState&) const = default;
    };
    // Records existence, last write time and bytes of the registry file and its -wal file, so any
    // write shows up.
    auto state = [&] {
        std::vector<FileState> files;
        for (const char* name : {"registry.db", "registry.db-wal"}) {
            FileState file;
            std::error_code ec;
            file.exists = std::filesystem::exists(root / name, ec);
            if (file.exists) {
                file.written = std::filesystem::last_write_time(root / name, ec);
                std::ifstream in(root / name, std::ios::binary);
                file.bytes.assign(std::istreambuf_iterator<char>(in), {});
            }
            files.push_back(file);
        }
        return files;
    };
    Led& led = phone.services->Led();
    NledSettingsInfo blink{};
    blink.ledNum = 1;
    const std::span<const BYTE> record(reinterpret_cast<const BYTE*>(&blink), sizeof blink);
    phone.test.AdvanceBy(1000);  // what the phone's start writes (the battery's first drain)
    const auto before = state();
    ASSERT_TRUE(before[0].exists);

    // 240 ticks of 500 ms make 120 s. Two resets per tick make 480 resets.
    for (int tick = 0; tick < 240; ++tick) {  // two virtual minutes
        power.SHIdleTimerResetEx(0);
        power.SystemIdleTimerReset();
        blink.offOnBlink = tick % 2;
        led.NLedSetDevice(NLED_SETTINGS_INFO_ID, record);
        phone.test.AdvanceBy(500);
    }
    // Exactly the same files, times and bytes as before the loop are expected.
    EXPECT_TRUE(state() == before) << "idle-timer resets and LED switches reached the phone's files";

    const uint64_t resets = phone.World().IdleResets();
    EXPECT_EQ(resets, 480u);
    // A store opened directly on the file must report the idle count and the LED event count.
    platform::sim::device::DeviceStore outside((root / "registry.db").string());
    EXPECT_EQ(outside.Get("counter.idle"), std::to_string(resets));
    EXPECT_EQ(outside.LoadAll()["counter.led"], std::to_string(phone.World().LedEvents().size()));
#ifdef ZLVN_DEVICE_TOOL
    // Another process reads them as `status` shows them.
    const std::string command = std::string("'") + ZLVN_DEVICE_TOOL + "' --phone '" + root.string() + "' status";
    // Runs the tool on this phone's root and reads its output to the end. A zero from pclose means
    // the tool succeeded.
    FILE* tool = ::popen(command.c_str(), "r");
    ASSERT_NE(tool, nullptr);
    std::string shown;
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, tool)) shown.append(buffer, got);
    EXPECT_EQ(::pclose(tool), 0) << shown;
    EXPECT_NE(shown.find("idle resets " + std::to_string(resets)), std::string::npos) << shown;
#endif
}

}  // namespace
