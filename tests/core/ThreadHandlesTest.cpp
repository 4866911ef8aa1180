/*
 * Tests four things: the list of worker thread handles, the timed reaping that closes the handles
 * of ended threads, the path that carries a worker's log line to the main thread for logging, and
 * the text block helpers that hold such text. Parked threads stay blocked on a condition variable
 * until the fixture's destructor releases them and waits for each one to end, so no thread
 * outlives the phone. The log-line test registers a message-loop window whose handler passes the
 * thread log message to HandleThreadLogMessage.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "CoreTestPhone.h"
#include "core/ThreadHandles.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Threads.h"
#include "settings/OptionCatalog.h"

namespace {

using platform::HANDLE;

class ThreadHandlesTest : public CoreTestPhone {
  protected:
    // Sets released_, then waits until parked_ is back to zero. Every RunningThread thread
    // decrements the count on its way out, so the phone is torn down only after all of them have
    // returned.
    ~ThreadHandlesTest() override {
        // Let every parked worker end before the phone goes away.
        std::unique_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return parked_ == 0; });
    }

    platform::Threads& threads() { return *platform::Sys().threads; }

    // Returns a handle whose thread has already returned, so Reap treats it as ended.
    HANDLE EndedThread() {
        HANDLE t = threads().CreateThread([] { return platform::DWORD(0); }, 0);
        EXPECT_EQ(threads().WaitForSingleObject(t, platform::INFINITE), platform::WAIT_OBJECT_0);
        return t;
    }

    // A thread that runs until the test ends; its handle goes to the list under test.
    HANDLE RunningThread() {
        std::lock_guard lock(mutex_);
        // Counted under the lock before the thread is created, so the destructor cannot see zero
        // while this thread has yet to run.
        ++parked_;
        return threads().CreateThread(
            [this] {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return released_; });
                --parked_;
                changed_.notify_all();
                return platform::DWORD(0);
            },
            0);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    int parked_ = 0;
};

TEST_F(ThreadHandlesTest, ReapClosesEndedThreadsAndCloseAllTheRest) {
    TZLVNThreadHandles list;
    // A zero handle is ignored rather than stored.
    list.Add(0);
    EXPECT_TRUE(list.Handles.empty());

    const HANDLE running = RunningThread();
    list.Add(EndedThread());
    list.Add(running);
    list.Add(EndedThread());
    list.Add(EndedThread());

    // Only the running thread's handle is kept; the three ended ones are closed and removed.
    list.Reap();
    EXPECT_EQ(list.Handles, std::vector<HANDLE>{running});

    list.CloseAll();
    EXPECT_TRUE(list.Handles.empty());
    // WAIT_FAILED shows that the handle is closed even though its thread is still parked.
    EXPECT_EQ(threads().WaitForSingleObject(running, 0), platform::WAIT_FAILED)
        << "CloseAll must close a running thread's handle without waiting";
}

TEST_F(ThreadHandlesTest, TimerReapsEveryTenSecondsUntilFinalisation) {
    CreateThreadHandles();
    ThreadHandles()->Add(EndedThread());
    // One millisecond short of the interval nothing is reaped; the last millisecond fires the
    // timer.
    AdvanceBy(kThreadReapIntervalMs - 1);
    EXPECT_EQ(ThreadHandles()->Handles.size(), 1u);
    AdvanceBy(1);
    EXPECT_TRUE(ThreadHandles()->Handles.empty());

    ThreadHandles()->Add(EndedThread());
    // The timer repeats: a second ended handle is reaped after one more full interval.
    AdvanceBy(kThreadReapIntervalMs);
    EXPECT_TRUE(ThreadHandles()->Handles.empty());

    DestroyThreadHandles();
    EXPECT_EQ(ThreadHandles(), nullptr);
    // Advancing two intervals past destruction must not reach the deleted list.
    AdvanceBy(2 * kThreadReapIntervalMs);  // the timer is gone with the list
}

TEST_F(ThreadHandlesTest, WorkerLineWaitsForTheMainThreadAndCarriesTheWorkersName) {
    struct Case {
        std::u16string text;
        int detail;
        CapturedLine line;
        const char* fileLine;
    };
    // Empty text still gives a line: the sink gets an empty text, and the file line ends right
    // after the space.
    const Case cases[] = {
        {u"Ping ok", 2, {"Ping ok", "KeepAlive", lkInformation, 2}, "KeepAlive::2 Ping ok\r\n"},
        {u"", 0, {"", "KeepAlive", lkInformation, 0}, "KeepAlive::0 \r\n"},
    };
    SetOption(OptLogSave, 1);
    LogCapture log;
    Logger()->SetSink(log.Sink());
    platform::MessageLoop& loop = *platform::Sys().loop;
    const platform::HWND window = loop.CreateWindowHandle(
        [](platform::UINT msg, platform::WPARAM wParam,
           platform::LPARAM lParam) -> std::optional<platform::LRESULT> {
            if (msg == WM_ZLVN_THREAD_LOG) return HandleThreadLogMessage(wParam, lParam);
            return std::nullopt;
        },
        u"Form", u"Zelvanet");
    // The worker's line is sent to this window, so it has to be registered as the main window.
    SetMainWindowHandle(window);
    TZLVNObject worker;
    worker.Name = "KeepAlive";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        log.Lines.clear();
        DeleteLogFile();
        // A manual-reset event, not signalled at first, that the worker sets once LogFromThread
        // has returned.
        const HANDLE done = threads().CreateEvent(true, false, u"");
        platform::Threads* t = &threads();
        const HANDLE thread = threads().CreateThread(
            [&, t, done] {
                LogFromThread(&worker, c.text, c.detail);
                t->SetEvent(done);
                return platform::DWORD(0);
            },
            0);
        // While the send waits, nothing is logged yet and the worker has not moved on, because
        // LogFromThread blocks until the main thread handles the message.
        WaitUntilSendIsQueued();
        EXPECT_TRUE(log.Lines.empty());
        EXPECT_EQ(threads().WaitForSingleObject(done, 0), platform::WAIT_TIMEOUT);

        // Messages are processed until the worker is released. The handler logs the line under the
        // worker's Name.
        while (threads().WaitForSingleObject(done, 0) != platform::WAIT_OBJECT_0)
            loop.ProcessMessages();

        EXPECT_EQ(log.Lines, std::vector<CapturedLine>{c.line});
        EXPECT_EQ(ReadLog(), c.fileLine);
        // The thread is joined and both handles are closed before the next case.
        threads().WaitForSingleObject(thread, platform::INFINITE);
        threads().CloseHandle(thread);
        threads().CloseHandle(done);
    }
    // The main window handle is unset before the window is destroyed.
    SetMainWindowHandle(0);
    loop.DestroyWindowHandle(window);
}

TEST_F(ThreadHandlesTest, OnlyTheFirstParameterOneIsALogLine) {
    LogCapture log;
    Logger()->SetSink(log.Sink());
    int32_t bytes = 0;
    // A record with a null object and the text "x"; the logged line then has an empty source.
    TZLVNTextBlock block = WideTextToBlock(u"x", &bytes);
    TZLVNThreadLogRecord record{nullptr, 0, block.get(), bytes};
    // Only wParam 1 marks a log record. Both 0 and 2 return nullopt, so the window handler treats
    // the message as not handled, and nothing is logged.
    EXPECT_EQ(HandleThreadLogMessage(0, reinterpret_cast<platform::LPARAM>(&record)), std::nullopt);
    EXPECT_EQ(HandleThreadLogMessage(2, reinterpret_cast<platform::LPARAM>(&record)), std::nullopt);
    EXPECT_TRUE(log.Lines.empty());
    // When handled, the call returns 0 and logs the text at information kind with detail 0.
    EXPECT_EQ(HandleThreadLogMessage(1, reinterpret_cast<platform::LPARAM>(&record)), 0);
    EXPECT_EQ(log.Lines, (std::vector<CapturedLine>{{"x", "", lkInformation, 0}}));
}

TEST(TextBlocks, RoundTripAndEmptyTexts) {
    struct Case {
        std::u16string wide;
        int32_t wideBytes;
    };
    // Two bytes per UTF-16 unit: the seven units of the last text give 14.
    const Case cases[] = {{u"", 0}, {u"a", 2}, {u"Gr\u00fc\u00dfe \u20ac", 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wideBytes);
        int32_t bytes = -1;
        TZLVNTextBlock block = WideTextToBlock(c.wide, &bytes);
        EXPECT_EQ(bytes, c.wideBytes);
        // Empty text gives no block at all, and decoding a null block of 0 bytes gives back the
        // empty text.
        EXPECT_EQ(block == nullptr, c.wide.empty());
        EXPECT_EQ(BlockToWideText(block.get(), bytes), c.wide);

        const std::string narrow = platform::Narrow(c.wide);
        // The narrow form counts one byte per char.
        block = TextToBlock(narrow, &bytes);
        EXPECT_EQ(bytes, static_cast<int32_t>(narrow.size()));
        EXPECT_EQ(block == nullptr, narrow.empty());
        EXPECT_EQ(BlockToText(block.get(), bytes), narrow);
    }
    const char16_t units[] = u"ab";
    // Three bytes hold one whole unit and half of the next; the half unit is dropped.
    EXPECT_EQ(BlockToWideText(units, 3), u"a") << "an odd last byte is not half a character";
    // A negative count and a null block both decode to empty text.
    EXPECT_EQ(BlockToWideText(units, -4), u"");
    EXPECT_EQ(BlockToText(nullptr, 5), "");
}

}  // namespace
