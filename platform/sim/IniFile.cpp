/*
 * Parses INI text into an ordered list of sections, each an ordered list of key/value pairs, and
 * answers case-insensitive lookups over it. Parse walks the text line by line, checks every line
 * for well-formed UTF-8, and appends each entry to the section named by the last header. Load only
 * reads a host file into memory and hands it to Parse. Lookups go through Find to a section and
 * then Section::Get to its last matching entry. A failed parse clears every section, so callers
 * never see a half-read file.
 */
#include "platform/sim/IniFile.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace platform::sim {
namespace {

// Strips spaces and tabs at both ends and a trailing '\r', so files with CRLF line ends parse the
// same as LF ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 0x80 to 0xC1 and 0xF5 and above are rejected here, which already rules out
        // overlong two-byte forms. Example: C3 A9 gives cp = 0x03, then 0x03 << 6 | 0x29 = 0xE9,
        // which is accepted.
        if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
        else return false;
        // The last continuation byte sits at i + extra, so that index must be below the size; a
        // sequence cut off at the end of the line fails here.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = cp << 6 | (next & 0x3F);
        }
        // E0 80 80 decodes to 0, which is below 0x800, and is rejected as overlong; ED A0 80
        // decodes to 0xD800, a surrogate.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Searches from the back, so a key given twice yields its last value.
std::optional<std::string> IniFile::Section::Get(std::string_view key) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (EqualsIgnoringAsciiCase(it->first, key)) return it->second;
    return std::nullopt;
}

bool IniFile::Parse(std::string_view text, std::string* error) {
    // Cleared first, so a second Parse replaces the earlier result rather than adding to it.
    sections_.clear();
    // Points into sections_. It is set again after every header, and entries go into the section's
    // own vector, so sections_ only grows right before current is pointed at the new last element.
    Section* current = nullptr;
    size_t lineNo = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // A final line without '\n' consumes the rest of the text and ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNo;
        // A UTF-8 byte-order mark is dropped, but only on the first line.
        if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line = Trim(line.substr(3));
        auto fail = [&](const char* what) {
            if (error) *error = "line " + std::to_string(lineNo) + ": " + what;
            sections_.clear();
            return false;
        };
        // Comments too: a file that is not UTF-8 text is damaged, not half read.
        if (!IsUtf8(line)) return fail("not UTF-8 text");
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // Rejects "[", "[]" and "[name". "[ ]" passes this test and then fails the empty-name
            // check once it is trimmed.
            if (line.back() != ']' || line.size() < 3) return fail("bad section header");
            std::string_view name = Trim(line.substr(1, line.size() - 2));
            if (name.empty()) return fail("empty section name");
            current = nullptr;
            for (auto& s : sections_)
                if (EqualsIgnoringAsciiCase(s.name, name)) current = &s;
            if (!current) {
                sections_.push_back(Section{std::string(name), {}});
                current = &sections_.back();
            }
            continue;
        }
        // Splits at the first '=', so a value may itself contain '='; "a = b=c" gives key "a" and
        // value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected key = value");
        if (!current) return fail("entry outside a section");
        std::string_view key = Trim(line.substr(0, eq));
        if (key.empty()) return fail("empty key");
        current->entries.emplace_back(std::string(key), std::string(Trim(line.substr(eq + 1))));
    }
    return true;
}

// Binary mode passes the bytes on unchanged; Trim removes the '\r' of CRLF lines.
bool IniFile::Load(const std::string& hostPath, std::string* error) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + hostPath;
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return Parse(buffer.str(), error);
}

// Parse merges repeated headers, so at most one section can match.
const IniFile::Section* IniFile::Find(std::string_view section) const {
    for (const auto& s : sections_)
        if (EqualsIgnoringAsciiCase(s.name, section)) return &s;
    return nullptr;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const Section* s = Find(section);
    return s ? s->Get(key) : std::nullopt;
}

}  // namespace platform::sim
