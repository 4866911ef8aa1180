/*
 * Converts between text and the network model's values: trimming and case folding, comma lists,
 * numbers, MAC and IPv4 addresses, CIDR masks, and enum names. Parsers return nullopt or false on
 * any malformed input rather than a partial value. Each formatter's output is accepted by its
 * parser: FormatIPv4 by ParseIPv4, FormatMac by ParseMac, and the name functions by the matching
 * Parse functions.
 */
#include "platform/sim/net/PhoneNetworkText.h"

#include <cctype>
#include <charconv>

namespace platform::sim::net {
namespace nettext {

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The size check lets strings of different lengths fail without building lowercase copies.
    return a.size() == b.size() && Lower(a) == Lower(b);
}

std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Using <= gives the text after the last comma one more pass. Empty items are dropped, so "a,
    // ,b," gives {"a","b"} and "" gives nothing.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string item = Trim(text.substr(start, comma - start));
        if (!item.empty()) out.push_back(item);
        start = comma + 1;
    }
    return out;
}

std::optional<DWORD> ParseNumber(std::string_view text) {
    DWORD value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, signs, overflow past DWORD and trailing characters all fail. For example, "12 "
    // is rejected.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "a.b.c.d/prefix" into address and mask.
bool ParseCidr(std::string_view text, uint32_t* address, uint32_t* mask) {
    auto slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    auto addr = ParseIPv4(text.substr(0, slash));
    auto prefix = ParseNumber(text.substr(slash + 1));
    if (!addr || !prefix || *prefix > 32) return false;
    *address = *addr;
    *mask = *prefix == 0 ? 0 : ~uint32_t(0) << (32 - *prefix);
    return true;
}

MacAddress DerivedMac(std::string_view name) {
    // Locally administered, stable per name.
    uint32_t hash = 2166136261u;
    // Each byte of the name is folded into a 32-bit hash, and its four bytes fill the last four
    // octets.
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return {0x02, 0x5A, uint8_t(hash >> 24), uint8_t(hash >> 16), uint8_t(hash >> 8),
            uint8_t(hash)};
}

std::string TcpipPath(std::string_view adapter) {
    return "Comm\\" + std::string(adapter) + "\\Parms\\TCPIP";
}

}  // namespace nettext

using namespace nettext;

namespace {

// The order must follow AdapterKind, since both the formatter and the parser use the index as the
// enum value.
constexpr const char* kKindNames[] = {"cellular", "wimax", "wifi", "usb", "bluetooth", "other"};

}  // namespace

const char* AdapterKindName(AdapterKind kind) {
    return kKindNames[static_cast<size_t>(kind)];
}

const char* PresenceName(Presence presence) {
    return kPresenceNames[static_cast<size_t>(presence)];
}

const char* CellNetworkName(CellNetwork state) {
    switch (state) {
        case CellNetwork::Up: return "up";
        case CellNetwork::Down: return "down";
        case CellNetwork::Refuse: return "refuse";
    }
    // Reached only for values outside the three cases, which then read as "up".
    return "up";
}

std::optional<AdapterKind> ParseAdapterKind(std::string_view text) {
    // Matching ignores case and surrounding spaces, so " WiFi " parses as the "wifi" kind.
    std::string key = Lower(Trim(text));
    for (size_t i = 0; i < std::size(kKindNames); ++i)
        if (key == kKindNames[i]) return static_cast<AdapterKind>(i);
    return std::nullopt;
}

std::optional<Presence> ParsePresence(std::string_view text) {
    std::string key = Lower(Trim(text));
    for (size_t i = 0; i < std::size(kPresenceNames); ++i)
        if (key == kPresenceNames[i]) return static_cast<Presence>(i);
    return std::nullopt;
}

std::string FormatMac(const MacAddress& mac) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The output uses uppercase hex joined by colons, so {0x0A, 0xFF, ...} starts "0A:FF".
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i) out.push_back(':');
        out.push_back(hex[mac[i] >> 4]);
        out.push_back(hex[mac[i] & 15]);
    }
    return out;
}

std::optional<MacAddress> ParseMac(std::string_view text) {
    std::string t = Trim(text);
    if (t.size() != 17) return std::nullopt;
    MacAddress mac{};
    for (size_t i = 0; i < 6; ++i) {
        // Separators at offsets 2, 5, 8, 11 and 14 may each be ':' or '-', even mixed within one
        // address.
        if (i > 0 && t[i * 3 - 1] != ':' && t[i * 3 - 1] != '-') return std::nullopt;
        unsigned value = 0;
        auto [end, ec] = std::from_chars(t.data() + i * 3, t.data() + i * 3 + 2, value, 16);
        if (ec != std::errc() || end != t.data() + i * 3 + 2) return std::nullopt;
        mac[i] = static_cast<uint8_t>(value);
    }
    return mac;
}

std::string FormatIPv4(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::optional<uint32_t> ParseIPv4(std::string_view text) {
    uint32_t out = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        size_t dot = part < 3 ? text.find('.', pos) : text.size();
        // Each part needs one to three characters. "1.2.3" fails when the third dot is missing,
        // and "1..2.3" fails on the empty part.
        if (dot == std::string_view::npos || dot == pos || dot - pos > 3) return std::nullopt;
        auto value = ParseNumber(text.substr(pos, dot - pos));
        if (!value || *value > 255) return std::nullopt;
        out = out << 8 | *value;
        pos = dot + 1;
    }
    return out;
}

}  // namespace platform::sim::net
