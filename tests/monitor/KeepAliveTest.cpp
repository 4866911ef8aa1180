/*
 * Runs the keep-alive object on the virtual clock with the cellular line up. Options set through
 * Configure are read by StartKeepAlive, which starts a timer. Each firing starts one worker whose
 * round fetches from a local server, and whose lines reach the fixture's log under the source
 * KeepAlive. StopKeepAlive, or StartKeepAlive with the option off, ends the timer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "MonitorPhone.h"
#include "monitor/KeepAlive.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"

namespace {

// The keep-alive object on the virtual clock: its timer starts real workers that fetch
// from a local server and log through the main window.
class KeepAliveTest : public MonitorPhone {
  protected:
    KeepAliveTest() {
        phone.Phone().Net().Network().SetLineConnected("Cellular Line", true);
        keepAlive = std::make_unique<TZLVNKeepAlive>();
    }
    // Resetting in the body ends the object while `server` still lives, and waiting lets any
    // worker it started finish its fetch before the server member is destroyed.
    ~KeepAliveTest() override {
        keepAlive.reset();
        WaitForWorkers();
    }

    void Configure(bool on, uint32_t seconds, const std::string& targets, const std::string& mode) {
        Options()->GetOption(OptKeepAlive)->SetBool(on);
        Options()->GetOption(OptKeepAliveInterval)->SetDWord(seconds);
        Options()->GetOption(OptKeepAliveTarget)->SetString(targets);
        Options()->GetOption(OptKeepAliveMode)->SetString(mode);
    }

    // One body of 1234 bytes serves every test, so that count appears in the success lines.
    LocalHttpServer server{std::string(1234, 'b')};
    std::unique_ptr<TZLVNKeepAlive> keepAlive;
};

TEST_F(KeepAliveTest, EachIntervalStartsOneWorkerWhoseLinesReachTheLog) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort()) + "/";
    Configure(true, 30, refused + "|" + server.Url(), "http");
    keepAlive->StartKeepAlive();
    ASSERT_NE(keepAlive->KeepAliveTimer, 0u);

    // One ms short of the 30 s interval starts nothing.
    phone.AdvanceBy(29999);
    EXPECT_EQ(WorkerCount(), 0u);
    phone.AdvanceBy(1);
    EXPECT_EQ(WorkerCount(), 1u) << "the worker's handle goes to the thread-handle list";
    WaitForWorkers();
    // The refused first target makes the round go on to the server; each line carries the source
    // KeepAlive with kind and detail 0.
    EXPECT_EQ(Lines, (std::vector<LoggedLine>{
                         {"Http :: " + refused + " :: fail", "KeepAlive", 0, 0},
                         {"Http :: " + server.Url() + " :: 1234 bytes", "KeepAlive", 0, 0},
                     }));

    phone.AdvanceBy(30000);
    WaitForWorkers();
    EXPECT_EQ(server.RequestLines().size(), 2u) << "a second round at the second interval";

    keepAlive->StopKeepAlive();
    EXPECT_EQ(keepAlive->KeepAliveTimer, 0u);
    phone.AdvanceBy(120000);
    EXPECT_EQ(server.RequestLines().size(), 2u) << "no round after the stop";
}

TEST_F(KeepAliveTest, IntervalsTheTimerCannotRunAreClamped) {
    struct Case {
        uint32_t seconds;
        uint32_t usedSeconds;
    } const cases[] = {{0, 5}, {4294968, 4294967}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Configure(true, c.seconds, server.Url(), "http");
        // Cleared each pass so only this start's warning is compared.
        Lines.clear();
        keepAlive->StartKeepAlive();
        EXPECT_EQ(Lines, (std::vector<LoggedLine>{
                             {"Keep-alive interval of " + std::to_string(c.seconds) +
                                  " s is out of range; using " + std::to_string(c.usedSeconds) + " s",
                              "KeepAlive", 0, 0},
                         }));
        // Unclamped, 0 s fires on every pass of the loop and 4294968 s wraps to 704 ms.
        phone.AdvanceBy(4999);
        EXPECT_EQ(WorkerCount(), 0u) << "no round within the first five seconds";
        keepAlive->StopKeepAlive();
    }
    Configure(true, 0, server.Url(), "http");
    keepAlive->StartKeepAlive();
    // At the clamped 5000 ms the timer fires at 5000, 10000 and 15000, giving three requests.
    phone.AdvanceBy(5000 * 3);
    WaitForWorkers();
    EXPECT_EQ(server.RequestLines().size(), 3u) << "one round per clamped interval";
}

TEST_F(KeepAliveTest, OffOnlyStopsARunningTimer) {
    Configure(true, 60, server.Url(), "http");
    keepAlive->StartKeepAlive();
    ASSERT_NE(keepAlive->KeepAliveTimer, 0u);
    Options()->GetOption(OptKeepAlive)->SetBool(false);
    // Starting again with the option off stops the running timer instead of leaving it.
    keepAlive->StartKeepAlive();
    EXPECT_EQ(keepAlive->KeepAliveTimer, 0u);
    phone.AdvanceBy(180000);
    EXPECT_EQ(WorkerCount(), 0u);
    EXPECT_TRUE(server.RequestLines().empty());
}

TEST_F(KeepAliveTest, AWorkerOutlivingTheObjectStillLogsUnderItsName) {
    Configure(true, 5, server.Url(), "http");
    keepAlive->StartKeepAlive();
    phone.AdvanceBy(5000);
    ASSERT_EQ(WorkerCount(), 1u);
    keepAlive.reset();  // shut-down does not wait for workers
    WaitForWorkers();
    EXPECT_EQ(Lines, (std::vector<LoggedLine>{
                         {"Http :: " + server.Url() + " :: 1234 bytes", "KeepAlive", 0, 0},
                     }));
}

TEST_F(KeepAliveTest, AWorkerFinishingAfterTheMainWindowWentPostsNothing) {
    Configure(true, 5, server.Url(), "http");
    keepAlive->StartKeepAlive();
    // With no main window to post to, the worker drops its lines and ends without the test pumping
    // messages.
    SetMainWindowHandle(0);  // as shut-down does before it destroys the window
    phone.AdvanceBy(5000);
    ASSERT_EQ(WorkerCount(), 1u);
    const platform::HANDLE worker = ThreadHandles()->Handles[0];
    EXPECT_EQ(Threads().WaitForSingleObject(worker, 30000), platform::WAIT_OBJECT_0)
        << "the worker ends without the main thread pumping";
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(server.RequestLines().size(), 1u);
}

}  // namespace
