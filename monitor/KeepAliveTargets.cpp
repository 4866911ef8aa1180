/*
 * Parses the keep-alive settings text: clamps the interval, splits the target list, and takes
 * targets apart into scheme-less host, port and path, or into a numeric IPv4 address. Every
 * function works on its input view alone and returns fresh values, so the worker can call them
 * freely.
 */
#include "monitor/KeepAliveTargets.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

std::string_view AfterScheme(std::string_view target) {
    const size_t scheme = target.find("://");
    return scheme == std::string_view::npos ? target : target.substr(scheme + 3);
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

platform::DWORD KeepAliveIntervalMs(uint32_t seconds) {
    // The interval is clamped before the multiplication, so the result always stays within the
    // configured bounds in milliseconds.
    return std::clamp(seconds, kKeepAliveMinIntervalS, kKeepAliveMaxIntervalS) * 1000u;
}

std::vector<std::string> SplitKeepAliveTargets(std::string_view text) {
    std::vector<std::string> targets;
    size_t start = 0;
    // The `<=` also handles the piece after the last separator. For empty text the single empty
    // piece is dropped, giving no targets. For example, "a| b\r\n" gives "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find_first_of("|\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view target = Trim(text.substr(start, end - start));
        if (!target.empty()) targets.emplace_back(target);
        start = end + 1;
    }
    return targets;
}

std::optional<THttpTarget> SplitHttpTarget(std::string_view target) {
    if (target.size() < 7) return std::nullopt;
    std::string scheme(target.substr(0, 7));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http://") return std::nullopt;
    const std::string_view rest = AfterScheme(target);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return THttpTarget{std::string(rest), {}};
    return THttpTarget{std::string(rest.substr(0, slash)), std::string(rest.substr(slash))};
}

std::string PingHost(std::string_view target) {
    const std::string_view rest = AfterScheme(target);
    // Without a slash, find returns npos and the whole rest is kept.
    return std::string(rest.substr(0, rest.find('/')));
}

THostPort SplitHostPort(std::string_view host, uint16_t defaultPort) {
    const size_t colon = host.rfind(':');
    // Only the last colon counts, and a leading colon is not a port separator. Five digits at most
    // keeps the conversion from overflowing.
    if (colon != std::string_view::npos && colon > 0) {
        const std::string_view digits = host.substr(colon + 1);
        if (AllDigits(digits) && digits.size() <= 5) {
            const unsigned long port = std::stoul(std::string(digits));
            if (port >= 1 && port <= 65535)
                return {std::string(host.substr(0, colon)), static_cast<uint16_t>(port)};
        }
    }
    // When the port is empty, not numeric or out of range, the whole text stays the host and the
    // default port is used. For example, "host:" is kept whole with the default, while "host:8080"
    // gives port 8080.
    return {std::string(host), defaultPort};
}

std::optional<uint32_t> ParseIPv4Literal(std::string_view host) {
    uint8_t bytes[4];
    for (int part = 0; part < 4; ++part) {
        const size_t dot = host.find('.');
        // The last part is the whole remainder, so "1.2.3.4.5" fails because "4.5" is not all
        // digits. Empty parts such as "1..2.3" fail the digit test as well.
        const std::string_view digits = part < 3 ? host.substr(0, dot) : host;
        if (part < 3 && dot == std::string_view::npos) return std::nullopt;
        if (!AllDigits(digits) || digits.size() > 3) return std::nullopt;
        const int value = std::stoi(std::string(digits));
        if (value > 255) return std::nullopt;
        bytes[part] = static_cast<uint8_t>(value);
        if (part < 3) host.remove_prefix(dot + 1);
    }
    uint32_t address;
    // The bytes are kept in the order written, so the first number is the first byte in memory.
    std::memcpy(&address, bytes, sizeof address);
    return address;
}
