/*
 * Tests kit::QtMessageLoop, the platform's message loop built on Qt. It covers window handles that
 * dispatch to a callback, posting from workers, blocking sends, messages to unknown or destroyed
 * windows, timers that run only on the main thread, and a posted close going through a Form's
 * hook. SetUp registers a fresh handle whose handler records each message and whether it arrived
 * on the main thread, and TearDown destroys it.
 */
#include "kit/QtMessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Form.h"
#include "platform/Platform.h"

namespace {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// One record for each message the test window's handler receives.
struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool onMainThread;
};

class MessageLoopTest : public testing::Test {
protected:
    // The loop is a process-wide instance; the fixture only refers to it.
    kit::QtMessageLoop& loop = *kit::QtMessageLoop::Instance();
    std::vector<Received> received;
    HWND window = 0;

    void SetUp() override {
        // Message 1145 is answered with twice its wParam. Returning nullopt leaves every other
        // message to default processing, which answers 0.
        window = loop.CreateWindowHandle(
            [this](UINT msg, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
                received.push_back({msg, w, l, loop.IsMainThread()});
                if (msg == 1145) return static_cast<LRESULT>(w * 2);
                return std::nullopt;  // default processing
            },
            u"Test", u"Messages");
    }
    void TearDown() override { loop.DestroyWindowHandle(window); }
};

TEST_F(MessageLoopTest, InstalledAsThePlatformLoop) {
    EXPECT_EQ(platform::Sys().loop, &loop);
    EXPECT_TRUE(loop.IsMainThread());
    EXPECT_NE(window, 0u);
}

// The worker is joined before any pumping, so nothing has been dispatched yet. Pumping then
// delivers the three posts in order on the main thread.
TEST_F(MessageLoopTest, PostFromWorkersArrivesOnMainThreadInOrder) {
    std::thread worker([&] {
        for (WPARAM i = 0; i < 3; ++i) EXPECT_TRUE(loop.PostMessage(window, 44440, i, 44440));
    });
    worker.join();
    EXPECT_TRUE(received.empty()) << "posting must not dispatch at once";
    ASSERT_TRUE(kittest::PumpUntil([&] { return received.size() == 3; }));
    for (WPARAM i = 0; i < 3; ++i) {
        EXPECT_EQ(received[i].msg, 44440u);
        EXPECT_EQ(received[i].wParam, i);
        EXPECT_TRUE(received[i].onMainThread);
    }
}

// SendMessage on the worker only returns once the main thread pumps and runs the handler, so the
// test pumps until the flag flips before it joins. 21 doubled gives 42.
TEST_F(MessageLoopTest, SendFromWorkerBlocksUntilMainThreadHandledIt) {
    std::atomic<bool> returned{false};
    LRESULT result = -1;
    std::thread worker([&] {
        result = loop.SendMessage(window, 1145, 21, 0);
        returned = true;
    });
    ASSERT_TRUE(kittest::PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(result, 42);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].onMainThread);
}

// On the main thread the handler runs at once, with no pumping: 5 gives 10. 1147 is unhandled, so
// the default answer 0 comes back.
TEST_F(MessageLoopTest, SendOnMainThreadCallsDirectly) {
    EXPECT_EQ(loop.SendMessage(window, 1145, 5, 0), 10);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(loop.SendMessage(window, 1147, 5000, 0), 0) << "default processing answers 0";
}

// An unknown handle refuses posts and answers sends with 0. A message already queued is dropped
// once its window is destroyed before ProcessMessages. The worker is joined without pumping, so a
// send that waited for the main thread would hang here.
TEST_F(MessageLoopTest, UnknownAndDestroyedWindows) {
    EXPECT_FALSE(loop.PostMessage(0xDEAD, 1, 0, 0));
    EXPECT_EQ(loop.SendMessage(0xDEAD, 1145, 1, 0), 0);
    // A message queued for a window that goes away before dispatch is dropped.
    ASSERT_TRUE(loop.PostMessage(window, 1147, 500, 0));
    loop.DestroyWindowHandle(window);
    loop.ProcessMessages();
    EXPECT_TRUE(received.empty());
    std::atomic<LRESULT> fromWorker{-1};
    std::thread([&] { fromWorker = loop.SendMessage(window, 1145, 1, 0); }).join();
    EXPECT_EQ(fromWorker.load(), 0) << "a send to a dead window must not block";
}

// id is captured by reference because it is only assigned after SetTimer returns. The third tick
// kills the timer from inside its own callback.
TEST_F(MessageLoopTest, TimersFireOnMainThreadUntilKilled) {
    int ticks = 0;
    platform::TimerId id = 0;
    id = loop.SetTimer(5, [&] {
        EXPECT_TRUE(loop.IsMainThread());
        if (++ticks == 3) {
            EXPECT_TRUE(loop.KillTimer(id));  // from its own callback
        }
    });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(kittest::PumpUntil([&] { return ticks >= 3; }));
    // Running the queue once more lets any tick still pending come through before ticks is read.
    loop.ProcessMessages();
    const int after = ticks;
    // Another timer running longer proves the first one stays quiet.
    int other = 0;
    // The second timer ticking four times while ticks stays unchanged shows that the first timer
    // is dead. Its id differs, and a second kill fails because that id is already gone.
    const platform::TimerId id2 = loop.SetTimer(5, [&] { ++other; });
    ASSERT_TRUE(kittest::PumpUntil([&] { return other >= 4; }));
    EXPECT_EQ(ticks, after);
    EXPECT_NE(id2, id);
    EXPECT_TRUE(loop.KillTimer(id2));
    EXPECT_FALSE(loop.KillTimer(id2));
}

// id starts at 1, so a result of 0 shows that SetTimer refused the call made off the main thread.
TEST_F(MessageLoopTest, TimerFromWorkerIsRefused) {
    platform::TimerId id = 1;
    std::thread([&] { id = loop.SetTimer(10, [] {}); }).join();
    EXPECT_EQ(id, 0u);
}

// The hook sees 44440 first and handles it, then WM_CLOSE, which it leaves to default processing
// so the form still closes. FindWindow by class and caption still gives the hidden form's handle
// afterwards.
TEST_F(MessageLoopTest, PostedCloseClosesFormAfterItsHook) {
    kit::Form form("HookForm", u"Zelvanet");
    std::vector<UINT> seen;
    form.onMessage = [&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        seen.push_back(msg);
        if (msg == 44440) return 0;
        return std::nullopt;
    };
    form.Show();
    ASSERT_TRUE(loop.PostMessage(form.Handle(), 44440, 7, 44440));
    ASSERT_TRUE(loop.PostMessage(form.Handle(), platform::WM_CLOSE, 0, 0));
    EXPECT_TRUE(form.isVisible()) << "a close request is queued, not immediate";
    ASSERT_TRUE(kittest::PumpUntil([&] { return !form.isVisible(); }));
    EXPECT_EQ(seen, (std::vector<UINT>{44440, platform::WM_CLOSE}));
    EXPECT_EQ(loop.FindWindow(u"Form", u"Zelvanet"), form.Handle());
}

}  // namespace
