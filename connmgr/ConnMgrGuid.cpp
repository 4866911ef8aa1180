/*
 * Turns the registry's braced GUID text into a platform::GUID. ParseConnectionGuid checks the
 * length, the braces and the dash positions, ParseHex reads each of the five digit groups, and the
 * group values are then split into the GUID's fields.
 */
#include "connmgr/ConnMgrGuid.h"

#include <cstdint>

namespace {

// Adds each hex digit four bits at a time. It returns false on a non-hex character, leaving value
// untouched, and on empty text, where value is set to 0.
bool ParseHex(std::string_view text, uint64_t* value) {
    uint64_t v = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        v = v << 4 | static_cast<uint64_t>(digit);
    }
    *value = v;
    return !text.empty();
}

}  // namespace

std::optional<platform::GUID> ParseConnectionGuid(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    const std::string_view body = text.substr(1, 36);
    if (body[8] != '-' || body[13] != '-' || body[18] != '-' || body[23] != '-')
        return std::nullopt;
    uint64_t data1 = 0, data2 = 0, data3 = 0, clock = 0, node = 0;
    if (!ParseHex(body.substr(0, 8), &data1) || !ParseHex(body.substr(9, 4), &data2) ||
        !ParseHex(body.substr(14, 4), &data3) || !ParseHex(body.substr(19, 4), &clock) ||
        !ParseHex(body.substr(24, 12), &node))
        return std::nullopt;
    platform::GUID guid{};
    guid.Data1 = static_cast<uint32_t>(data1);
    guid.Data2 = static_cast<uint16_t>(data2);
    guid.Data3 = static_cast<uint16_t>(data3);
    guid.Data4[0] = static_cast<uint8_t>(clock >> 8);
    guid.Data4[1] = static_cast<uint8_t>(clock);
    // For "{12345678-9ABC-DEF0-1234-56789ABCDEF0}", Data4[0] and Data4[1] are 0x12 and 0x34 from
    // the fourth group. The 48-bit node 0x56789ABCDEF0 is stored high byte first, 0x56 in Data4[2]
    // through 0xF0 in Data4[7].
    for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<uint8_t>(node >> (40 - 8 * i));
    return guid;
}
