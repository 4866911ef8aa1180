#pragma once
// Name resolution: the device profile's own name table first ([hosts]), then dotted
// addresses, then the host's resolver. Works only while the phone has a data
// connection (else WSAENETDOWN). Fault: "gethostbyname" (WSAHOST_NOT_FOUND).
#include "platform/Resolver.h"

namespace platform {
class Threads;
}

namespace platform::sim::device {

class DeviceWorld;

inline constexpr LONG WSAENETDOWN = 10050;

class SimResolver : public Resolver {
public:
    SimResolver(DeviceWorld& world, Threads& threads) : world_(world), threads_(threads) {}
    bool GetHostByName(std::string_view name, HostEntry* entry) override;

private:
    DeviceWorld& world_;
    Threads& threads_;
};

}  // namespace platform::sim::device
