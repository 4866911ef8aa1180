/*
 * Trims and upper-cases names so they can be compared, and copies driver and registry texts and
 * numbers into owned values, each read stopped by a zero, a field size, a unit limit or a buffer
 * end.
 */
#include "drivers/RecordText.h"

#include <cstring>
#include <vector>

#include "core/RegistryHelpers.h"
#include "platform/Text.h"
#include "platform/Types.h"

std::string TrimText(std::string_view text) {
    // Every byte at or below the space counts as blank, control characters included; the unsigned
    // cast keeps bytes above 127 from reading as negative and being trimmed.
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return std::string(text.substr(first, last - first));
}

std::string UpperText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only ASCII a to z change; bytes above 127 stay as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string UpperTrimmed(std::string_view text) { return UpperText(TrimText(text)); }

bool SameName(std::string_view a, std::string_view b) { return UpperTrimmed(a) == UpperTrimmed(b); }

std::string FieldText(const char* field, size_t fieldSize, size_t maxChars) {
    if (!field) return {};
    // With no zero inside the limit the whole limit is taken: a 16-byte field read with maxChars 8
    // gives at most 8 characters.
    const size_t limit = std::min(fieldSize, maxChars);
    const void* zero = std::memchr(field, 0, limit);
    const size_t length = zero ? static_cast<const char*>(zero) - field : limit;
    return std::string(field, length);
}

std::string PointerText(const char16_t* text, size_t maxUnits) {
    if (!text) return {};
    size_t length = 0;
    while (length < maxUnits && text[length] != 0) ++length;
    return platform::Narrow(std::u16string_view(text, length));
}

uint32_t ReadDWordValue(std::string_view path, uint32_t defaultValue) {
    platform::DWORD type = 0;
    std::vector<uint8_t> data;
    if (!RegReadRaw(path, &type, &data) || data.empty() || data.size() > 4) return defaultValue;
    uint32_t value = 0;
    // Bytes are assembled little-endian: the two bytes 0x34 0x12 give 0x1234.
    for (size_t i = 0; i < data.size(); ++i) value |= uint32_t(data[i]) << (8 * i);
    return value;
}

std::string BufferText(const char16_t* text, const unsigned char* begin, const unsigned char* end) {
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    if (!text || at < begin || at >= end) return {};
    std::u16string wide;
    // The loop needs two bytes left, so an odd trailing byte at the buffer's end is dropped.
    for (; at + 1 < end; at += 2) {
        char16_t unit;
        std::memcpy(&unit, at, sizeof unit);
        if (unit == 0) break;
        wide.push_back(unit);
    }
    return platform::Narrow(wide);
}
