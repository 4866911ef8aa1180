/*
 * Implements threads and events as Waitable objects in a shared HandleTable, so the table's Wait
 * serves WaitForSingleObject and WaitForMultipleObjects for both. Every change to an event's state
 * goes through HandleTable::Update. A finished thread sets its result under the same table lock
 * before waking the waiters. Named events are shared through a map of weak pointers, and a failing
 * call records its error in a last-error value kept per thread.
 */
#include "platform/sim/PhoneThreads.h"

#include <atomic>
#include <thread>

#include "platform/sim/Faults.h"
#include "platform/sim/HandleTable.h"

namespace platform::sim {
namespace {
// Kept per host thread, so one thread's error never overwrites another's.
thread_local DWORD tLastError = 0;
}

class PhoneThreads::Event : public Waitable {
public:
    Event(bool manual, bool state) : manual_(manual), signalled_(state) {}
    bool IsSignalled() const override { return signalled_; }
    // Runs under the table lock when a wait takes this object; an auto-reset event turns itself
    // off, so one SetEvent lets only one wait pass.
    void OnWaitSatisfied() override {
        if (!manual_) signalled_ = false;
    }
    void Set(bool on) { signalled_ = on; }

private:
    const bool manual_;
    bool signalled_;
};

class PhoneThreads::Thread : public Waitable {
public:
    bool IsSignalled() const override { return done; }
    bool done = false;
    // Holds STILL_ACTIVE until the body returns.
    DWORD exitCode = STILL_ACTIVE;
};

PhoneThreads::PhoneThreads(HandleTable& handles, Faults* faults)
    : handles_(handles), faults_(faults), running_(std::make_shared<std::atomic<int>>(0)) {}

// The stack size is ignored.
HANDLE PhoneThreads::CreateThread(ThreadProc body, DWORD) {
    if ((faults_ && faults_->ShouldFail("CreateThread")) || !body) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto thread = std::make_shared<Thread>();
    HANDLE h = handles_.Add(thread);
    // Counted before the thread starts, so the count includes a thread that finishes at once.
    ++*running_;
    // The thread keeps what it signals alive: closing its handle, or dropping the phone,
    // does not stop it (as on the phone).
    auto core = handles_.SharedCore();
    auto running = running_;
    try {
        std::thread([thread, core, running, body = std::move(body)] {
            DWORD code = body();
            {
                // done and exitCode are written under the table's lock, the same lock under which
                // waiters call IsSignalled.
                std::lock_guard lock(core->mutex);
                thread->exitCode = code;
                thread->done = true;
            }
            // Waiters are woken only after the lock is released. The running count drops last, so
            // a waiter can see the thread signalled while RunningCountForTesting still counts it.
            core->changed.notify_all();
            --*running;
        }).detach();
    } catch (const std::system_error&) {
        --*running_;
        handles_.Close(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return h;
}

int PhoneThreads::RunningCountForTesting() const { return running_->load(); }

bool PhoneThreads::GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    auto thread = handles_.GetAs<Thread>(handle);
    if (!thread || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Read under the table lock because the thread writes it under that lock.
    handles_.Update([&] { *exitCode = thread->exitCode; });
    return true;
}

HANDLE PhoneThreads::CreateEvent(bool manualReset, bool initialState, std::u16string_view name) {
    if (faults_ && faults_->ShouldFail("CreateEvent")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::shared_ptr<Event> event;
    if (!name.empty()) {
        std::lock_guard lock(namedMutex_);
        std::u16string key(name);
        // The map holds weak pointers: once every handle to a named event is closed, the entry
        // expires and the same name creates a fresh event.
        event = named_[key].lock();
        if (event) {
            // An existing event keeps its reset mode and state, the arguments are ignored, and the
            // caller gets a new handle to the same event.
            SetLastError(ERROR_ALREADY_EXISTS);
            return handles_.Add(event);
        }
        event = std::make_shared<Event>(manualReset, initialState);
        named_[key] = event;
    } else {
        event = std::make_shared<Event>(manualReset, initialState);
    }
    SetLastError(0);
    return handles_.Add(event);
}

bool PhoneThreads::SetEvent(HANDLE handle) {
    auto event = handles_.GetAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    handles_.Update([&] { event->Set(true); });
    return true;
}

bool PhoneThreads::ResetEvent(HANDLE handle) {
    auto event = handles_.GetAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    handles_.Update([&] { event->Set(false); });
    return true;
}

DWORD PhoneThreads::WaitForSingleObject(HANDLE handle, DWORD ms) {
    // A single handle is waited on with waitAll false.
    return WaitForMultipleObjects(std::span<const HANDLE>(&handle, 1), false, ms);
}

DWORD PhoneThreads::WaitForMultipleObjects(std::span<const HANDLE> handles, bool waitAll,
                                           DWORD ms) {
    DWORD r = handles_.Wait(handles, waitAll, ms);
    // Only WAIT_FAILED sets the error; a time-out leaves the last error as it was.
    if (r == WAIT_FAILED) SetLastError(ERROR_INVALID_HANDLE);
    return r;
}

bool PhoneThreads::CloseHandle(HANDLE handle) {
    if (handles_.Close(handle)) return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

DWORD PhoneThreads::GetLastError() { return tLastError; }
void PhoneThreads::SetLastError(DWORD error) { tLastError = error; }

}  // namespace platform::sim
