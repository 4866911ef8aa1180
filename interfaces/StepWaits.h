#pragma once
// Waits of the session steps: each keeps the user interface responsive and measures the
// time on the platform's tick count, so a step never spins and a wrap of the tick count
// during a wait neither ends it early nor makes it endless. Main thread only.
#include <cstdint>
#include <functional>

#include "platform/Types.h"

// Milliseconds from `start` to `now` as an unsigned 32-bit difference: right across one
// wrap of the tick count.
inline platform::DWORD TicksSince(platform::DWORD start, platform::DWORD now) { return now - start; }

// Polls `done` (first at once, then after each pause of `pollMs` with messages processed)
// until it answers true or more than `limitMs` has passed; true when `done` answered true.
bool WaitUntilDone(uint64_t limitMs, const std::function<bool()>& done, platform::DWORD pollMs = 50);

// Seconds of an option turned into milliseconds without overflowing 32 bits.
uint64_t SecondsToMs(uint32_t seconds);
