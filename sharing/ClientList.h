#pragma once
// The clients of the running session as the clients page shows them: the platform's
// client table with each client's current rate (from its figures one cycle earlier),
// newest activity first. A refresh reuses its storage, so a steady cycle allocates
// nothing once the table has reached its size.
//
// GUI thread; the times are platform tick counts.
#include <cstdint>
#include <vector>

#include "platform/ClientTable.h"

struct TClientEntry {
    platform::ClientRow Row;
    double RateIn = 0;   // bytes per second from the client since the previous refresh
    double RateOut = 0;  // to the client
};

class TClientList {
public:
    // One cycle at `now`. False when the platform has no client table or it failed; the
    // entries are then empty.
    bool Refresh(uint32_t now);
    const std::vector<TClientEntry>& Entries() const { return entries_; }
    // Clients with an address that are not blocked, and their traffic so far.
    uint32_t ConnectedCount() const;
    uint64_t ConnectedBytes() const;
    // Forgets the previous figures (a new session).
    void Clear();

private:
    struct Sample {
        uint64_t key = 0;  // the MAC as a number
        uint64_t in = 0;
        uint64_t out = 0;
    };
    std::vector<platform::ClientRow> rows_;
    std::vector<TClientEntry> entries_;
    std::vector<Sample> previous_;  // sorted by key
    std::vector<Sample> current_;
    uint32_t previousTick_ = 0;
    bool havePrevious_ = false;
};
