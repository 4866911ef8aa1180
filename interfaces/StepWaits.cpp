#include "interfaces/StepWaits.h"

#include <algorithm>

#include "drivers/ProvisioningXml.h"
#include "platform/Platform.h"

bool WaitUntilDone(uint64_t limitMs, const std::function<bool()>& done, platform::DWORD pollMs) {
    // A 32-bit tick difference cannot tell more than about 49 days apart.
    limitMs = std::min<uint64_t>(limitMs, 0x7FFFFFFFu);
    const platform::DWORD start = platform::GetTickCount();
    for (;;) {
        if (done()) return true;
        const uint64_t passed = TicksSince(start, platform::GetTickCount());
        if (passed > limitMs) return false;
        // Never beyond the limit by more than one tick: the last pause is cut short.
        const uint64_t left = limitMs + 1 - passed;
        DelayWithMessages(static_cast<platform::DWORD>(std::min<uint64_t>(pollMs, left)));
    }
}

uint64_t SecondsToMs(uint32_t seconds) { return static_cast<uint64_t>(seconds) * 1000u; }
