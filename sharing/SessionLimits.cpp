/*
 * Adds up the session's source traffic from successive 32-bit counter readings, tracks the last
 * client activity, and decides in Cycle whether the cap warning, the cap stop or the idle stop is
 * due. Start resets everything and must come first. After a stop, later cycles keep counting but
 * answer None.
 */
#include "sharing/SessionLimits.h"

namespace {

constexpr uint32_t kWrapWindow = 0x80000000u;

// Base 0xFFFFFF00 and now 0x100 went back by nearly the whole range, so the counter wrapped and
// moved 0x200. Base 5000 and now 100 went back by 4900, so the counter restarted and 100 moved.
uint64_t Moved(uint32_t now, uint32_t base) {
    if (now >= base || base - now > kWrapWindow) return static_cast<uint32_t>(now - base);
    return now;  // started again from 0
}

}  // namespace

void TSessionLimits::Start(uint32_t now, uint32_t capMegabytes, uint32_t idleMinutes) {
    *this = TSessionLimits();
    capBytes_ = uint64_t(capMegabytes) * 1048576u;
    idleMinutes_ = idleMinutes;
    activeSince_ = now;
}

TSessionStop TSessionLimits::Cycle(uint32_t now, const TSessionSample& sample) {
    if (sample.HaveSource) {
        if (haveBase_) total_ += Moved(sample.SourceIn, baseIn_) + Moved(sample.SourceOut, baseOut_);
        baseIn_ = sample.SourceIn;
        baseOut_ = sample.SourceOut;
        haveBase_ = true;
    }
    // A client that joined, or traffic of the clients there, restarts the idle count.
    const bool joined = sample.Clients > lastClients_;
    const bool moving = sample.Clients > 0 && sample.ClientBytes != lastClientBytes_;
    if (joined || moving) activeSince_ = now;
    lastClients_ = sample.Clients;
    lastClientBytes_ = sample.ClientBytes;

    if (stopped_) return TSessionStop::None;
    if (capBytes_ != 0 && total_ >= capBytes_) {
        stopped_ = true;
        return TSessionStop::DataCap;
    }
    // Unsigned difference: a tick count that wrapped still ages the idle time.
    if (idleMinutes_ != 0 && now - activeSince_ >= uint64_t(idleMinutes_) * 60000u) {
        stopped_ = true;
        return TSessionStop::Idle;
    }
    // Integer form of 90 %: a 100 MB cap warns at 94371840 bytes. Both stops are checked first, so
    // a total that jumps straight past the cap never warns.
    if (capBytes_ != 0 && !warned_ && total_ * 10 >= capBytes_ * 9) {
        warned_ = true;
        return TSessionStop::DataCapWarning;
    }
    return TSessionStop::None;
}
