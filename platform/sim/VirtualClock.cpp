/*
 * Keeps virtual milliseconds in now_ under mutex_. They only ever move forward through SetNow,
 * which wakes workers waiting in Sleep. On the main thread with a listener, AdvanceBy steps
 * through each due timer before reaching its target. targets_ lets a nested advance push every
 * outer target later.
 */
#include "platform/sim/VirtualClock.h"

namespace platform::sim {

VirtualClock::VirtualClock(DWORD startTick)
    : start_(startTick), mainThread_(std::this_thread::get_id()) {}

// DWORD arithmetic wraps: a start of 0xFFFFF000 plus 4096 ms gives tick 0.
DWORD VirtualClock::GetTickCount() { return static_cast<DWORD>(start_ + Now()); }

uint64_t VirtualClock::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::SetNow(uint64_t now) {
    {
        std::lock_guard lock(mutex_);
        // Ignoring a time that is not later keeps the clock monotonic and avoids needless wakeups.
        if (now <= now_) return;
        now_ = now;
    }
    moved_.notify_all();
}

void VirtualClock::Sleep(DWORD ms) {
    if (std::this_thread::get_id() == mainThread_) {
        SetNow(Now() + ms);
        return;
    }
    std::unique_lock lock(mutex_);
    uint64_t until = now_ + ms;
    ++sleepers_;
    moved_.wait(lock, [&] { return now_ >= until; });
    --sleepers_;
}

int VirtualClock::SleeperCountForTesting() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

void VirtualClock::AdvanceBy(uint64_t ms) {
    if (!listener_ || std::this_thread::get_id() != mainThread_) {
        SetNow(Now() + ms);
        return;
    }
    uint64_t target = Now() + ms;
    // Nested call: an outer target of 100 with an inner AdvanceBy(30) becomes 130.
    for (uint64_t* outer : targets_) *outer += ms;
    targets_.push_back(&target);
    struct Pop {
        std::vector<uint64_t*>& targets;
        ~Pop() { targets.pop_back(); }
    } pop{targets_};
    for (;;) {
        std::optional<uint64_t> due = listener_->NextDue();
        if (!due || *due > target) break;
        SetNow(*due);
        listener_->OnTimeReached();
    }
    SetNow(target);
    listener_->OnTimeReached();
}

}  // namespace platform::sim
