/*
 * Turns command-line text into typed values, returning an empty optional, never a partial value,
 * on malformed or out-of-range input. The parsers check every character before calling strtoll or
 * strtod, so those calls never see spaces, plus signs, exponents or trailing junk.
 */
#include "tools/device/DeviceArgs.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace devicetool {

std::optional<bool> ParseOnOff(const std::string& text) {
    // Only these exact lowercase words are accepted; "On" is rejected.
    if (text == "on" || text == "yes" || text == "1") return true;
    if (text == "off" || text == "no" || text == "0") return false;
    return std::nullopt;
}

std::optional<long long> ParseWhole(const std::string& text, long long low, long long high) {
    // At most 18 characters means at most 18 digits, which stays below the long long limit, so
    // strtoll cannot overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone "-" is rejected.
    if (i == text.size()) return std::nullopt;
    for (size_t j = i; j < text.size(); ++j) {
        if (!std::isdigit(static_cast<unsigned char>(text[j]))) return std::nullopt;
    }
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<double> ParseDecimal(const std::string& text, double low, double high) {
    if (text.empty() || text.size() > 24) return std::nullopt;
    size_t i = text[0] == '-' ? 1 : 0;
    int digits = 0, points = 0;
    for (size_t j = i; j < text.size(); ++j) {
        if (std::isdigit(static_cast<unsigned char>(text[j]))) {
            ++digits;
        } else if (text[j] == '.' && ++points == 1) {
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value) || value < low || value > high) return std::nullopt;
    return value;
}

bool HelpRequested(Context& ctx, const char* command, const std::vector<std::string>& args) {
    // A name missing from the table yields false, and no help is printed.
    const Command* found = CommandTable::Find(command);
    return found && WantsHelp(ctx, *found, args);
}

}  // namespace devicetool
