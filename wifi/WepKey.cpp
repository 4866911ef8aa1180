/*
 * Turns a pass phrase into a WEP key the provisioning engine accepts. A trimmed phrase that
 * already has a key's length and characters is kept, with hexadecimal digits upper-cased; any
 * other phrase goes through Derive, which always returns 26 upper-case hexadecimal digits.
 * IsValidWepKey applies the same length and character rules to a finished key.
 */
#include "wifi/WepKey.h"

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kLongKeyBytes = 13;

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllHex(std::string_view text) {
    for (unsigned char c : text)
        if (!IsHexDigit(c)) return false;
    return true;
}

// A text key must survive as typed on the clients, so only printable ASCII qualifies.
bool AllPrintableAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 32 || c > 126) return false;
    return true;
}

std::string_view Trim(std::string_view text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// A phrase shorter than 13 bytes is doubled until it reaches 13, so "abc" grows to 6, 12, then 24
// bytes. Each byte from index 1 on is XORed with the already changed byte before it and ORed with
// a bit. Index 1 gets 2 and indexes 13 and 14 get 128; from index 15 the shift passes 7 and no bit
// is added.
std::string Derive(std::string_view phrase) {
    std::vector<uint8_t> p(phrase.begin(), phrase.end());
    while (p.size() < kLongKeyBytes) p.insert(p.end(), p.begin(), p.end());
    // Running XOR over the whole phrase, once, whatever its length. Positions count
    // from 1, so index k here is position k + 1.
    for (size_t k = 1; k < p.size(); ++k) {
        const size_t half = (k + 1) / 2;
        const uint8_t mark = half <= 7 ? static_cast<uint8_t>(1u << half) : 0;
        p[k] = static_cast<uint8_t>((p[k] ^ p[k - 1]) | mark);
    }
    // Bytes past the 13th are folded into all 13 kept bytes, so "abc"'s 24 bytes become 13, and
    // every derived key is 26 digits long.
    if (p.size() > kLongKeyBytes) {
        std::vector<uint8_t> t(p.begin(), p.begin() + kLongKeyBytes);
        for (size_t c = kLongKeyBytes; c < p.size(); ++c)
            for (size_t j = 0; j < kLongKeyBytes; ++j)
                t[j] = static_cast<uint8_t>((t[j] ^ p[c]) | (1u << ((j + 1) / 2)));
        p = std::move(t);
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string key;
    for (uint8_t b : p) {
        key.push_back(kDigits[b >> 4]);
        key.push_back(kDigits[b & 0x0F]);
    }
    return key;
}

}  // namespace

bool IsValidWepKey(std::string_view key) {
    if (key.size() == 5 || key.size() == 13) return AllPrintableAscii(key);
    return (key.size() == 10 || key.size() == 26) && AllHex(key);
}

std::string PhraseToWepKey(std::string_view phrase, std::string_view defaultPhrase) {
    std::string_view p = Trim(phrase);
    if (p.empty()) p = Trim(defaultPhrase);
    if (p.empty()) return {};
    if ((p.size() == 5 || p.size() == 13) && AllPrintableAscii(p)) return std::string(p);
    if ((p.size() == 10 || p.size() == 26) && AllHex(p)) {
        std::string key(p);
        for (char& c : key)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        return key;
    }
    return Derive(p);
}
