#pragma once
// The two stops a session makes by itself, beside the battery stop: the data cap (the
// session's total through the source, in and out) and idle auto-off (no client on the
// shared network, or none of them moving traffic, for a whole period). Each answer comes
// once per session: the 90 % warning, then the stop.
//
// The source's counters are the IP helper's 32-bit ones. A counter that went back by
// less than half its range wrapped and counts on; one that went back further started
// again from 0 (the adapter came back), and what it shows now is what passed since.
//
// Fed by the statistics cycle on the GUI thread; the times are platform tick counts.
#include <cstdint>

enum class TSessionStop : uint8_t { None, DataCapWarning, DataCap, Idle };

struct TSessionSample {
    bool HaveSource = false;  // the cycle had the source's counters
    uint32_t SourceIn = 0;
    uint32_t SourceOut = 0;
    uint32_t Clients = 0;          // clients with an address, not blocked
    uint64_t ClientBytes = 0;      // their traffic so far, in and out
};

class TSessionLimits {
public:
    // A new session from `now` with the settings' cap (MB, 0 none) and idle limit
    // (minutes, 0 never).
    void Start(uint32_t now, uint32_t capMegabytes, uint32_t idleMinutes);
    // One cycle; at most one answer per call, each kind once per session.
    TSessionStop Cycle(uint32_t now, const TSessionSample& sample);

    uint64_t SessionBytes() const { return total_; }
    uint64_t CapBytes() const { return capBytes_; }
    uint32_t IdleMinutes() const { return idleMinutes_; }

private:
    uint64_t capBytes_ = 0;
    uint32_t idleMinutes_ = 0;
    bool haveBase_ = false;
    uint32_t baseIn_ = 0;
    uint32_t baseOut_ = 0;
    uint64_t total_ = 0;
    uint32_t activeSince_ = 0;
    uint32_t lastClients_ = 0;
    uint64_t lastClientBytes_ = 0;
    bool warned_ = false;
    bool stopped_ = false;
};
