/*
 * Puts the message loop on real time: Now is milliseconds on the host's steady clock, and the idle
 * wait is the time left until the next due item.
 */
#include "platform/sim/RealMessageLoop.h"

#include <chrono>

namespace platform::sim {

uint64_t RealMessageLoop::Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<uint64_t> RealMessageLoop::IdleWaitMs(uint64_t nextDue) {
    uint64_t now = Now();
    // An overdue item waits 0; with nextDue at 1500 and now at 1200, the wait is 300.
    return nextDue > now ? nextDue - now : 0;
}

}  // namespace platform::sim
