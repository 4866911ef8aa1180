/*
 * Connects SimMessageLoop to a VirtualClock. It is the clock's listener until it is destroyed,
 * reads time from the clock, reports its next timer and pumps messages when the clock reaches that
 * timer.
 */
#include "platform/sim/VirtualMessageLoop.h"

namespace platform::sim {

VirtualMessageLoop::VirtualMessageLoop(VirtualClock& clock) : clock_(clock) {
    clock_.SetListener(this);
}

VirtualMessageLoop::~VirtualMessageLoop() { clock_.SetListener(nullptr); }

uint64_t VirtualMessageLoop::Now() { return clock_.Now(); }

std::optional<uint64_t> VirtualMessageLoop::IdleWaitMs(uint64_t) { return std::nullopt; }

std::optional<uint64_t> VirtualMessageLoop::NextDue() { return NextTimerDue(); }

void VirtualMessageLoop::OnTimeReached() { ProcessMessages(); }

}  // namespace platform::sim
