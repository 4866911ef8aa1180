/*
 * Checks both message loops. In the virtual loop, timers, sleeps and cross-thread sends move only
 * when a VirtualClock is advanced or the loop is pumped. The real loop runs timers and posts until
 * Quit. The virtual tests trace exact tick values, 32-bit wraparound, killing and setting timers
 * from inside procedures, advancing time from inside a timer, catch-up after a late pump, and
 * sends from a worker thread that must wait for the main thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/sim/RealMessageLoop.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualMessageLoop.h"

using namespace platform;
using platform::sim::VirtualClock;
using platform::sim::VirtualMessageLoop;

namespace {

// Waits (without sleeping a fixed time) until another thread has queued its message.
void AwaitPending(VirtualMessageLoop& loop, size_t count) {
    while (loop.PendingCountForTesting() < count) std::this_thread::yield();
}

// The defaulted == lets whole vectors of firings be compared in one EXPECT.
struct Fired {
    int timer;
    DWORD tick;
    bool operator==(const Fired&) const = default;
};

// The clock starts at 1000 with periods of 300, 100 and 250 ms. After 99 ms nothing is due.
// Advancing 401 more reaches 1500, and every due firing runs in tick order. At equal ticks the
// timers fire in the order they were set, so timer 1 runs before timer 2 at 1300, and timer 2
// before timer 3 at 1500.
TEST(VirtualLoopTest, TimersFireInTimeOrderOnlyWhenTimeMoves) {
    VirtualClock clock(1000);
    VirtualMessageLoop loop(clock);
    std::vector<Fired> fired;
    for (auto [n, period] : {std::pair{1, 300u}, {2, 100u}, {3, 250u}})
        loop.SetTimer(period, [&, n = n] { fired.push_back({n, clock.GetTickCount()}); });
    loop.ProcessMessages();
    EXPECT_TRUE(fired.empty());
    clock.AdvanceBy(99);
    EXPECT_TRUE(fired.empty());
    clock.AdvanceBy(401);
    EXPECT_EQ(fired, (std::vector<Fired>{{2, 1100}, {2, 1200}, {3, 1250}, {1, 1300}, {2, 1300},
                                         {2, 1400}, {2, 1500}, {3, 1500}}));
    EXPECT_EQ(clock.GetTickCount(), 1500u);
}

TEST(VirtualLoopTest, TickCountWrapsAt32Bits) {
    // The first firing lands at 0xFFFFF000 + 0x1000 = 2^32, which wraps to 0, and the next lands
    // at 0x1000. Now() reports 0x2000, the amount advanced since the clock was made.
    VirtualClock clock(0xFFFFF000);
    VirtualMessageLoop loop(clock);
    std::vector<DWORD> ticks;
    loop.SetTimer(0x1000, [&] { ticks.push_back(clock.GetTickCount()); });
    DWORD start = clock.GetTickCount();
    clock.AdvanceBy(0x2000);
    EXPECT_EQ(ticks, (std::vector<DWORD>{0x00000000, 0x00001000}));
    EXPECT_EQ(clock.GetTickCount() - start, 0x2000u);  // differences survive the wrap
    EXPECT_EQ(clock.Now(), 0x2000u);
}

TEST(VirtualLoopTest, TimerProcsMayKillAndSetTimers) {
    VirtualClock clock;
    VirtualMessageLoop loop(clock);
    std::vector<int> fired;
    TimerId second = 0;
    // Both timers are due at 100, but the first kills the second before it runs. The new 50 ms
    // timer then fires at 150.
    TimerId first = loop.SetTimer(100, [&] {
        fired.push_back(1);
        loop.KillTimer(second);
        loop.SetTimer(50, [&] { fired.push_back(3); });
    });
    second = loop.SetTimer(100, [&] { fired.push_back(2); });
    clock.AdvanceBy(150);
    EXPECT_EQ(fired, (std::vector<int>{1, 3}));
    // A killed id returns false every time after the first kill.
    EXPECT_TRUE(loop.KillTimer(first));
    EXPECT_FALSE(loop.KillTimer(first));
    EXPECT_FALSE(loop.KillTimer(second));
}

// A procedure that advances the clock moves it by exactly what it asks, sees the other
// timers fire in order meanwhile, is never re-entered itself, and the test's own advance
// ends that much later.
TEST(VirtualLoopTest, AdvancingFromInsideATimerMovesTheClockByEveryRequest) {
    // The first call of timer 1 advances 6 × 100 ms from inside, so the clock ends 600 ms after
    // the outer request: 700 or 900. Meanwhile timer 2 fires at 250 and 500. Timer 1 is not
    // re-entered and catches up only once, at 700.
    struct Case {
        uint64_t outer;
        std::vector<Fired> fired;
        DWORD end;
    };
    const Case cases[] = {
        {100, {{1, 100}, {2, 250}, {2, 500}, {1, 700}}, 700},
        {300, {{1, 100}, {2, 250}, {2, 500}, {1, 700}, {2, 750}, {1, 800}, {1, 900}}, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outer);
        VirtualClock clock;
        VirtualMessageLoop loop(clock);
        std::vector<Fired> fired;
        bool first = true, inside = false;
        loop.SetTimer(100, [&] {
            EXPECT_FALSE(inside) << "re-entered";
            fired.push_back({1, clock.GetTickCount()});
            // std::exchange returns the old value, so only the first call goes on to advance the
            // clock.
            if (!std::exchange(first, false)) return;
            inside = true;
            for (int i = 0; i < 6; ++i) {
                DWORD before = clock.GetTickCount();
                clock.AdvanceBy(100);
                EXPECT_EQ(clock.GetTickCount() - before, 100u);
            }
            inside = false;
        });
        loop.SetTimer(250, [&] { fired.push_back({2, clock.GetTickCount()}); });
        clock.AdvanceBy(c.outer);
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(clock.GetTickCount(), c.end);
    }
}

TEST(VirtualLoopTest, LateTimerFiresOnceWhenPumped) {
    VirtualClock clock;
    VirtualMessageLoop loop(clock);
    int count = 0;
    loop.SetTimer(100, [&] { ++count; });
    // Sleep on the main thread moves time without running anything. One pump then runs the overdue
    // timer once, not once per missed period.
    clock.Sleep(1000);  // main thread: time moves, nothing runs
    EXPECT_EQ(count, 0);
    loop.ProcessMessages();
    EXPECT_EQ(count, 1);
    // The timer fires again after the next 100 ms.
    clock.AdvanceBy(100);
    EXPECT_EQ(count, 2);
}

TEST(VirtualLoopTest, PostsQueueAndSendsFromTheMainThreadRunAtOnce) {
    VirtualClock clock;
    VirtualMessageLoop loop(clock);
    std::vector<UINT> seen;
    HWND w = loop.CreateWindowHandle(
        [&](UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
            seen.push_back(msg);
            if (msg == 1147) return std::nullopt;
            return static_cast<LRESULT>(wp * 2);
        },
        u"Form", u"Zelvanet");
    // FindWindow must match both the class and the title.
    EXPECT_EQ(loop.FindWindow(u"Form", u"Zelvanet"), w);
    EXPECT_EQ(loop.FindWindow(u"Form", u"Other"), 0u);
    EXPECT_TRUE(loop.PostMessage(w, WM_USER, 0, 0));
    EXPECT_TRUE(seen.empty());
    // A send from the main thread runs the procedure at once and doubles wp. Returning nullopt
    // gives the default result of 0.
    EXPECT_EQ(loop.SendMessage(w, 1145, 21, 0), 42);
    EXPECT_EQ(loop.SendMessage(w, 1147, 5000, 0), 0);  // default processing
    loop.ProcessMessages();
    // The posted WM_USER runs only when pumped, after both sends.
    EXPECT_EQ(seen, (std::vector<UINT>{1145, 1147, WM_USER}));
    loop.DestroyWindowHandle(w);
    // After destruction, posting fails and sending returns 0.
    EXPECT_FALSE(loop.PostMessage(w, WM_USER, 0, 0));
    EXPECT_EQ(loop.SendMessage(w, 1145, 1, 0), 0);
}

TEST(VirtualLoopTest, SendFromAWorkerBlocksUntilTheMainThreadPumps) {
    VirtualClock clock;
    VirtualMessageLoop loop(clock);
    std::thread::id handledOn;
    HWND w = loop.CreateWindowHandle(
        [&](UINT, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
            handledOn = std::this_thread::get_id();
            return static_cast<LRESULT>(wp + 1);
        },
        u"Form", u"");
    std::atomic<bool> returned{false};
    LRESULT result = 0;
    std::thread worker([&] {
        result = loop.SendMessage(w, 1145, 1, 0);
        returned = true;
    });
    // Waiting until the send is queued ensures the false check on returned really tests that the
    // worker is blocked.
    AwaitPending(loop, 1);
    EXPECT_FALSE(returned);
    loop.ProcessMessages();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(result, 2);
    // The procedure ran on the pumping main thread, not on the worker.
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST(VirtualLoopTest, WorkerSleepWaitsForVirtualTime) {
    VirtualClock clock(50);
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        clock.Sleep(200);
        woke = true;
    });
    while (clock.SleeperCountForTesting() == 0) std::this_thread::yield();
    // The sleep starts at 50 and ends at 250, so 199 ms falls 1 ms short.
    clock.AdvanceBy(199);
    EXPECT_FALSE(woke);  // cannot have woken: not enough time has passed
    clock.AdvanceBy(1);
    sleeper.join();
    EXPECT_TRUE(woke);
}

TEST(RealLoopTest, RunsPostsFromWorkersAndTimersUntilQuit) {
    sim::RealMessageLoop loop;
    std::vector<int> events;
    HWND w = loop.CreateWindowHandle(
        [&](UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
            events.push_back(static_cast<int>(wp));
            if (wp == 2) loop.Quit(7);
            return 0;
        },
        u"Form", u"");
    std::thread late;
    // The first firing starts a thread that posts wp 2, and that message quits with 7. The late
    // thread is touched only inside this procedure.
    TimerId t = loop.SetTimer(5, [&] {
        events.push_back(100);
        if (!late.joinable()) late = std::thread([&loop, w] { loop.PostMessage(w, WM_USER, 2, 0); });
    });
    // The join means wp 1 is queued before Run starts, so it is handled first.
    std::thread([&] { loop.PostMessage(w, WM_USER, 1, 0); }).join();
    EXPECT_EQ(loop.Run(), 7);
    late.join();
    loop.KillTimer(t);
    // The events must include 1, at least one timer firing (100), and 2.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), 1);
    EXPECT_EQ(events.back(), 2);
}

}  // namespace
