/*
 * Turns registry paths typed on the command line into RegPath values and checks them before
 * anything on the phone is written. ParseToolRegPath first requires valid UTF-8 (IsValidUtf8,
 * built on Utf8SequenceLength). It then splits the text at backslashes, maps the first part to a
 * root with RootNamed, and shapes the rest by PathKind. CheckNamesForWriting then tests each name
 * with the registry's own rule. Printable and Shortened fit names onto one line of a message, and
 * ParseToolDword reads DWORD values written in decimal or hex.
 */
#include "tools/device/ToolRegPath.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/Registry.h"
#include "platform/Text.h"

namespace devicetool {
namespace {

using platform::Registry;

std::optional<platform::HKEY> RootNamed(std::string name) {
    // Upper-cases a copy, so hklm, Hklm and hkey_local_machine all match.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "HKLM" || name == "HKEY_LOCAL_MACHINE") return Registry::HKEY_LOCAL_MACHINE;
    if (name == "HKCU" || name == "HKEY_CURRENT_USER") return Registry::HKEY_CURRENT_USER;
    if (name == "HKCR" || name == "HKEY_CLASSES_ROOT") return Registry::HKEY_CLASSES_ROOT;
    return std::nullopt;
}

// The start of a long name is enough to recognise it in a message.
std::string Shortened(std::u16string_view name) {
    constexpr size_t kShown = 24;
    // A 300-character name shows its first 24 characters, then "... (300 characters)".
    if (name.size() <= kShown) return Printable(name);
    return Printable(name.substr(0, kShown)) + "... (" + std::to_string(name.size()) +
           " characters)";
}

}  // namespace

// Converts runs of plain characters to UTF-8 in one piece. flush converts the run ending before
// position end and moves the run start past the escaped character. Only code units below 0x20 and
// 0x7F are escaped, so "a\nb" becomes "a<U+000A>b". The final flush(text.size()) converts the
// tail.
std::string Printable(std::u16string_view text) {
    std::string out;
    size_t plain = 0;
    auto flush = [&](size_t end) {
        out += platform::ToUtf8(text.substr(plain, end - plain));
        plain = end + 1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0x20 && c != 0x7F) continue;
        flush(i);
        char code[12];
        std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
        out += code;
    }
    flush(text.size());
    return out;
}

bool CheckNamesForWriting(const platform::sim::RegPath& path, std::string* error) {
    std::u16string_view rest = path.keyPath;
    // Checks each backslash-separated key name in turn. An empty keyPath skips the loop, and the
    // first failing name stops the check with its own reason.
    while (!rest.empty()) {
        const size_t bs = rest.find(u'\\');
        const std::u16string_view name = rest.substr(0, bs);
        if (const char* problem = platform::sim::RegNameProblem(name)) {
            *error = "the key name '" + Shortened(name) + "' " + problem;
            return false;
        }
        // After the last name, find gives npos and rest becomes empty, which ends the loop.
        rest = bs == std::u16string_view::npos ? std::u16string_view{} : rest.substr(bs + 1);
    }
    if (const char* problem = platform::sim::RegNameProblem(path.valueName)) {
        *error = "the value name '" + Shortened(path.valueName) + "' " + problem;
        return false;
    }
    return true;
}

// Accepts only the lead bytes C2–DF, E0–EF and F0–F4. It then requires the right number of
// continuation bytes of the form 10xxxxxx, building the code point as it goes. For example, E2 82
// AC yields cp 0x20AC and a length of 3.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3, cp = c & 0x07;
    } else {
        return 0;
    }
    // The last continuation byte must lie inside the text; at + extra >= size means the sequence
    // is cut off.
    if (at + extra >= text.size()) return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

bool IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceLength(text, i);
        if (!n) return false;
        i += n;
    }
    return true;
}

// Hex: after 0x come up to 8 digits (total length at most 10), in either case. "0x" alone falls to
// the decimal branch and is refused there. Decimal: 1 to 10 digits, with no leading zero except
// "0" itself. The sum is kept in 64 bits, so 4294967296 is caught by the final check instead of
// wrapping.
std::optional<platform::DWORD> ParseToolDword(const std::string& text) {
    uint64_t value = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (text.size() > 10) return std::nullopt;
        for (size_t i = 2; i < text.size(); ++i) {
            const char c = text[i];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value = value * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                           ? c - '0'
                                                           : (std::tolower(c) - 'a' + 10));
        }
        return static_cast<platform::DWORD>(value);
    }
    if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1)) return std::nullopt;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<platform::DWORD>(value);
}

// With kind Value, "hklm\Comm\Foo\Bar" gives root HKEY_LOCAL_MACHINE, keyPath u"Comm\Foo" and
// valueName u"Bar". With kind Key, all three names go into keyPath. With SubKey, the last name
// goes into valueName.
std::optional<platform::sim::RegPath> ParseToolRegPath(const std::string& text, PathKind kind,
                                                       std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<platform::sim::RegPath> {
        *error = why;
        return std::nullopt;
    };
    if (!IsValidUtf8(text)) return fail("the path is not UTF-8 text");
    const std::string shown = Printable(platform::FromUtf8(text));
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bs = text.find('\\', start);
        // Splitting keeps empty parts, so a doubled or trailing backslash yields an empty name
        // that the check below refuses. Text with no backslash is a single part, the root.
        parts.push_back(text.substr(start, bs == std::string::npos ? std::string::npos : bs - start));
        if (bs == std::string::npos) break;
        start = bs + 1;
    }
    auto root = RootNamed(parts[0]);
    if (!root)
        return fail("'" + Printable(platform::FromUtf8(parts[0])) +
                    "' is not a registry root (HKLM, HKCU or HKCR)");
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i].empty()) return fail("'" + shown + "' has an empty name in it");
    // names counts the parts after the root. Key needs none, so a bare root is a valid key path.
    const size_t names = parts.size() - 1;
    if (kind == PathKind::Value && names < 2)
        return fail("'" + shown + "' needs a key and a value name (ROOT\\Key\\Value)");
    if (kind == PathKind::SubKey && names < 1)
        return fail("'" + shown + "' needs a key below the root (ROOT\\Key)");

    platform::sim::RegPath out;
    out.root = *root;
    const size_t keyEnd = kind == PathKind::Key ? parts.size() : parts.size() - 1;
    for (size_t i = 1; i < keyEnd; ++i) {
        if (i > 1) out.keyPath += u'\\';
        out.keyPath += platform::FromUtf8(parts[i]);
    }
    if (kind != PathKind::Key) {
        const std::string& last = parts.back();
        // Only a Value path turns the exact, case-sensitive name Default into the unnamed value; a
        // SubKey named Default keeps its name.
        out.valueName = kind == PathKind::Value && last == "Default" ? u"" : platform::FromUtf8(last);
    }
    return out;
}

}  // namespace devicetool
