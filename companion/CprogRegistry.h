#pragma once
// The companion's own copy of the program's registry path rules and its two write
// helpers: the companion shares no code with zelvanet.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace cprog {

struct ParsedPath {
    platform::HKEY root = platform::Registry::HKEY_LOCAL_MACHINE;
    std::u16string keyPath;
    std::u16string valueName;
};

// "HKLM\Key\...\Value": the first component picks the root (HKCR, HKCU, else HKLM), the
// last is the value name ("Default" = unnamed), the ones between are the key path. A
// final backslash adds one more empty component, as in the program's own parser.
ParsedPath ParseRegPath(std::string_view path);

// Open or create the key, write, flush, close; failures are silent.
void RegWriteDWord(platform::Registry& registry, std::string_view path, uint32_t value);
// Every byte of `value` becomes one UTF-16 unit, then one NUL unit.
void RegWriteString(platform::Registry& registry, std::string_view path, std::string_view value);

}  // namespace cprog
