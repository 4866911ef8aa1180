#pragma once
// Name resolution from the phone's own name table only: the device profile's [hosts],
// dotted addresses, and "localhost". The phone asks no name server, so a name the table
// lacks is not found, whatever the host machine could resolve. Works only while the
// phone has a data connection (else WSAENETDOWN). Fault: "gethostbyname"
// (WSAHOST_NOT_FOUND).
#include <optional>
#include <string_view>

#include "platform/Resolver.h"

namespace platform {
class Threads;
}

namespace platform::sim::device {

class DeviceWorld;

inline constexpr LONG WSAENETDOWN = 10050;

// The address `name` has on the phone (network order), by the rules above, without the
// data-connection check; nullopt for an unknown or malformed name.
std::optional<DWORD> PhoneHostAddress(const DeviceWorld& world, std::string_view name);

class SimResolver : public Resolver {
public:
    SimResolver(DeviceWorld& world, Threads& threads) : world_(world), threads_(threads) {}
    bool GetHostByName(std::string_view name, HostEntry* entry) override;

private:
    DeviceWorld& world_;
    Threads& threads_;
};

}  // namespace platform::sim::device
