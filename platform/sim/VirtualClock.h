#pragma once
// A clock that moves only when a test says so. Ticks start at a chosen value (0xFFFFF000
// puts the 32-bit wrap a few seconds ahead). The time itself is kept in 64 bits.
//
// AdvanceBy on the main thread walks through every timer of the attached loop that falls
// due on the way, in time order, and lets the loop run it at its due time. Sleep on a
// worker blocks until the test has advanced the clock far enough; Sleep on the main
// thread moves the clock itself (nothing else could), without running timers.
// AdvanceBy from inside a timer or window procedure moves the clock on at once (running
// the other timers due on the way, never the one still on the stack) and makes every
// enclosing AdvanceBy end that much later, so time moves by the sum of all requests.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace platform::sim {

// What a virtual clock drives: the virtual message loop.
class VirtualTimeListener {
public:
    virtual ~VirtualTimeListener() = default;
    // The earliest virtual time (ms since the clock's start) at which a timer is due.
    virtual std::optional<uint64_t> NextDue() = 0;
    // Called on the main thread with the clock standing at a timer's due time.
    virtual void OnTimeReached() = 0;
};

class VirtualClock : public Clock {
public:
    explicit VirtualClock(DWORD startTick = 0);

    DWORD GetTickCount() override;
    void Sleep(DWORD ms) override;

    // Milliseconds since the clock started.
    uint64_t Now() const;
    void AdvanceBy(uint64_t ms);

    // Worker threads blocked in Sleep.
    int SleeperCountForTesting() const;

    void SetListener(VirtualTimeListener* listener) { listener_ = listener; }
    // The thread that runs timers; by default the one that built the clock.
    void SetMainThread(std::thread::id id) { mainThread_ = id; }

private:
    void SetNow(uint64_t now);

    const DWORD start_;
    mutable std::mutex mutex_;
    std::condition_variable moved_;
    uint64_t now_ = 0;
    int sleepers_ = 0;
    VirtualTimeListener* listener_ = nullptr;
    std::thread::id mainThread_;
    // The targets of the AdvanceBy calls running on the main thread, outermost first.
    std::vector<uint64_t*> targets_;
};

}  // namespace platform::sim
