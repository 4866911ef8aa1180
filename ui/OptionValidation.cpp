/*
 * Standalone checks of option text: trimming blanks, parsing a whole number, testing a dotted IPv4
 * form and testing the characters allowed in a name. The functions share no state, and IsPlainName
 * is the only one that builds on another.
 */
#include "ui/OptionValidation.h"

#include <charconv>

std::string TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

bool ParseWholeNumber(std::string_view text, int64_t* value) {
    const char* first = text.data();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    if (first == last || *first < '0' || *first > '9') return false;
    // Parsed without the sign so that "+-5" and "--5" fail; the magnitude check keeps
    // the smallest 64-bit value out, which no option needs.
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(first, last, magnitude, 10);
    // end != last refuses trailing text: "12ab" parses 12 but stops at 'a', so it fails; digits
    // past 64 unsigned bits give result_out_of_range.
    if (error != std::errc() || end != last) return false;
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool IsIPv4Address(std::string_view text) {
    int parts = 0;
    size_t pos = 0;
    while (true) {
        size_t dot = text.find('.', pos);
        // With no dot left, the count is npos, which takes the rest of the text; "1.2.3.4." ends
        // in an empty part and fails.
        std::string_view part = text.substr(pos, dot == std::string_view::npos ? dot : dot - pos);
        // Three digits at most keep value at 999 or below; leading zeros such as "010" pass here.
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    // A text with fewer or more parts, such as "1.2.3" or "1.2.3.4.5", fails on the count.
    return parts == 4;
}

bool HasNoControlCharacters(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

bool IsPlainName(std::string_view text) {
    if (!HasNoControlCharacters(text)) return false;
    return text.find_first_of("\\<>&\"'") == std::string_view::npos;
}
