/*
 * Resolves host names from the simulated phone's own data only. PhoneHostAddress checks the
 * world's host table, then IPv4 dotted literals, then "localhost", and returns a network-order
 * address. SimResolver::GetHostByName adds the pointer, fault and data-connection checks and wraps
 * the address in a HostEntry.
 */
#include "platform/sim/device/SimResolver.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/device/DeviceWorld.h"

namespace platform::sim::device {
namespace {

// Host names as the resolver accepts them: letters, digits, '-', '.', '_' only.
bool IsHostName(std::string_view name) {
    // The limit is 253 characters. Spaces and other punctuation are rejected, so "a b" is never
    // looked up.
    if (name.empty() || name.size() > 253) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_')) return false;
    }
    return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Compares byte by byte through tolower, so only single-byte letters fold.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<DWORD> PhoneHostAddress(const DeviceWorld& world, std::string_view name) {
    if (!IsHostName(name)) return std::nullopt;
    // Table entries are converted with htonl, so the table holds host-order values. An entry for a
    // dotted name wins over the literal.
    if (auto address = world.LookupHost(name)) return htonl(*address);
    in_addr literal{};
    // inet_pton already gives network order, so no conversion follows.
    if (::inet_pton(AF_INET, std::string(name).c_str(), &literal) == 1) return literal.s_addr;
    if (EqualsIgnoringCase(name, "localhost")) return htonl(INADDR_LOOPBACK);
    return std::nullopt;
}

bool SimResolver::GetHostByName(std::string_view name, HostEntry* entry) {
    if (!entry) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A fault or malformed name fails before the connection check, so "a b" without a data
    // connection gives WSAHOST_NOT_FOUND rather than WSAENETDOWN.
    if (world_.FaultTable().ShouldFail("gethostbyname") || !IsHostName(name)) {
        threads_.SetLastError(WSAHOST_NOT_FOUND);
        return false;
    }
    if (!world_.DataConnectionUp()) {
        threads_.SetLastError(WSAENETDOWN);
        return false;
    }
    const std::optional<DWORD> address = PhoneHostAddress(world_, name);
    if (!address) {
        threads_.SetLastError(WSAHOST_NOT_FOUND);
        return false;
    }
    HostEntry result;
    result.name = std::string(name);
    // The four address bytes are stored in network order, exactly as PhoneHostAddress returned
    // them.
    result.addresses.emplace_back(reinterpret_cast<const char*>(&*address), 4);
    *entry = result;
    return true;
}

}  // namespace platform::sim::device
