#pragma once
// The one door from the simulated phone to the host's real network. The phone never
// reaches past this machine: a real socket may be opened only to a loopback address
// (127.0.0.0/8, where tests run their own servers and echo), and every other address is
// the simulated internet's (RemoteHosts). Each destination a real socket is about to be
// given passes Admit, which refuses anything else and keeps count, so a test can show
// what reached the real network.
//
// Thread-safe: the keep-alive's workers call it concurrently.
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/Types.h"

namespace platform::sim::device {

class LoopbackGate {
public:
    struct Counts {
        uint64_t admitted = 0;
        uint64_t refused = 0;
    };
    static constexpr size_t kKeptDestinations = 64;

    // `address` in network order.
    static bool IsLoopback(DWORD address);

    // True when a real socket may go to `address` (network order).
    bool Admit(DWORD address);

    Counts CountsForTesting() const;
    // The last destinations offered to Admit (at most kKeptDestinations), oldest first,
    // admitted or not.
    std::deque<DWORD> DestinationsForTesting() const;

private:
    mutable std::mutex mutex_;
    Counts counts_;
    std::deque<DWORD> destinations_;
};

}  // namespace platform::sim::device
