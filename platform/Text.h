#pragma once
// Conversions between the phone's 8-bit code page (Latin-1), UTF-16 and the host's UTF-8.
#include <string>
#include <string_view>

namespace platform {

// Each byte becomes one UTF-16 unit.
std::u16string Widen(std::string_view text);
// Units above 0xFF cannot be represented in the code page and become '?'.
std::string Narrow(std::u16string_view text);

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace platform
