/*
 * Parses one block-list entry into its six bytes.
 */
#include "platform/ClientTable.h"

namespace platform {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseBlockedMac(std::string_view text, std::array<BYTE, 6>* mac) {
    // 17 = six pairs of digits plus five separators.
    if (text.size() != 17) return false;
    // Filled locally, so `mac` stays untouched on failure.
    std::array<BYTE, 6> parsed{};
    for (size_t i = 0; i < 6; ++i) {
        const int high = HexDigit(text[i * 3]);
        const int low = HexDigit(text[i * 3 + 1]);
        if (high < 0 || low < 0) return false;
        // Separators may mix, as in "00:1a-2B:3c-4D:5e"; nothing follows the last byte.
        if (i < 5 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-') return false;
        parsed[i] = static_cast<BYTE>(high * 16 + low);
    }
    *mac = parsed;
    return true;
}

}  // namespace platform
