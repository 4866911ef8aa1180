#pragma once
// WEP keys as the provisioning engine takes them: 5 or 13 characters of text, or 10 or 26
// hexadecimal digits; and the derivation of such a key from a pass phrase.
#include <string>
#include <string_view>

// 5 or 13 printable ASCII characters (codes 32 to 126), or 10 or 26 hexadecimal digits.
bool IsValidWepKey(std::string_view key);

// The key for a pass phrase (8-bit text). Blanks and control characters (codes 32 and
// below) are trimmed at both ends; an empty result uses `defaultPhrase` instead. A phrase
// that already is a text key is kept, one of 10 or 26 hexadecimal digits is upper-cased,
// anything else is derived into 26 upper-case hexadecimal digits.
std::string PhraseToWepKey(std::string_view phrase, std::string_view defaultPhrase);
