#pragma once
// Registry paths in the program's one-text form: "HKLM\Key\Sub\ValueName". The first
// component picks the root (exactly "HKCR", "HKCU" or "HKLM"; anything else is local
// machine), the middle ones are the key path, the last is the value name, and the
// value name "Default" stands for the unnamed value. Used by the phone's own tools and
// profiles so that they address values exactly as the program does.
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform::sim {

struct RegPath {
    HKEY root = 0;
    std::u16string keyPath;
    std::u16string valueName;
};

RegPath ParseRegPath(std::u16string_view path);
// A path naming a key rather than a value: the whole text is the key path.
RegPath ParseRegKeyPath(std::u16string_view path);
// "HKLM", "HKCU" or "HKCR" for a root handle.
const char* RootName(HKEY root);

}  // namespace platform::sim
