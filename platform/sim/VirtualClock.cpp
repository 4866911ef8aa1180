#include "platform/sim/VirtualClock.h"

namespace platform::sim {

VirtualClock::VirtualClock(DWORD startTick)
    : start_(startTick), mainThread_(std::this_thread::get_id()) {}

DWORD VirtualClock::GetTickCount() { return static_cast<DWORD>(start_ + Now()); }

uint64_t VirtualClock::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::SetNow(uint64_t now) {
    {
        std::lock_guard lock(mutex_);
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
    uint64_t target = Now() + ms;
    if (listener_ && std::this_thread::get_id() == mainThread_) {
        for (;;) {
            std::optional<uint64_t> due = listener_->NextDue();
            if (!due || *due > target) break;
            SetNow(*due);
            listener_->OnTimeReached();
        }
    }
    SetNow(target);
    if (listener_ && std::this_thread::get_id() == mainThread_) listener_->OnTimeReached();
}

}  // namespace platform::sim
