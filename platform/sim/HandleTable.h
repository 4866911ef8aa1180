#pragma once
// Waitable kernel objects behind HANDLE numbers, shared by every simulated service
// that hands out handles (threads, events, a held connection, a message queue), so that
// one WaitForMultipleObjects can wait on any mix of them.
//
// State that decides whether an object is signalled changes only inside Update(), which
// holds the table's lock and wakes the waiters afterwards.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "platform/Types.h"

namespace platform::sim {

class Waitable {
public:
    virtual ~Waitable() = default;
    // Both are called with the table's lock held.
    virtual bool IsSignalled() const = 0;
    // A wait was satisfied by this object: an auto-reset object resets itself here.
    virtual void OnWaitSatisfied() {}
};

class HandleTable {
public:
    HandleTable();

    HANDLE Add(std::shared_ptr<Waitable> object);
    std::shared_ptr<Waitable> Get(HANDLE handle) const;
    template <class T>
    std::shared_ptr<T> GetAs(HANDLE handle) const {
        return std::dynamic_pointer_cast<T>(Get(handle));
    }
    bool Close(HANDLE handle);
    size_t CountForTesting() const;

    // Runs `change` under the lock, then wakes every waiter. Objects may outlive the
    // table (a running thread), so the lock lives as long as any of them refers to it.
    void Update(const std::function<void()>& change);

    // WAIT_OBJECT_0 + index, WAIT_TIMEOUT, or WAIT_FAILED for an unknown handle or an
    // empty or oversized list (more than 64). Time-outs are real time.
    DWORD Wait(std::span<const HANDLE> handles, bool waitAll, DWORD ms);

    struct Core {
        std::mutex mutex;
        std::condition_variable changed;
        std::map<HANDLE, std::shared_ptr<Waitable>> objects;
        HANDLE next = 0x100;
    };
    const std::shared_ptr<Core>& SharedCore() const { return core_; }

private:
    std::shared_ptr<Core> core_;
};

}  // namespace platform::sim
