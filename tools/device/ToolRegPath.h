#pragma once
// Registry paths as people type them to zlvn-device. Stricter than the program's own
// path rules on purpose: a path the tool cannot place exactly is refused rather than
// guessed at, so a typo never lands in HKEY_LOCAL_MACHINE.
//
//   ROOT\Key\...\Value   ROOT is HKLM, HKCU or HKCR (any case) or its long form
//                        (HKEY_LOCAL_MACHINE, ...); no empty names; "Default" is the
//                        key's unnamed value; the text must be UTF-8.
#include <optional>
#include <string>

#include "platform/sim/RegPath.h"

namespace devicetool {

enum class PathKind {
    Value,      // ROOT\Key...\Value, at least one key
    Key,        // ROOT or ROOT\Key...
    SubKey,     // ROOT\Key..., at least one key: the last one is `valueName`, the key to delete
};

// The parsed path, or nullopt with a one-line reason in `error`.
std::optional<platform::sim::RegPath> ParseToolRegPath(const std::string& text, PathKind kind,
                                                       std::string* error);

// Refuses a path whose key names or value name the phone's registry does not take (over
// 255 characters, a control character), before the phone is touched: the registry would
// refuse the write anyway, and this way the reason names the part that is wrong.
bool CheckNamesForWriting(const platform::sim::RegPath& path, std::string* error);

// UTF-8 for showing a name or text on one line: control characters become "<U+000A>".
std::string Printable(std::u16string_view text);

bool IsValidUtf8(const std::string& text);
// The length of the UTF-8 sequence that starts at `at`; 0 when the bytes there are not one.
size_t Utf8SequenceLength(const std::string& text, size_t at);

// A DWORD written as decimal digits (no sign, no leading zero) or 0x and 1–8 hex digits.
std::optional<platform::DWORD> ParseToolDword(const std::string& text);

}  // namespace devicetool
