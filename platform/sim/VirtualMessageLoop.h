#pragma once
// The deterministic loop of tests: time is the VirtualClock's, so timers fire only when
// the test advances the clock (VirtualClock::AdvanceBy) or pumps after moving it.
// ProcessMessages handles queued posts and the sends of blocked worker threads.
#include "platform/sim/SimMessageLoop.h"
#include "platform/sim/VirtualClock.h"

namespace platform::sim {

class VirtualMessageLoop : public SimMessageLoop, private VirtualTimeListener {
public:
    explicit VirtualMessageLoop(VirtualClock& clock);
    ~VirtualMessageLoop() override;

protected:
    uint64_t Now() override;
    std::optional<uint64_t> IdleWaitMs(uint64_t nextDue) override;

private:
    std::optional<uint64_t> NextDue() override;
    void OnTimeReached() override;

    VirtualClock& clock_;
};

}  // namespace platform::sim
