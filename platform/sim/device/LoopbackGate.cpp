/*
 * Implements the gate. IsLoopback tests the top octet of the address in host order, and Admit
 * counts each offered address as admitted or refused while keeping a bounded history of
 * destinations, all under one mutex.
 */
#include "platform/sim/device/LoopbackGate.h"

#include <arpa/inet.h>

namespace platform::sim::device {

bool LoopbackGate::IsLoopback(DWORD address) { return (ntohl(address) >> 24) == 127; }

bool LoopbackGate::Admit(DWORD address) {
    const bool admitted = IsLoopback(address);
    std::lock_guard lock(mutex_);
    ++(admitted ? counts_.admitted : counts_.refused);
    destinations_.push_back(address);
    // The oldest entry is dropped, so the history never exceeds kKeptDestinations.
    if (destinations_.size() > kKeptDestinations) destinations_.pop_front();
    return admitted;
}

LoopbackGate::Counts LoopbackGate::CountsForTesting() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

std::deque<DWORD> LoopbackGate::DestinationsForTesting() const {
    std::lock_guard lock(mutex_);
    return destinations_;
}

}  // namespace platform::sim::device
