#pragma once
// Text helpers of the interface code: the name comparisons the interface list makes, and
// bounded readers for texts and numbers that drivers and the registry hand over. Nothing
// here reads past a record field or a value: a text ends at its first zero or at the end
// of its field, whichever comes first, and a null pointer reads as empty text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Spaces and control characters removed at both ends.
std::string TrimText(std::string_view text);
// ASCII letters upper-cased.
std::string UpperText(std::string_view text);
std::string UpperTrimmed(std::string_view text);
// Trimmed, case-insensitive equality.
bool SameName(std::string_view a, std::string_view b);

// An 8-bit text in a fixed field of `fieldSize` bytes, at most `maxChars` characters.
std::string FieldText(const char* field, size_t fieldSize, size_t maxChars);
// A UTF-16 text behind a pointer, narrowed; at most `maxUnits` units. Null reads as empty.
std::string PointerText(const char16_t* text, size_t maxUnits);

// A UTF-16 text that a pointer inside the buffer [begin, end) leads to, narrowed; it
// ends at its first zero unit or at the buffer's end. A pointer outside reads as empty.
std::string BufferText(const char16_t* text, const unsigned char* begin, const unsigned char* end);

// A registry DWORD read within the value's own size: a value of 1 to 4 bytes is
// zero-extended (little-endian); a missing, empty or longer value gives the default.
uint32_t ReadDWordValue(std::string_view path, uint32_t defaultValue);
