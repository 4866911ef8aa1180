// Traffic and phone time: the model moves forward with the platform clock.
#include "platform/sim/net/PhoneNetwork.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/sim/net/SharingService.h"

namespace platform::sim::net {

namespace {

// Large clock jumps are simulated in steps so that flows, leases and time-outs interleave.
constexpr DWORD kStepMs = 1000;
constexpr uint64_t kMaxSteps = 100000;

}  // namespace

uint32_t PhoneNetwork::NextRandom() {
    // xorshift32: fast, seeded, the same sequence on every host.
    std::lock_guard lock(mutex_);
    uint32_t x = random_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random_ = x;
    return x;
}

uint64_t PhoneNetwork::PhoneTime() const {
    std::lock_guard lock(mutex_);
    return phoneTime_;
}

void PhoneNetwork::AddTraffic(std::string_view name, uint64_t inBytes, uint64_t outBytes) {
    std::lock_guard lock(mutex_);
    AdapterState* adapter = FindLocked(name);
    if (!adapter || !adapter->up) return;
    auto& c = adapter->counters;
    c.inOctets += inBytes;
    c.outOctets += outBytes;
    uint64_t inPackets = (inBytes + 575) / 576;
    uint64_t outPackets = (outBytes + 575) / 576;
    c.inPackets += inPackets;
    c.outPackets += outPackets;
    // A rare damaged frame or full queue, as a radio link has.
    if (inPackets > 0 && NextRandom() % 4000 < inPackets) ++c.inErrors;
    if (outPackets > 0 && NextRandom() % 8000 < outPackets) ++c.outDiscards;
}

void PhoneNetwork::Advance() {
    std::lock_guard lock(mutex_);
    if (ticking_) return;
    DWORD now = clock_.GetTickCount();
    DWORD elapsed = now - lastTick_;
    if (elapsed == 0) return;
    lastTick_ = now;
    ticking_ = true;
    uint64_t remaining = elapsed;
    uint64_t steps = 0;
    while (remaining > 0) {
        uint64_t step = ++steps < kMaxSteps ? std::min<uint64_t>(remaining, kStepMs) : remaining;
        remaining -= step;
        phoneTime_ += step;
        for (auto& adapter : adapters_) {
            if (adapter.spec.kind != AdapterKind::Cellular || !adapter.up) continue;
            uint64_t bytes = cellular_.phoneRate * step / 1000;
            AddTraffic(adapter.spec.name, bytes * 7 / 10, bytes - bytes * 7 / 10);
        }
        sharing_->Advance(phoneTime_, step);
    }
    ticking_ = false;
}

}  // namespace platform::sim::net
