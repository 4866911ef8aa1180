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

// The phone's registry takes names of at most 255 characters, for a key name (one
// component of a key path) and for a value name alike: Windows CE's limit, not the 16383
// of a desktop system's value names. Names hold no control characters (U+0000-U+001F,
// U+007F), which no reader of the registry expects in a name.
inline constexpr size_t kMaxRegNameLength = 255;

// Why the phone's registry refuses `name` as a key name or a value name, in a few words
// ("has a control character in it"); null when it takes it.
const char* RegNameProblem(std::u16string_view name);

}  // namespace platform::sim
