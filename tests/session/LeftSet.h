#pragma once
// Values a session deliberately leaves set outside the program's key, each with its
// reason, and a comparison that ignores them.
#include <map>
#include <string>
#include <vector>

#include "tests/session/SessionPhone.h"

// A key path ending in a backslash covers everything below it.
inline const std::map<std::string, const char*> kLeftSet = {
    {"HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter",
     "written 1 after every rollback, so that the stack sets its routing up again"},
    {"HKLM\\Comm\\ConnectionSharing\\Addresses\\",
     "the OS's DHCP allocator keeps its lease records; the program removes leases only when "
     "the user asks in the DHCP view"},
    {"HKLM\\Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress\\InternalName",
     "the OS's DHCP allocator notes the last address it leased, for the exposed host"},
    {"HKLM\\System\\State\\Hardware\\Bluetooth",
     "the stop powers back only WiMAX and Wi-Fi: a Bluetooth radio switched on for the "
     "session stays on"},
};

inline bool LeftSetOnPurpose(const std::string& path) {
    for (const auto& [left, why] : kLeftSet)
        if (left.ends_with('\\') ? path.starts_with(left) : path == left) return true;
    return false;
}

inline std::vector<std::string> Unexpected(const RegistrySnapshot& before, const RegistrySnapshot& after) {
    std::vector<std::string> out;
    for (const std::string& line : Differences(before, after))
        if (!LeftSetOnPurpose(line.substr(2))) out.push_back(line);
    return out;
}
