// The worker on the simulated phone: the line comes up, drops, comes back or stays down,
// refusals are asked again at a bounded pace, and every way of stopping ends the worker
// and releases the line.
#include <gtest/gtest.h>

#include "tests/connmgr/ConnMgrFixture.h"

namespace {

using platform::sim::net::CellNetwork;

class ConnMgrWorkerTest : public ::testing::Test, public ConnMgrFixture {
  protected:
    ConnMgrWorkerTest() { CreateObject(); }
    static void SetAutoReconnect(bool on) { Options()->GetOption(OptAutoReconnect)->SetBool(on); }
};

TEST_F(ConnMgrWorkerTest, ConnectBringsTheLineUpWithTheRequestTheManagerExpects) {
    ConnectAndWait();
    EXPECT_TRUE(DataUp());
    EXPECT_TRUE(cm->HasWorker());
    EXPECT_EQ(cm->GetRawStatus(), platform::CONNMGR_STATUS_CONNECTED);

    const platform::CONNMGR_CONNECTIONINFO info = watched->LastInfo();
    EXPECT_EQ(info.cbSize, 64u);
    EXPECT_EQ(info.dwParams, platform::CONNMGR_PARAM_GUIDDESTNET);
    EXPECT_EQ(info.dwFlags, platform::CONNMGR_FLAG_SUSPEND_AWARE);
    EXPECT_EQ(info.dwPriority, platform::CONNMGR_PRIORITY_USERINTERACTIVE);
    EXPECT_EQ(info.bExclusive, 0u);
    EXPECT_EQ(info.guidDestNet.Data1, 0xADB0B001u);
    EXPECT_EQ(info.hWnd, window);
    EXPECT_EQ(info.uMsg, 44440u);
    EXPECT_EQ(info.lParam, 44440u);

    // The window's status messages became reports of the chosen connection.
    ASSERT_FALSE(Reports.empty());
    EXPECT_EQ(Reports.back().Name, "Internet");
    EXPECT_EQ(Reports.back().State, CellularState::Connected);
    EXPECT_TRUE(Logged("Connecting to: Internet - Success"));

    cm->Disconnect();
    EXPECT_FALSE(cm->HasWorker());
    EXPECT_TRUE(WaitUntil([&] { return RunningThreads() == 0; }));
    EXPECT_FALSE(DataUp());
    EXPECT_EQ(cm->GetState(), CellularState::Disconnected);
    EXPECT_EQ(PhoneConnMgr().HeldCountForTesting(), 0u);
}

TEST_F(ConnMgrWorkerTest, RoamingIsReportedAndDoesNotKeepTheLineDown) {
    Network().SetRoaming(true);
    ConnectAndWait();
    EXPECT_TRUE(DataUp());
    EXPECT_TRUE(Network().Cellular().roaming);
    EXPECT_NE(RegReadDWord(kPhoneStatusPath, 0) & 0x200u, 0u)
        << "the roaming bit the interface list reads stays set";
}

TEST_F(ConnMgrWorkerTest, DropIsFollowedByAReconnectOrByDisconnected) {
    for (bool autoReconnect : {true, false}) {
        SCOPED_TRACE(autoReconnect ? "AutoReconnect on" : "AutoReconnect off");
        SetAutoReconnect(autoReconnect);
        Cell(CellNetwork::Up);
        ConnectAndWait();
        const int before = watched->Establishes();
        const size_t reportsBefore = Reports.size();

        Cell(CellNetwork::Down);  // zlvn-device cell drop
        if (autoReconnect) {
            // Asked again at once after a good connection (no retry pause)...
            ASSERT_TRUE(WaitForEstablishes(before + 1));
        } else {
            ASSERT_TRUE(WaitForState(CellularState::Disconnected));
        }
        phone.Pump();
        bool dropShown = false;
        for (size_t i = reportsBefore; i < Reports.size(); ++i)
            dropShown = dropShown || Reports[i].State == CellularState::Disconnected;
        EXPECT_TRUE(dropShown);
        EXPECT_FALSE(DataUp());

        if (autoReconnect) {
            // ...and it comes up with the network.
            Cell(CellNetwork::Up);
            phone.AdvanceBy(Network().CellularConfig().connectDelayMs);
            ASSERT_TRUE(WaitForState(CellularState::Connected));
            EXPECT_TRUE(DataUp());
            cm->Disconnect();
        } else {
            ASSERT_TRUE(WaitForWorkerEnd());
            EXPECT_EQ(watched->Establishes(), before);
            EXPECT_EQ(cm->GetState(), CellularState::Disconnected);
        }
        EXPECT_EQ(PhoneConnMgr().HeldCountForTesting(), 0u);
    }
}

TEST_F(ConnMgrWorkerTest, RefusalGivesTheFailureStatusAndABoundedRetryPace) {
    Cell(CellNetwork::Refuse);  // zlvn-device cell refuse
    ASSERT_TRUE(cm->Connect()) << "the worker starts; it is the request that is refused";
    ASSERT_TRUE(WaitForEstablishes(1));
    ASSERT_TRUE(WaitForRetryPause());
    EXPECT_EQ(cm->GetState(), CellularState::Disconnected);
    EXPECT_EQ(cm->GetRawStatus(), platform::CONNMGR_STATUS_CONNECTIONFAILED);

    // A minute of refusals, one watch period at a time, each time letting a worker that
    // was let go make its request: one request per pause, not a storm.
    std::vector<int> requestedAt;
    for (int second = 1; second <= 60; ++second) {
        const int before = watched->Establishes();
        phone.AdvanceBy(TZLVNConnMgr::kWatchPeriodMs);
        // Let go: either not yet back in its pause, or already asked again.
        if (!cm->RetryPendingForTesting() || watched->Establishes() > before) {
            ASSERT_TRUE(WaitForEstablishes(before + 1));
            ASSERT_TRUE(WaitForRetryPause());
            requestedAt.push_back(second);
        }
    }
    EXPECT_EQ(requestedAt, (std::vector<int>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(watched->Establishes(), 7);

    // The failure is shown once, and each failed round is in the log.
    int failures = 0;
    for (const StatusReport& report : Reports)
        if (report.State == CellularState::Disconnected) ++failures;
    EXPECT_EQ(failures, 1);
    EXPECT_GE(CountLogged("not established"), 5);

    // A stop ends the pause at once.
    cm->Disconnect();
    EXPECT_FALSE(cm->HasWorker());
    EXPECT_TRUE(WaitUntil([&] { return RunningThreads() == 0; }));
}

TEST_F(ConnMgrWorkerTest, NoCoverageRoundsArePacedLikeRefusals) {
    Cell(CellNetwork::Down);  // requests are taken, then fail after the connect delay
    ASSERT_TRUE(cm->Connect());
    ASSERT_TRUE(WaitForEstablishes(1));
    phone.AdvanceBy(Network().CellularConfig().connectDelayMs);
    ASSERT_TRUE(WaitForRetryPause()) << "a round that never got connected waits";
    EXPECT_EQ(watched->Establishes(), 1);
    EXPECT_EQ(watched->Releases(), 1);
    phone.Pump();
    EXPECT_EQ(Reports.back().State, CellularState::Disconnected);

    Cell(CellNetwork::Up);
    phone.AdvanceBy(cm->RetryPauseMs + TZLVNConnMgr::kWatchPeriodMs);
    ASSERT_TRUE(WaitForEstablishes(2));
    phone.AdvanceBy(Network().CellularConfig().connectDelayMs);
    ASSERT_TRUE(WaitForState(CellularState::Connected));
    EXPECT_TRUE(DataUp());
}

TEST_F(ConnMgrWorkerTest, DisconnectWhileConnectingReleasesTheRequest) {
    ASSERT_TRUE(cm->Connect());
    ASSERT_TRUE(WaitForEstablishes(1));
    cm->Disconnect();
    EXPECT_FALSE(cm->HasWorker());
    EXPECT_TRUE(WaitUntil([&] { return RunningThreads() == 0; }));
    EXPECT_EQ(PhoneConnMgr().HeldCountForTesting(), 0u);
    EXPECT_EQ(cm->GetState(), CellularState::Disconnected);

    phone.AdvanceBy(30000);
    EXPECT_FALSE(DataUp()) << "the line never comes up after the stop";
    EXPECT_EQ(watched->Establishes(), 1);
}

TEST_F(ConnMgrWorkerTest, AWorkerSlowToEndIsKeptUntilItHasEnded) {
    cm->StopWaitMs = 20;
    watched->HoldEstablish(true);  // the request is slow to come back
    ASSERT_TRUE(cm->Connect());
    ASSERT_TRUE(WaitUntil([&] { return watched->WaitingInCall(); }));

    cm->Disconnect();
    EXPECT_TRUE(Logged("did not end within 20 ms"));
    EXPECT_TRUE(cm->HasWorker()) << "a running worker is not forgotten";

    // No second worker while the first one runs.
    EXPECT_FALSE(cm->Connect());
    EXPECT_EQ(RunningThreads(), 1);

    // When the request comes back, the stop given meanwhile still counts.
    watched->HoldEstablish(false);
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(watched->Establishes(), 1);
    EXPECT_EQ(watched->Releases(), 1);
    EXPECT_EQ(PhoneConnMgr().HeldCountForTesting(), 0u);
    phone.AdvanceBy(30000);
    EXPECT_FALSE(DataUp());
    EXPECT_EQ(watched->Establishes(), 1) << "the stop was not lost";

    // Afterwards a new session starts normally.
    ConnectAndWait();
    EXPECT_TRUE(DataUp());
}

TEST_F(ConnMgrWorkerTest, SecondConnectReplacesTheFirstWorker) {
    ConnectAndWait();
    ConnectAndWait();
    EXPECT_TRUE(WaitUntil([&] { return RunningThreads() == 1; }));
    EXPECT_EQ(watched->Releases(), 1);
    EXPECT_EQ(PhoneConnMgr().HeldCountForTesting(), 1u);
}

TEST_F(ConnMgrWorkerTest, DestroyWhileConnectedEndsTheWorkerAndTheLine) {
    ConnectAndWait();
    watched->HoldRelease(true);
    std::thread opener([&] {
        // Opens only once the destructor's stop has reached the worker's release call.
        WaitUntil([&] { return watched->WaitingInCall(); });
        watched->HoldRelease(false);
    });
    cm.reset();
    opener.join();
    EXPECT_EQ(watched->Releases(), 1) << "the object went only after its worker released";
    EXPECT_TRUE(WaitUntil([&] { return RunningThreads() == 0; }));
    EXPECT_FALSE(DataUp());
    EXPECT_EQ(PhoneConnMgr().HeldCountForTesting(), 0u);

    const size_t posted = Posted.size();
    phone.AdvanceBy(30000);
    EXPECT_EQ(Posted.size(), posted) << "nothing reaches the window afterwards";
}

TEST_F(ConnMgrWorkerTest, WorkerCreationFailureStartsNothing) {
    phone.Faults().Set("CreateThread", 1);
    EXPECT_FALSE(cm->Connect());
    EXPECT_FALSE(cm->HasWorker());
    EXPECT_TRUE(Logged(" - Fail"));
    ConnectAndWait();
}

}  // namespace
