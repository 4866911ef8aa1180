/*
 * Implements the text helpers that DeviceWorld's files share: trimming, splitting, lower-casing,
 * and strict parsing of booleans, integers, doubles and AC-line states. Each parser returns
 * nullopt for any text it does not fully recognize. Most parsers trim and lower-case first, so "
 * ON " reads as true. It also names the temperature scales, ActiveSync stop modes and radios, and
 * parses the first two back. RequirementsOwner stores this process's id while it holds power
 * requirements, and RequirementsOwnerAlive checks from the stored state whether that process still
 * exists.
 */
#include "platform/sim/device/DeviceWorldText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <signal.h>
#include <unistd.h>

#include "platform/Power.h"
#include "platform/sim/device/DeviceWorld.h"

namespace platform::sim::device {
namespace devtext {

// Every byte at or below ' ' counts as whitespace, control characters included. Bytes are compared
// unsigned, so UTF-8 bytes above 0x7F are kept.
std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The `<=` lets the piece after a trailing separator be visited. For "a,,b," the pieces are
    // "a", "", "b" and "", and only "a" and "b" are kept; empty text yields no parts.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        std::string part = Trim(text.substr(start, end - start));
        if (!part.empty()) parts.push_back(part);
        // After the last piece, end equals the size, so start becomes size + 1 and the loop stops.
        start = end + 1;
    }
    return parts;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<bool> ParseBool(std::string_view text) {
    const std::string value = Lower(Trim(text));
    if (value == "on" || value == "yes" || value == "true" || value == "1") return true;
    if (value == "off" || value == "no" || value == "false" || value == "0") return false;
    return std::nullopt;
}

std::optional<long long> ParseInt(std::string_view text) {
    const std::string value = Trim(text);
    if (value.empty()) return std::nullopt;
    size_t used = 0;
    try {
        // Base 0 accepts decimal, 0x hex and leading-zero octal, so "0x10" gives 16 and "010"
        // gives 8. Out-of-range or non-numeric text throws, and the catch turns that into nullopt.
        long long result = std::stoll(value, &used, 0);
        // Trailing characters, as in "12ms", reject the whole value rather than returning a
        // partial read.
        if (used != value.size()) return std::nullopt;
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

// Returns an empty string when nothing is held, which RequirementsOwnerAlive reads as no owner.
std::string RequirementsOwner(size_t held) { return held ? std::to_string(::getpid()) : std::string(); }

bool RequirementsOwnerAlive(const std::map<std::string, std::string>& stored) {
    auto it = stored.find("power.requirements.owner");
    if (it == stored.end() || it->second.empty()) return false;
    auto pid = ParseInt(it->second);
    if (!pid || *pid <= 0) return false;
    // Signal 0 only probes for the process. EPERM means it exists but belongs to another user,
    // which still counts as alive.
    return ::kill(static_cast<pid_t>(*pid), 0) == 0 || errno == EPERM;
}

std::optional<double> ParseDouble(std::string_view text) {
    const std::string value = Trim(text);
    if (value.empty()) return std::nullopt;
    size_t used = 0;
    try {
        double result = std::stod(value, &used);
        // Rejects infinity and NaN, which stod would otherwise accept from "inf" or "nan".
        if (used != value.size() || !std::isfinite(result)) return std::nullopt;
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<BYTE> ParseAcLine(std::string_view text) {
    const std::string value = Lower(Trim(text));
    // Each AC-line state is accepted both by name and by its numeric code.
    if (value == "off" || value == "offline" || value == "0") return AC_LINE_OFFLINE;
    if (value == "on" || value == "online" || value == "1") return AC_LINE_ONLINE;
    if (value == "backup" || value == "2") return AC_LINE_BACKUP_POWER;
    if (value == "unknown" || value == "255") return AC_LINE_UNKNOWN;
    return std::nullopt;
}

std::string FormatNumber(double value) {
    char text[64];
    // Always four decimals: 1.5 becomes "1.5000".
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

}  // namespace devtext

using namespace devtext;

const char* TemperatureScaleName(TemperatureScale scale) {
    switch (scale) {
        case TemperatureScale::Celsius10: return "c10";
        case TemperatureScale::Celsius100: return "c100";
        case TemperatureScale::Fahrenheit10: return "f10";
    }
    // Reached only for a value outside the enumerators; it falls back to the first scale.
    return "c10";
}

std::optional<TemperatureScale> ParseTemperatureScale(std::string_view text) {
    const std::string value = Lower(Trim(text));
    if (value == "c10") return TemperatureScale::Celsius10;
    if (value == "c100") return TemperatureScale::Celsius100;
    if (value == "f10") return TemperatureScale::Fahrenheit10;
    return std::nullopt;
}

const char* ActiveSyncStopModeName(ActiveSyncStopMode mode) {
    switch (mode) {
        case ActiveSyncStopMode::Normal: return "normal";
        case ActiveSyncStopMode::Refuse: return "refuse";
        case ActiveSyncStopMode::Never: return "never";
    }
    // Any value outside the enumerators is named as the normal mode.
    return "normal";
}

std::optional<ActiveSyncStopMode> ParseActiveSyncStopMode(std::string_view text) {
    const std::string value = Lower(Trim(text));
    if (value == "normal") return ActiveSyncStopMode::Normal;
    if (value == "refuse") return ActiveSyncStopMode::Refuse;
    if (value == "never") return ActiveSyncStopMode::Never;
    return std::nullopt;
}

const char* RadioName(Radio radio) {
    switch (radio) {
        case Radio::Wifi: return "wifi";
        case Radio::Phone: return "phone";
        case Radio::Bluetooth: return "bluetooth";
    }
    // Any value outside the enumerators is named as Wi-Fi.
    return "wifi";
}

}  // namespace platform::sim::device
