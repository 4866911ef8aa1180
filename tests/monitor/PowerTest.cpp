/*
 * Checks the power-monitoring object against a simulated phone. Constructing it sets unattended
 * mode, starts a timer that resets idle timers, and starts a listener thread that reads power
 * broadcasts from a message queue. The fixture creates the object on demand and writes broadcast
 * records into that queue. It then pumps the simulated loop until statistics intervals or thread
 * exits appear. Teardown destroys the object first, then waits for worker threads, and closes the
 * test's writer end of the queue last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MonitorPhone.h"
#include "monitor/Power.h"
#include "monitor/PowerListener.h"
#include "platform/MessageQueues.h"
#include "platform/Power.h"

namespace {

using platform::DWORD;

class PowerTest : public MonitorPhone {
  protected:
    // Destroying the object releases unattended mode and ends the listener, as the first test
    // shows, so the wait for workers can finish. The writer is closed only if a Broadcast opened
    // it.
    ~PowerTest() override {
        power.reset();
        WaitForWorkers();
        if (writer != 0) platform::Sys().queues->CloseMsgQueue(writer);
    }

    // Construction alone starts everything the first test observes. Looping tests reset power
    // before calling this again, so only one object is alive at a time.
    void Create() {
        power = std::make_unique<TZLVNPower>();
    }

    // Writes one power broadcast into the listener's queue, as the power manager would.
    void Broadcast(DWORD message, DWORD flags) {
        // The writer end is opened on the first broadcast and kept until teardown. The options
        // give the structure size first, then the message count and byte limits from the shared
        // constants.
        if (writer == 0) {
            const platform::MsgQueueOptions options{sizeof(platform::MsgQueueOptions), 0,
                                                    kPowerQueueMaxMessages,
                                                    kPowerQueueMaxMessageBytes, 0};
            writer = platform::Sys().queues->CreateMsgQueue(kPowerQueueName, &options);
            // Because of how gtest works, a failed ASSERT here returns only from this helper, and
            // the calling test goes on.
            ASSERT_NE(writer, 0u);
        }
        const std::u16string name = u"state";
        // The record holds the message, flags and name length in bytes at offsets 0, 4 and 8, with
        // the UTF-16 name from offset 12. For "state" the length is 5 × 2 = 10 bytes, so the
        // record is the header size plus 10.
        std::string record(platform::kPowerBroadcastHeaderSize + name.size() * 2, '\0');
        const DWORD length = static_cast<DWORD>(name.size() * 2);
        std::memcpy(record.data(), &message, 4);
        std::memcpy(record.data() + 4, &flags, 4);
        std::memcpy(record.data() + 8, &length, 4);
        std::memcpy(record.data() + 12, name.data(), length);
        ASSERT_TRUE(platform::Sys().queues->WriteMsgQueue(
            writer, std::span(reinterpret_cast<const platform::BYTE*>(record.data()), record.size()),
            0, 0));
    }
    // StatsIntervals keeps every interval the object requests, so counts are running totals unless
    // a test clears the vector first.
    void WaitForIntervals(size_t count) {
        PumpUntil([&] { return StatsIntervals.size() >= count; });
    }
    size_t RequirementCount() { return World().PowerRequirements().size(); }

    std::unique_ptr<TZLVNPower> power;
    platform::HANDLE writer = 0;
};

// Covers the whole lifetime: unattended mode and idle resets exist only between construction and
// destruction.
TEST_F(PowerTest, UnattendedModeAndIdleResetsLastFromCreationToDestruction) {
    ASSERT_FALSE(World().Unattended());
    Create();
    EXPECT_TRUE(World().Unattended());
    const uint64_t resets = World().IdleResets();
    phone.AdvanceBy(1000);
    // 1000 ms at one tick every 500 ms gives 2 ticks, and each tick resets two timers, so there
    // are 4 resets.
    EXPECT_EQ(World().IdleResets(), resets + 4) << "shell and system idle timers, every 500 ms";
    const platform::HANDLE listener = power->ListenerThread;
    ASSERT_NE(listener, 0u);
    EXPECT_EQ(WorkerCount(), 1u) << "the listener's handle is in the thread-handle list";

    power.reset();
    EXPECT_FALSE(World().Unattended());
    phone.AdvanceBy(1000);
    // The count stays at resets + 4 after another 1000 ms, which shows the idle timer ended with
    // the object.
    EXPECT_EQ(World().IdleResets(), resets + 4);
    // The handle was copied before the reset. A zero-timeout wait polls it, and WAIT_OBJECT_0
    // means the listener thread has exited.
    PumpUntil([&] { return Threads().WaitForSingleObject(listener, 0) == platform::WAIT_OBJECT_0; });
    EXPECT_EQ(TextsFrom("Power"), (std::vector<std::string>{"Setting unattended mode", "- Success",
                                                             "Releasing unattended mode", "- Success"}));
}

TEST_F(PowerTest, RefusedUnattendedModeIsOnlyLogged) {
    // The fault makes the next PowerPolicyNotify call fail. The test expects only a "- Fail" line,
    // with the idle timer and listener still started.
    phone.Faults().Set("PowerPolicyNotify", 1);
    Create();
    EXPECT_EQ(TextsFrom("Power"), (std::vector<std::string>{"Setting unattended mode", "- Fail"}));
    EXPECT_NE(power->IdleTimer, 0u);
    EXPECT_NE(power->ListenerThread, 0u);
}

// Trace: ON matches the starting state, so nothing changes. RESUME is not a transition. UNATTENDED
// gives 5000, and a repeated UNATTENDED gives nothing. ON gives 500, and UNATTENDED gives 5000
// again. That yields three intervals and one log line per change.
TEST_F(PowerTest, TransitionsChangeTheStatisticsIntervalOncePerChange) {
    Create();
    Broadcast(platform::PBT_TRANSITION, platform::POWER_STATE_ON);  // the starting state
    Broadcast(platform::PBT_RESUME, platform::POWER_STATE_UNATTENDED);  // not a transition
    Broadcast(platform::PBT_TRANSITION, platform::POWER_STATE_UNATTENDED);
    // Waiting between batches ensures the earlier records have been handled before more are
    // queued.
    WaitForIntervals(1);
    Broadcast(platform::PBT_TRANSITION, platform::POWER_STATE_UNATTENDED);
    Broadcast(platform::PBT_TRANSITION, platform::POWER_STATE_ON);
    WaitForIntervals(2);
    Broadcast(platform::PBT_TRANSITION, platform::POWER_STATE_UNATTENDED);
    WaitForIntervals(3);
    EXPECT_EQ(StatsIntervals, (std::vector<platform::WPARAM>{5000, 500, 5000}));
    EXPECT_EQ(TextsFrom("Power"),
              (std::vector<std::string>{"Setting unattended mode", "- Success",
                                        "Switched to unattended mode", "Switched to full power",
                                        "Switched to unattended mode"}));
}

TEST_F(PowerTest, ScreenOffWhileSharingSlowsTheRefreshAndScreenOnSpeedsItUp) {
    Create();
    // A first round trip shows the listener is registered with the power manager.
    Broadcast(platform::PBT_TRANSITION, platform::POWER_STATE_UNATTENDED);
    Broadcast(platform::PBT_TRANSITION, platform::POWER_STATE_ON);
    WaitForIntervals(2);
    // Clearing leaves only the intervals caused by the screen changes below: off gives 5000 and on
    // gives 500.
    StatsIntervals.clear();

    World().SetScreen(false);
    WaitForIntervals(1);
    World().SetScreen(true);
    WaitForIntervals(2);
    EXPECT_EQ(StatsIntervals, (std::vector<platform::WPARAM>{5000, 500}));
}

TEST_F(PowerTest, AListenerWithoutQueueOrNotificationsEndsQuietly) {
    // Each failing call stops the listener before it can listen. The thread must still exit on its
    // own, and unattended mode must still be set.
    for (const char* call : {"CreateMsgQueue", "RequestPowerNotifications"}) {
        SCOPED_TRACE(call);
        phone.Faults().Set(call, 1);
        // Lines is cleared in each pass, and power is reset at the end of each pass, so each
        // iteration counts its own log lines.
        Lines.clear();
        Create();
        const platform::HANDLE listener = power->ListenerThread;
        ASSERT_NE(listener, 0u);
        PumpUntil([&] { return Threads().WaitForSingleObject(listener, 0) == platform::WAIT_OBJECT_0; });
        EXPECT_TRUE(World().Unattended()) << "everything else proceeds";
        power.reset();
        // This is the same count as a normal create-and-destroy run in the first test.
        EXPECT_EQ(TextsFrom("Power").size(), 4u);
    }
}

// One requirement is set per distinct name among the three in each set: 1 for three equal names, 3
// for three different ones, and 2 when the first matches the third. A name the power manager does
// not know yields no handle and logs "- Fail".
TEST_F(PowerTest, RequirementsPerDistinctKnownNameAreHeldUntilReleased) {
    Create();
    const std::string guid = "{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\";
    struct Case {
        const char* what;
        TPowerDeviceNames names;
        size_t handles;
        const char* outcome;
    } const cases[] = {
        {"three equal names", {"BTPAN1", "BTPAN1", "BTPAN1"}, 1, "- Success"},
        {"three different names", {"RNDISFN1", guid + "RNDISFN1", "{00000000-0000-0000-0000-000000000001}\\RNDISFN1"}, 3, "- Success"},
        {"short equal to bus", {"TNETW12511", guid + "TNETW12511", "TNETW12511"}, 2, "- Success"},
        {"unknown to the power manager", {"NOSUCH1", "NOSUCH1", "NOSUCH1"}, 0, "- Fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lines.clear();
        // Each requirement is held at D0 until the release below empties the handle list.
        THandleList handles = power->SetPowerRequirements({c.names});
        EXPECT_EQ(handles.size(), c.handles);
        EXPECT_EQ(RequirementCount(), c.handles);
        for (const auto& requirement : World().PowerRequirements()) EXPECT_EQ(requirement.state, platform::D0);
        EXPECT_EQ(TextsFrom("Power"), (std::vector<std::string>{"Setting power requirements",
                                                                 c.names.ShortName + " --> D0", c.outcome}));
        power->ReleasePowerRequirements(handles);
        EXPECT_TRUE(handles.empty());
        EXPECT_EQ(RequirementCount(), 0u);
    }

    // Two sets give one requirement each. With a single release refused, one requirement stays in
    // the world, but the list is still emptied.
    THandleList both = power->SetPowerRequirements({{"BTPAN1", "BTPAN1", "BTPAN1"}, {"RNDISFN1", "RNDISFN1", "RNDISFN1"}});
    EXPECT_EQ(RequirementCount(), 2u) << "the session's source and target";
    phone.Faults().Set("ReleasePowerRequirement", 1);
    power->ReleasePowerRequirements(both);
    EXPECT_TRUE(both.empty()) << "a refused release still empties the list";
    EXPECT_EQ(RequirementCount(), 1u) << "the other handle is released regardless";

    Lines.clear();
    THandleList none;
    // An empty list logs only the header line.
    power->ReleasePowerRequirements(none);
    EXPECT_EQ(TextsFrom("Power"), std::vector<std::string>{"Releasing power requirements"});
}

}  // namespace

namespace {

class PowerAwakeTest : public PowerTest {};

// The phone is kept awake (unattended mode held, idle timers reset) for the whole run by
// default, and only while a session runs with PowerAwakeOnlyWhileSharing on.
TEST_F(PowerAwakeTest, AwakeForTheWholeRunOrOnlyWhileSharing) {
    // Each case builds a fresh object and sets the option before Init reads it. With the option
    // on, Init is expected to undo the awake state that construction set up.
    struct Case {
        bool onlyWhileSharing;
        bool afterInit, duringSession, afterSession;
    } const cases[] = {
        {false, true, true, true},
        {true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onlyWhileSharing ? "only while sharing" : "whole run");
        Create();
        Options()->GetOption(OptPowerAwakeOnlyWhileSharing)->SetBool(c.onlyWhileSharing);
        power->Init();
        // Each check uses 1000 ms of virtual time. Being awake means unattended mode is held,
        // resets still increase and KeepsAwake is true; asleep is the reverse of all three.
        const auto awake = [&] {
            const uint64_t resets = World().IdleResets();
            phone.AdvanceBy(1000);
            return World().Unattended() && World().IdleResets() > resets && power->KeepsAwake();
        };
        const auto asleep = [&] {
            const uint64_t resets = World().IdleResets();
            phone.AdvanceBy(1000);
            return !World().Unattended() && World().IdleResets() == resets && !power->KeepsAwake();
        };
        EXPECT_TRUE(c.afterInit ? awake() : asleep());
        power->SessionAwake(true);
        EXPECT_TRUE(c.duringSession ? awake() : asleep());
        power->SessionAwake(false);
        EXPECT_TRUE(c.afterSession ? awake() : asleep());
        // Resetting and waiting for workers ends the listener, so the next case starts from a
        // clean world.
        power.reset();
        EXPECT_FALSE(World().Unattended()) << "nothing held after the program ends";
        WaitForWorkers();
    }
}

}  // namespace
