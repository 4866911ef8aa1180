#pragma once
// Checks of typed option values, shared by the configuration editor's typed editors.
// Every check reads the whole text: a number with trailing letters or a fraction is no
// number, and a number too long for the stored type is out of range, not truncated.
#include <cstdint>
#include <string>
#include <string_view>

// Leading and trailing blanks (spaces, tabs) removed.
std::string TrimBlanks(std::string_view text);
// An optional sign followed by decimal digits only, within 64 bits.
bool ParseWholeNumber(std::string_view text, int64_t* value);
// Four dotted decimal parts of 0..255, each of one to three digits.
bool IsIPv4Address(std::string_view text);
// Text a registry value, a registry key name and a provisioning document can all carry:
// no control characters, no backslash and none of < > & " '.
bool IsPlainName(std::string_view text);
// No control characters.
bool HasNoControlCharacters(std::string_view text);
