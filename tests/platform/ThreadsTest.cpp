/*
 * Exercises the simulated Win32-style thread and event layer that PhoneThreads builds over a
 * shared HandleTable and a Faults switchboard. Tests create events and threads, wait on them
 * singly or in lists, and read exit codes and last-error values through the same object. Waits
 * with timeout 0 only test the current state; waits with INFINITE depend on a worker thread
 * changing it. Objects from outside PhoneThreads take part too: anything added to the handle table
 * as a sim::Waitable can sit in a wait list beside events. Fault injection makes CreateThread fail
 * on demand, and last-error state is kept per thread.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "platform/sim/Faults.h"
#include "platform/sim/HandleTable.h"
#include "platform/sim/PhoneThreads.h"

using namespace platform;
using platform::sim::PhoneThreads;

namespace {

class ThreadsTest : public ::testing::Test {
protected:
    sim::HandleTable handles;
    sim::Faults faults;
    // The handle table and fault set are the fixture's own members, so tests can add their own
    // waitables to handles and arm faults that threads will see.
    PhoneThreads threads{handles, &faults};
};

TEST_F(ThreadsTest, ThreadHandleIsSignalledWithTheExitCode) {
    // The first flag makes the event manual-reset and the second sets its starting state; go
    // starts unsignalled so the worker blocks.
    HANDLE go = threads.CreateEvent(true, false, u"");
    // WAIT_OBJECT_0 is 0, so once go is set the worker's wait returns 0 and 0 + 41 gives the exit
    // code 41 checked below.
    HANDLE t = threads.CreateThread([&] { return threads.WaitForSingleObject(go, INFINITE) + 41; },
                                    0x20000);
    ASSERT_NE(t, 0u);
    DWORD code = 0;
    EXPECT_EQ(threads.WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(threads.GetExitCodeThread(t, &code));
    // While the worker waits, the exit code reads as STILL_ACTIVE and a zero-timeout wait on the
    // thread handle times out.
    EXPECT_EQ(code, PhoneThreads::STILL_ACTIVE);
    threads.SetEvent(go);
    EXPECT_EQ(threads.WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(threads.WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(threads.GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 41u);
    EXPECT_TRUE(threads.CloseHandle(t));
    // A handle closes only once; the second close fails and sets ERROR_INVALID_HANDLE as the last
    // error.
    EXPECT_FALSE(threads.CloseHandle(t));
    EXPECT_EQ(threads.GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(ThreadsTest, AutoResetEventsReleaseOneWaitManualOnesStay) {
    struct Case {
        bool manual;
        DWORD secondWait;
    };
    // Each event starts signalled. The first zero wait succeeds either way; the second shows
    // whether that success cleared it: the auto-reset event times out, the manual one stays
    // signalled.
    for (Case c : {Case{false, WAIT_TIMEOUT}, Case{true, WAIT_OBJECT_0}}) {
        SCOPED_TRACE(c.manual);
        HANDLE e = threads.CreateEvent(c.manual, true, u"");
        EXPECT_EQ(threads.WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        EXPECT_EQ(threads.WaitForSingleObject(e, 0), c.secondWait);
        threads.ResetEvent(e);
        // After ResetEvent both kinds are unsignalled, so even a 1 ms wait times out.
        EXPECT_EQ(threads.WaitForSingleObject(e, 1), WAIT_TIMEOUT);
        threads.CloseHandle(e);
    }
}

TEST_F(ThreadsTest, NamedEventsAreShared) {
    HANDLE a = threads.CreateEvent(false, false, u"TurnOn_WiMAX_Power");
    EXPECT_EQ(threads.GetLastError(), 0u);
    // Creating an existing name gives a new handle to the same event and reports
    // ERROR_ALREADY_EXISTS, so setting b is seen through a.
    HANDLE b = threads.CreateEvent(false, false, u"TurnOn_WiMAX_Power");
    EXPECT_EQ(threads.GetLastError(), PhoneThreads::ERROR_ALREADY_EXISTS);
    ASSERT_NE(a, b);
    threads.SetEvent(b);
    EXPECT_EQ(threads.WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    HANDLE other = threads.CreateEvent(false, true, u"TurnOff_WiMAX_Power");
    // The auto-reset event was consumed by the wait two lines up; creating a differently named,
    // signalled event leaves a untouched.
    EXPECT_EQ(threads.WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(threads.WaitForSingleObject(other, 0), WAIT_OBJECT_0);
}

TEST_F(ThreadsTest, WaitForMultipleObjects) {
    HANDLE a = threads.CreateEvent(true, false, u"");
    HANDLE b = threads.CreateEvent(true, true, u"");
    std::array<HANDLE, 2> both{a, b};
    // Waiting for any returns WAIT_OBJECT_0 plus the index of the signalled handle: b is at index
    // 1.
    EXPECT_EQ(threads.WaitForMultipleObjects(both, false, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(threads.WaitForMultipleObjects(both, true, 0), WAIT_TIMEOUT);
    HANDLE setter = threads.CreateThread([&] { return DWORD(threads.SetEvent(a)); }, 0);
    // Both events are manual-reset, so once the setter thread sets a, a and b stay signalled
    // together and the wait-all succeeds.
    EXPECT_EQ(threads.WaitForMultipleObjects(both, true, INFINITE), WAIT_OBJECT_0);
    threads.WaitForSingleObject(setter, INFINITE);

    std::array<HANDLE, 2> withBad{a, 0xBAD0};
    EXPECT_EQ(threads.WaitForMultipleObjects(withBad, false, 0), WAIT_FAILED);
    EXPECT_EQ(threads.GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // An empty list fails outright instead of timing out.
    EXPECT_EQ(threads.WaitForMultipleObjects({}, false, 0), WAIT_FAILED);
}

// Another service's object (a connection, a queue) can be waited on with events.
TEST_F(ThreadsTest, OtherServicesObjectsAreWaitable) {
    // OnWaitSatisfied clears changed, so a satisfied wait consumes the change the way an
    // auto-reset event does; the zero wait at the end then times out.
    struct Connection : sim::Waitable {
        bool changed = false;
        bool IsSignalled() const override { return changed; }
        void OnWaitSatisfied() override { changed = false; }
    };
    auto conn = std::make_shared<Connection>();
    HANDLE c = handles.Add(conn);
    HANDLE stop = threads.CreateEvent(false, false, u"");
    std::array<HANDLE, 2> list{c, stop};
    HANDLE t = threads.CreateThread(
        [&] {
            // The change is made inside handles.Update; the test relies on it ending the infinite
            // wait on the main thread, which returns index 0 for the connection.
            handles.Update([&] { conn->changed = true; });
            return DWORD(0);
        },
        0);
    EXPECT_EQ(threads.WaitForMultipleObjects(list, false, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(threads.WaitForMultipleObjects(list, false, 0), WAIT_TIMEOUT);
    threads.WaitForSingleObject(t, INFINITE);
}

TEST_F(ThreadsTest, CreationFailureAndLastErrorPerThread) {
    // With the CreateThread fault armed, the next create returns 0 and sets
    // ERROR_NOT_ENOUGH_MEMORY.
    faults.Set("CreateThread", 1);
    EXPECT_EQ(threads.CreateThread([] { return DWORD(0); }, 0), 0u);
    EXPECT_EQ(threads.GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    threads.SetLastError(11010);
    DWORD seenByWorker = 1;
    // The worker reads its own last error, which starts at 0; the 11010 set on the main thread
    // must neither leak into it nor be overwritten by it.
    HANDLE t = threads.CreateThread([&] { return seenByWorker = threads.GetLastError(); }, 0);
    ASSERT_NE(t, 0u);
    threads.WaitForSingleObject(t, INFINITE);
    EXPECT_EQ(seenByWorker, 0u);
    EXPECT_EQ(threads.GetLastError(), 11010u);
}

}  // namespace
