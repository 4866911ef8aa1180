#pragma once
// Small typed access to the phone's registry for the simulated network services, by
// path below HKLM ("Comm\\ConnectionSharing"). Strings are stored the way the OS stores
// them: UTF-16LE with one terminating zero unit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {
class Registry;
}

namespace platform::sim::net {

class RegistryAccess {
public:
    explicit RegistryAccess(Registry& registry) : registry_(registry) {}

    bool KeyExists(std::string_view path);
    std::optional<std::string> ReadString(std::string_view path, std::string_view value);
    std::optional<DWORD> ReadDword(std::string_view path, std::string_view value);
    std::optional<std::vector<uint8_t>> ReadBinary(std::string_view path, std::string_view value);
    // A multi-string value; a plain string gives one entry.
    std::optional<std::vector<std::string>> ReadStrings(std::string_view path,
                                                        std::string_view value);
    std::vector<std::string> SubKeys(std::string_view path);
    std::vector<std::string> ValueNames(std::string_view path);

    bool WriteString(std::string_view path, std::string_view value, std::string_view text);
    bool WriteMultiString(std::string_view path, std::string_view value,
                          const std::vector<std::string>& texts);
    bool WriteDword(std::string_view path, std::string_view value, DWORD data);
    bool WriteBinary(std::string_view path, std::string_view value, const uint8_t* data,
                     size_t size);
    bool DeleteValue(std::string_view path, std::string_view value);
    bool DeleteKey(std::string_view path);  // whole subtree
    bool CreateKey(std::string_view path);

private:
    Registry& registry_;
};

// Decodes a registry string (UTF-16LE, up to the first zero unit) into 8-bit text.
std::string DecodeRegistryString(const uint8_t* data, size_t size);

}  // namespace platform::sim::net
