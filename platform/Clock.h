#pragma once
// The phone's millisecond tick count. It is 32 bits wide and wraps after ~49.7 days;
// callers compare ticks only through differences.
#include "platform/Types.h"

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual DWORD GetTickCount() = 0;
    // Blocks the calling thread for `ms` of this clock's time. On a virtual clock the
    // sleeper wakes when the test has advanced the clock far enough.
    virtual void Sleep(DWORD ms) = 0;
};

}  // namespace platform
