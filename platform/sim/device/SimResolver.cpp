#include "platform/sim/device/SimResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/device/DeviceWorld.h"

namespace platform::sim::device {
namespace {

std::string NetworkOrder(uint32_t hostOrder) {
    const uint32_t value = htonl(hostOrder);
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// Host names as the resolver accepts them: letters, digits, '-', '.', '_' only, so a
// name can never carry anything else into the host's resolver.
bool IsHostName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_')) return false;
    }
    return true;
}

}  // namespace

bool SimResolver::GetHostByName(std::string_view name, HostEntry* entry) {
    if (!entry) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (world_.FaultTable().ShouldFail("gethostbyname") || !IsHostName(name)) {
        threads_.SetLastError(WSAHOST_NOT_FOUND);
        return false;
    }
    if (!world_.DataConnectionUp()) {
        threads_.SetLastError(WSAENETDOWN);
        return false;
    }
    HostEntry result;
    result.name = std::string(name);
    if (auto address = world_.LookupHost(name)) {
        result.addresses.push_back(NetworkOrder(*address));
        *entry = result;
        return true;
    }
    in_addr literal{};
    if (::inet_pton(AF_INET, result.name.c_str(), &literal) == 1) {
        result.addresses.emplace_back(reinterpret_cast<const char*>(&literal.s_addr), 4);
        *entry = result;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(result.name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        threads_.SetLastError(WSAHOST_NOT_FOUND);
        return false;
    }
    for (addrinfo* item = found; item; item = item->ai_next) {
        if (item->ai_family != AF_INET || item->ai_addrlen < sizeof(sockaddr_in)) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(item->ai_addr);
        std::string bytes(reinterpret_cast<const char*>(&address->sin_addr.s_addr), 4);
        bool seen = false;
        for (const auto& known : result.addresses) seen = seen || known == bytes;
        if (!seen) result.addresses.push_back(bytes);
        if (item->ai_canonname) result.name = item->ai_canonname;
    }
    ::freeaddrinfo(found);
    if (result.addresses.empty()) {
        threads_.SetLastError(WSANO_DATA);
        return false;
    }
    world_.AddOwnTraffic(100, 60);
    *entry = result;
    return true;
}

}  // namespace platform::sim::device
