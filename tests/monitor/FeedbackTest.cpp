/*
 * Checks the vibration feedback object against the test phone. Options switch it on, and each
 * button or menu press hands a timed vibration to a worker thread kept in the thread-handle list.
 * That worker drives the vibration LED on and then off on the virtual clock. Tests set options and
 * call ReloadFeedbackOptions so the object sees them, then let FinishVibration run the worker to
 * its end before reading the LED events.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MonitorPhone.h"
#include "monitor/Feedback.h"

namespace {

using platform::sim::device::LedEvent;

class FeedbackTest : public MonitorPhone {
  protected:
    FeedbackTest() { feedback = std::make_unique<TZLVNFeedback>(); }

    // Sets all three options and reloads at once, so the object does not wait out its sixty-second
    // staleness window.
    void Enable(uint32_t buttonMs, bool menu) {
        Options()->GetOption(OptFeedback)->SetBool(true);
        Options()->GetOption(OptFeedbackVibrateButtonMS)->SetDWord(buttonMs);
        Options()->GetOption(OptFeedbackVibrateMenu)->SetBool(menu);
        feedback->ReloadFeedbackOptions();
    }
    // Runs a vibration started just now to its end: the thread is asleep on the virtual
    // clock until the test moves it on by `ms`.
    void FinishVibration(uint32_t ms) {
        if (ms > 0) {
            // Waits until the worker is asleep, so the advance counts toward that sleep rather
            // than passing before it begins.
            PumpUntil([&] { return phone.Clock().SleeperCountForTesting() == 1; });
            phone.AdvanceBy(ms);
        }
        WaitForWorkers();
    }
    std::vector<LedEvent> LedEvents() { return World().LedEvents(); }

    std::unique_ptr<TZLVNFeedback> feedback;
};

TEST_F(FeedbackTest, DefaultOptionsNeitherVibrateNorStartAThread) {
    feedback->ButtonFeedback();
    feedback->MenuFeedback();
    EXPECT_EQ(WorkerCount(), 0u);
    EXPECT_TRUE(LedEvents().empty());
}

TEST_F(FeedbackTest, ButtonsVibrateForTheirLengthWhileMenusAreOff) {
    Enable(75, false);
    feedback->MenuFeedback();
    EXPECT_EQ(WorkerCount(), 0u);

    // Read before the press, so the on event is expected at that very tick and the off event
    // exactly 75 ms later.
    const platform::DWORD start = platform::GetTickCount();
    feedback->ButtonFeedback();
    ASSERT_EQ(WorkerCount(), 1u) << "the vibration thread goes to the thread-handle list";
    // Kept while the worker still runs, so its exit code can be read after it ends.
    const platform::HANDLE thread = ThreadHandles()->Handles[0];
    FinishVibration(75);
    const std::vector<LedEvent> events = LedEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].led, kVibrationLed);
    EXPECT_EQ(events[0].state, 1);
    EXPECT_EQ(events[0].tick, start);
    EXPECT_EQ(events[1].led, kVibrationLed);
    EXPECT_EQ(events[1].state, 0);
    EXPECT_EQ(events[1].tick, start + 75) << "off after the configured time on the platform clock";
    platform::DWORD exitCode = 0;
    EXPECT_TRUE(Threads().GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, kVibrationExitCode);
}

TEST_F(FeedbackTest, AZeroLengthSwitchesTheMotorOnAndAtOnceOff) {
    feedback->Vibrate(0);
    FinishVibration(0);
    const std::vector<LedEvent> events = LedEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].state, 1);
    EXPECT_EQ(events[1].state, 0);
    EXPECT_EQ(events[1].tick, events[0].tick);
}

TEST_F(FeedbackTest, OptionsChangedBehindItsBackCountAfterSixtySeconds) {
    // Set without a reload, so the object still holds the options it read at construction, with
    // feedback off.
    Options()->GetOption(OptFeedback)->SetBool(true);
    phone.AdvanceBy(60000);
    feedback->MenuFeedback();
    EXPECT_EQ(WorkerCount(), 0u) << "options read 60 s ago are still fresh";
    phone.AdvanceBy(1);
    feedback->MenuFeedback();
    EXPECT_EQ(WorkerCount(), 0u) << "the call that finds them stale uses them, then reloads";
    EXPECT_TRUE(feedback->Enabled);
    // With only the feedback switch set, a menu press starts a vibration that ends within the 50
    // ms FinishVibration moves the clock by.
    feedback->MenuFeedback();
    EXPECT_EQ(WorkerCount(), 1u);
    FinishVibration(50);
    EXPECT_EQ(LedEvents().size(), 2u);
}

TEST_F(FeedbackTest, AFailingLedOnlyLosesTheVibration) {
    // Every LED call fails, yet FinishVibration still returns, so the worker ends without logging
    // any LED event.
    phone.Faults().Set("NLedSetDevice", platform::sim::Faults::kAlways);
    Enable(50, true);
    feedback->MenuFeedback();
    FinishVibration(50);
    EXPECT_TRUE(LedEvents().empty());
}

}  // namespace
