#pragma once
// The host's monotonic clock as a 32-bit millisecond tick count (wraps like the phone's).
#include "platform/Clock.h"

namespace platform::sim {

class RealClock : public Clock {
public:
    DWORD GetTickCount() override;
    void Sleep(DWORD ms) override;
};

}  // namespace platform::sim
