#pragma once
// The message loop on the host's monotonic clock.
#include "platform/sim/SimMessageLoop.h"

namespace platform::sim {

class RealMessageLoop : public SimMessageLoop {
protected:
    uint64_t Now() override;
    std::optional<uint64_t> IdleWaitMs(uint64_t nextDue) override;
};

}  // namespace platform::sim
