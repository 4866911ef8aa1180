/*
 * Reads phone profiles. LoadFile reads a file of at most 1 MiB, and Parse hands the text to the
 * INI reader. It then copies the [device] keys into fields and turns each [registry] entry into a
 * typed byte seed through ParseRegistryValue. Load, Exists and List find profiles by name in
 * ProfileDirectory(), accepting only names that IsValidName allows.
 */
#include "platform/sim/DeviceProfile.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "platform/Text.h"

#ifndef ZLVN_PROFILE_DIR
// Used when the build names no directory; the path is relative, so it resolves against the working
// directory.
#define ZLVN_PROFILE_DIR "profiles"
#endif

namespace platform::sim {
namespace {

// Decimal, or hex after "0x"; the whole text must be a number no larger than max. "0x0409" gives
// 1033, while "12abc", "-1" and a bare "0x" (read as decimal, stopping at the x) fail.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t* out) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (ec != std::errc() || p != text.data() + text.size() || v > max) return false;
    *out = v;
    return true;
}

// Little-endian: u'A' becomes the bytes 41 00.
void AppendUtf16(std::string* bytes, std::u16string_view text) {
    for (char16_t c : text) {
        bytes->push_back(static_cast<char>(c & 0xFF));
        bytes->push_back(static_cast<char>(c >> 8));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseRegistryValue(std::string_view spec, DWORD* type, std::string* bytes,
                        std::string* error) {
    // Split at the first colon only, so "string:a:b" stores the text "a:b".
    size_t colon = spec.find(':');
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (colon == std::string_view::npos) return fail("value needs a type prefix (dword:, string:, ...)");
    std::string_view kind = spec.substr(0, colon);
    std::string_view body = spec.substr(colon + 1);
    bytes->clear();
    if (kind == "dword") {
        uint64_t v = 0;
        if (!ParseNumber(body, 0xFFFFFFFFu, &v)) return fail("bad dword '" + std::string(body) + "'");
        *type = REG_DWORD;
        // Four bytes, low byte first: "dword:0x12345678" gives 78 56 34 12.
        for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    } else if (kind == "string" || kind == "expand") {
        *type = kind == "string" ? REG_SZ : REG_EXPAND_SZ;
        AppendUtf16(bytes, FromUtf8(body));
        // One UTF-16 NUL ends the text: "string:Hi" gives 48 00 69 00 00 00.
        AppendUtf16(bytes, std::u16string(1, u'\0'));
    } else if (kind == "multi") {
        *type = REG_MULTI_SZ;
        std::u16string items = FromUtf8(body);
        std::replace(items.begin(), items.end(), u'|', u'\0');
        AppendUtf16(bytes, items);
        // Each '|' became a NUL that ends one item, and two more NULs end the last item and the
        // list: "multi:A|B" gives the UTF-16 units A, NUL, B, NUL, NUL.
        AppendUtf16(bytes, std::u16string(2, u'\0'));
    } else if (kind == "hex") {
        *type = REG_BINARY;
        std::string digits;
        // Spaces and commas may separate bytes: "hex:01, ab" gives 01 AB, and an empty body gives
        // no bytes.
        for (char c : body)
            if (c != ' ' && c != ',') digits.push_back(c);
        if (digits.size() % 2) return fail("odd number of hex digits");
        for (size_t i = 0; i < digits.size(); i += 2) {
            int hi = HexDigit(digits[i]), lo = HexDigit(digits[i + 1]);
            if (hi < 0 || lo < 0) return fail("bad hex digit");
            bytes->push_back(static_cast<char>(hi * 16 + lo));
        }
    } else {
        return fail("unknown value type '" + std::string(kind) + "'");
    }
    return true;
}

bool DeviceProfile::Parse(std::string_view text, std::string* error) {
    // Stored before parsing, so it holds the text even when parsing fails.
    source = text;
    if (!ini.Parse(text, error)) return false;
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    // Keys match in any case, and keys missing from the section keep their current values, which
    // are the defaults for a new profile.
    if (const IniFile::Section* device = ini.Find("device")) {
        for (const auto& [key, value] : device->entries) {
            uint64_t n = 0;
            if (EqualsIgnoringAsciiCase(key, "oem")) {
                oem = value;
            } else if (EqualsIgnoringAsciiCase(key, "ui_language")) {
                if (!ParseNumber(value, 0xFFFF, &n)) return fail("device: bad ui_language '" + value + "'");
                uiLanguage = static_cast<WORD>(n);
            } else if (EqualsIgnoringAsciiCase(key, "screen_width") ||
                       EqualsIgnoringAsciiCase(key, "screen_height") ||
                       EqualsIgnoringAsciiCase(key, "dpi") ||
                       EqualsIgnoringAsciiCase(key, "menu_bar_height")) {
                // Sizes must lie in 1..100000; dpi sets both dpiX and dpiY.
                if (!ParseNumber(value, 100000, &n) || n == 0) return fail("device: bad " + key + " '" + value + "'");
                int v = static_cast<int>(n);
                if (EqualsIgnoringAsciiCase(key, "screen_width")) screen.width = v;
                else if (EqualsIgnoringAsciiCase(key, "screen_height")) screen.height = v;
                else if (EqualsIgnoringAsciiCase(key, "menu_bar_height")) screen.menuBarHeight = v;
                else screen.dpiX = screen.dpiY = v;
            }
            // Keys this reader does not know belong to other services.
        }
    }
    // Rebuilt in entry order; at the first bad entry, parsing stops with the entries before it
    // already in registry.
    registry.clear();
    if (const IniFile::Section* reg = ini.Find("registry")) {
        for (const auto& [path, value] : reg->entries) {
            RegistrySeed seed;
            seed.path = path;
            std::string why;
            if (!ParseRegistryValue(value, &seed.type, &seed.bytes, &why))
                return fail("registry: " + path + ": " + why);
            registry.push_back(std::move(seed));
        }
    }
    return true;
}

bool DeviceProfile::IsValidName(std::string_view name) {
    // A valid name can hold no '.', '/' or '\\', so joining it into a path yields a single file
    // name in ProfileDirectory().
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

std::string DeviceProfile::ProfileDirectory() {
    const char* env = std::getenv("ZELVANET_PROFILES");
    // An empty variable counts as unset.
    return env && *env ? env : ZLVN_PROFILE_DIR;
}

std::optional<DeviceProfile> DeviceProfile::LoadFile(const std::string& hostPath,
                                                     std::string* error) {
    std::string text;
    {
        std::error_code ec;
        auto size = std::filesystem::file_size(hostPath, ec);
        // Files over 1 MiB, and files whose size cannot be read, get the same error as a file that
        // cannot be opened.
        if (ec || size > (1u << 20)) {
            if (error) *error = "cannot read profile " + hostPath;
            return std::nullopt;
        }
    }
    FILE* f = std::fopen(hostPath.c_str(), "rb");
    if (!f) {
        if (error) *error = "cannot read profile " + hostPath;
        return std::nullopt;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    DeviceProfile profile;
    // The name is the file's stem: "/p/pocket.phone" gives "pocket".
    profile.name = std::filesystem::path(hostPath).stem().string();
    std::string why;
    if (!profile.Parse(text, &why)) {
        if (error) *error = hostPath + ": " + why;
        return std::nullopt;
    }
    return profile;
}

std::optional<DeviceProfile> DeviceProfile::Load(std::string_view name, std::string* error) {
    if (!IsValidName(name)) {
        if (error) *error = "bad profile name '" + std::string(name) + "'";
        return std::nullopt;
    }
    if (!Exists(name)) {
        if (error) *error = "no profile '" + std::string(name) + "'";
        return std::nullopt;
    }
    return LoadFile(ProfileDirectory() + "/" + std::string(name) + ".phone", error);
}

bool DeviceProfile::Exists(std::string_view name) {
    std::error_code ec;
    return IsValidName(name) &&
           std::filesystem::is_regular_file(ProfileDirectory() + "/" + std::string(name) + ".phone", ec);
}

std::vector<std::string> DeviceProfile::List() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code overload, a missing or unreadable directory yields an empty list instead
    // of an exception; the names are sorted.
    for (const auto& entry : std::filesystem::directory_iterator(ProfileDirectory(), ec)) {
        if (entry.path().extension() == ".phone" && IsValidName(entry.path().stem().string()))
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform::sim
