/*
 * Turns language source text into named sections of key/text entries with the texts in UTF-16.
 * Each line is trimmed and then skipped, read as a section header, or read as an entry whose text
 * is unescaped and then strictly decoded from UTF-8. The first problem stops parsing with a
 * message that starts with the line number. Section names and keys are compared with ASCII case
 * ignored.
 */
#include "tools/langc/LangSource.h"

#include <set>

namespace {

// Strips only blanks, tabs and carriage returns; the caller has already split on '\n', so a CRLF
// line loses its '\r' here.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Strict UTF-8 to UTF-16 (surrogate pairs above the basic plane).
bool DecodeUtf8(std::string_view s, std::u16string* out) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0;
        int more = 0;
        // The lead byte fixes how many continuation bytes follow: 0xC3 gives more = 1 and cp =
        // 0x03, and a following 0xA9 makes cp (0x03 << 6) | 0x29 = 0xE9.
        if (c < 0x80)
            cp = c;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, more = 1;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, more = 2;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, more = 3;
        else
            return false;
        if (more > 0 && i + static_cast<size_t>(more) >= s.size()) return false;
        for (int k = 1; k <= more; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Rejects overlong forms (two bytes encoding a value below 0x80, say), values past the
        // Unicode range and encoded surrogates.
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        // Splits into a surrogate pair: U+1F600 becomes 0xF600, giving 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

}  // namespace

bool ParseLangSource(std::string_view text, std::vector<TLangSourceSection>* sections,
                     std::string* error) {
    // On failure, sections keeps what was parsed before the failing line; error is written only on
    // failure.
    sections->clear();
    std::set<std::string> sectionNames, keys;
    size_t lineNumber = 0;
    auto fail = [&](const std::string& message) {
        *error = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    // A leading UTF-8 byte order mark is dropped; line numbering still starts at 1 on the line
    // after it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        ++lineNumber;
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("section line without ']'");
            std::string name(Trim(line.substr(1, line.size() - 2)));
            if (name.empty()) return fail("empty section name");
            if (!sectionNames.insert(Upper(name)).second)
                return fail("section [" + name + "] given twice");
            sections->push_back({name, {}});
            // Keys are checked per section, so the same key may appear under different sections.
            keys.clear();
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail("expected [section] or key = text");
        // Checked after the '=' test, so a stray line before any section reports the format error
        // first.
        if (sections->empty()) return fail("entry before the first section");
        std::string key(Trim(line.substr(0, equals)));
        if (key.empty()) return fail("empty key");
        if (!keys.insert(Upper(key)).second) return fail("key " + key + " given twice");
        std::string_view raw = Trim(line.substr(equals + 1));
        std::string unescaped;
        for (size_t i = 0; i < raw.size(); ++i) {
            // Escapes are resolved before decoding, which works because both are ASCII; a trailing
            // lone backslash, or one before any other character, is copied as is.
            if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'n' || raw[i + 1] == '\\')) {
                unescaped += raw[i + 1] == 'n' ? "\r\n" : "\\";
                ++i;
            } else {
                unescaped += raw[i];
            }
        }
        std::u16string value;
        if (!DecodeUtf8(unescaped, &value)) return fail("text is not UTF-8");
        sections->back().Entries.emplace_back(key, std::move(value));
    }
    return true;
}
