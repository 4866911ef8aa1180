/*
 * Reads the host's steady clock in milliseconds and truncates it to 32 bits, so the tick count
 * wraps about every 49.7 days.
 */
#include "platform/sim/RealClock.h"

#include <chrono>
#include <thread>

namespace platform::sim {

DWORD RealClock::GetTickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void RealClock::Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform::sim
