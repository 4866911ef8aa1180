#include "kit/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <atomic>
#include <thread>

#include "KitTestSupport.h"
#include "kit/Form.h"

namespace {

// A phone of its own per test, so that runs never meet each other's listeners.
std::string FreshPhone() { return "/tmp/phone-" + QUuid::createUuid().toString().toStdString(); }

// Runs the second start on a worker (its waits block) while the GUI thread pumps.
bool StartAgain(kit::SingleInstance& second) {
    std::atomic<int> result{-1};
    std::thread start([&] { result = second.ActivateRunning(2000) ? 1 : 0; });
    kittest::PumpUntil([&] { return result.load() >= 0; });
    start.join();
    return result == 1;
}

TEST(SingleInstance, SecondStartBringsTheRunningWindowToFront) {
    const std::string phone = FreshPhone();
    kit::Form main("MainForm", u"Zelvanet");
    kit::Form other("OtherForm", u"Other");
    main.Show();
    other.BringToFront();
    kit::SingleInstance first(u"Form", u"Zelvanet", phone);
    ASSERT_TRUE(first.Serve());

    kit::SingleInstance second(u"Form", u"Zelvanet", phone);
    EXPECT_EQ(second.ServerName(), first.ServerName());
    EXPECT_TRUE(StartAgain(second));
    EXPECT_TRUE(kittest::PumpUntil([&] { return first.ActivationsForTesting() == 1; }));
    EXPECT_EQ(kit::GetForegroundWindow(), main.Handle());
}

TEST(SingleInstance, NothingRunningOrAnotherPhone) {
    const std::string phone = FreshPhone();
    kit::SingleInstance alone(u"Form", u"Zelvanet", phone);
    EXPECT_FALSE(alone.ActivateRunning(200));

    kit::SingleInstance running(u"Form", u"Zelvanet", phone);
    ASSERT_TRUE(running.Serve());
    kit::SingleInstance elsewhere(u"Form", u"Zelvanet", FreshPhone());
    EXPECT_NE(elsewhere.ServerName(), running.ServerName());
    EXPECT_FALSE(StartAgain(elsewhere));
    // A second listener for the same name is refused while the first lives.
    kit::SingleInstance twin(u"Form", u"Zelvanet", phone);
    EXPECT_FALSE(twin.Serve());
}

TEST(SingleInstance, SocketLeftByACrashedRunIsTakenOver) {
    const std::string phone = FreshPhone();
    kit::SingleInstance probe(u"Form", u"Zelvanet", phone);
    const QString path = QString::fromStdString(probe.ServerName());
    {
        QFile stale(path);  // what a killed process leaves behind
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    kit::SingleInstance restarted(u"Form", u"Zelvanet", phone);
    EXPECT_TRUE(restarted.Serve());
}

TEST(SingleInstance, OnlyTheFixedRequestIsAnswered) {
    const std::string phone = FreshPhone();
    kit::SingleInstance first(u"Form", u"Zelvanet", phone);
    ASSERT_TRUE(first.Serve());
    std::atomic<bool> done{false};
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(first.ServerName()));
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write("rm -rf /\n");
        socket.waitForBytesWritten(2000);
        socket.waitForDisconnected(2000);
        done = true;
    });
    kittest::PumpUntil([&] { return done.load(); });
    peer.join();
    EXPECT_EQ(first.ActivationsForTesting(), 0);
}

}  // namespace
