#pragma once
// Host name resolution with gethostbyname semantics. Blocks the calling thread.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {

inline constexpr LONG WSAHOST_NOT_FOUND = 11001;
inline constexpr LONG WSANO_DATA = 11004;

struct HostEntry {
    std::string name;
    int addressType = 2;  // AF_INET
    int addressLength = 4;
    // Addresses in network byte order, addressLength bytes each.
    std::vector<std::string> addresses;
};

class Resolver {
public:
    virtual ~Resolver() = default;
    // False with the last error set when the name does not resolve.
    virtual bool GetHostByName(std::string_view name, HostEntry* entry) = 0;
};

}  // namespace platform
