/*
 * Reads and writes a binary string table. The layout is a magic prefix, a section count, then for
 * each section a length-prefixed name, an entry count and length-prefixed key/value pairs. All
 * integers are 32-bit little-endian, and values are zero-terminated UTF-16LE. Section names and
 * keys pass through LangNormalize both when stored and when looked up. Each section maps keys to
 * positions, while TLang maps names to sections and keeps a bucket index keyed by LangHash of
 * "SECTION.KEY". Read loads everything, ReadHeader only the LANG section, and ReadRest adds the
 * remaining sections afterwards; each of them rebuilds the index. ParseLocales and FormatLocales
 * convert hex locale lists between text and numbers.
 */
#include "ui/Lang.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Every byte up to space counts as blank, control bytes included; bytes from 0x80 upward do not.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Little-endian cursor over a file image; every read checks what is left.
class Cursor {
  public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

    bool ReadInt(int32_t* value) {
        // pos_ never exceeds the size, so this subtraction cannot wrap.
        if (bytes_.size() - pos_ < 4) return false;
        uint32_t v = 0;
        // Byte 3 is read first and shifted up, so bytes 01 02 03 04 give 0x04030201.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes_[pos_ + i]);
        pos_ += 4;
        *value = static_cast<int32_t>(v);
        return true;
    }
    bool ReadBytes(int32_t length, std::string_view* out) {
        // A negative length fails, so a corrupt length never turns into a huge size_t.
        if (length < 0 || bytes_.size() - pos_ < static_cast<size_t>(length)) return false;
        *out = bytes_.substr(pos_, static_cast<size_t>(length));
        pos_ += static_cast<size_t>(length);
        return true;
    }
    bool ReadSized(std::string_view* out) {
        int32_t length = 0;
        return ReadInt(&length) && ReadBytes(length, out);
    }
    size_t Left() const { return bytes_.size() - pos_; }

  private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// UTF-16LE up to the first zero unit; an odd last byte is ignored.
std::u16string DecodeValue(std::string_view raw) {
    std::u16string value;
    value.reserve(raw.size() / 2);
    // The condition i + 1 < size stops before an odd trailing byte.
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                              (static_cast<unsigned char>(raw[i + 1]) << 8));
        if (unit == 0) break;
        value.push_back(unit);
    }
    return value;
}

}  // namespace

std::string LangNormalize(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    std::string result(text.substr(begin, end - begin));
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

uint8_t LangHash(std::string_view fullKey) {
    uint8_t hash = 0;
    for (size_t i = 0; i < fullKey.size(); ++i)
        hash ^= static_cast<uint8_t>((static_cast<unsigned char>(fullKey[i]) + 8 * (i + 1)) & 0xFF);
    return hash;
}

std::vector<platform::WORD> ParseLocales(std::u16string_view text) {
    std::vector<platform::WORD> locales;
    uint32_t value = 0;
    int digits = 0;
    bool bad = false;
    // A token is kept only if it has digits, no bad character and fits in 16 bits: "409;x1" keeps
    // 0x409 and drops "x1".
    auto finish = [&] {
        if (digits > 0 && !bad && value <= 0xFFFF)
            locales.push_back(static_cast<platform::WORD>(value));
        value = 0;
        digits = 0;
        bad = false;
    };
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u',' || c == u';') {
            finish();
            continue;
        }
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        // A ninth digit marks the token bad, so value never goes past eight hex digits and cannot
        // overflow 32 bits.
        if (digit < 0 || digits >= 8) {
            bad = true;
        } else {
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        ++digits;
    }
    finish();
    return locales;
}

std::string FormatLocales(const std::vector<platform::WORD>& locales) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (platform::WORD locale : locales) {
        if (!text.empty()) text += ' ';
        // Values below 0x100 are written with two digits and the rest with four: {0x09, 0x409}
        // becomes "09 0409".
        int width = locale < 0x100 ? 2 : 4;
        for (int i = width - 1; i >= 0; --i) text += kHex[(locale >> (4 * i)) & 0xF];
    }
    return text;
}

PLangEntry TLangSection::Find(std::string_view key) const {
    auto found = Positions.find(LangNormalize(key));
    return found == Positions.end() ? nullptr : &Entries[found->second];
}

void TLangSection::Reserve(size_t more) {
    Entries.reserve(Entries.size() + more);
    Positions.reserve(Positions.size() + more);
}

void TLangSection::AddEntry(std::string_view key, std::u16string value) {
    std::string normalized = LangNormalize(key);
    // When a key repeats after normalizing, the first value stays and the later one is dropped.
    if (!Positions.emplace(normalized, Entries.size()).second) return;
    TLangEntry entry;
    // FullKey is the "SECTION.KEY" form that BuildIndex hashes and FindFullKey compares.
    entry.FullKey = Name + "." + normalized;
    entry.Key = std::move(normalized);
    entry.Value = std::move(value);
    Entries.push_back(std::move(entry));
}

TLangSection* TLang::AddSection(std::string_view name) {
    std::string normalized = LangNormalize(name);
    // A name that repeats returns the existing section, so entries spread over several sections of
    // that name end up together.
    if (TLangSection* existing = FindSection(normalized)) return existing;
    auto section = std::make_unique<TLangSection>();
    section->Name = normalized;
    Sections.push_back(std::move(section));
    sectionsByName_[normalized] = Sections.back().get();
    return Sections.back().get();
}

TLangSection* TLang::FindSection(std::string_view name) const {
    auto found = sectionsByName_.find(LangNormalize(name));
    return found == sectionsByName_.end() ? nullptr : found->second;
}

void TLang::BuildIndex() {
    // Counting first lets each bucket be reserved at its exact final size.
    std::array<uint32_t, kBuckets> sizes{};
    for (const auto& section : Sections)
        for (const TLangEntry& entry : section->Entries) ++sizes[LangHash(entry.FullKey)];
    for (size_t b = 0; b < kBuckets; ++b) {
        Index[b].clear();
        Index[b].reserve(sizes[b]);
    }
    for (uint32_t s = 0; s < Sections.size(); ++s) {
        const auto& entries = Sections[s]->Entries;
        for (uint32_t e = 0; e < entries.size(); ++e)
            Index[LangHash(entries[e].FullKey)].push_back({s, e});
    }
}

PLangEntry TLang::FindFullKey(std::string_view key) const {
    std::string wanted = LangNormalize(key);
    // Only the hash's bucket is scanned, and whole keys are compared to tell colliding keys apart.
    for (const IndexRef& ref : Index[LangHash(wanted)]) {
        const TLangEntry& entry = Sections[ref.section]->Entries[ref.entry];
        if (entry.FullKey == wanted) return &entry;
    }
    return nullptr;
}

bool TLang::HasMagic(std::string_view bytes) {
    const size_t length = sizeof(kLangMagic) - 1;
    // sizeof minus 1 leaves out the literal's terminating zero.
    return bytes.size() >= length && std::memcmp(bytes.data(), kLangMagic, length) == 0;
}

bool TLang::Parse(std::string_view bytes, bool (*keep)(const TLangSection&)) {
    if (!HasMagic(bytes)) return false;
    Cursor cursor(bytes.substr(sizeof(kLangMagic) - 1));
    int32_t sectionCount = 0;
    // A negative section count makes the whole parse fail.
    bool ok = cursor.ReadInt(&sectionCount) && sectionCount >= 0;
    for (int32_t s = 0; ok && s < sectionCount; ++s) {
        std::string_view name;
        int32_t entryCount = 0;
        ok = cursor.ReadSized(&name) && cursor.ReadInt(&entryCount) && entryCount >= 0;
        // With keep null nothing is stored and the bytes are only checked. keep runs after
        // AddSection, so in ReadHeader every section name is created, but only LANG gets entries.
        TLangSection* section = ok && keep ? AddSection(name) : nullptr;
        if (section && !keep(*section)) section = nullptr;
        // Room for the section's entries at once rather than growing entry by entry; the
        // count is only trusted as far as the bytes left could hold it.
        if (section)
            section->Reserve(std::min<size_t>(static_cast<size_t>(entryCount), cursor.Left() / 8));
        // Each entry needs at least 8 bytes for its two lengths, which explains the divisor above;
        // skipped sections are still read and checked entry by entry.
        for (int32_t e = 0; ok && e < entryCount; ++e) {
            std::string_view key, value;
            ok = cursor.ReadSized(&key) && cursor.ReadSized(&value);
            if (ok && section) section->AddEntry(key, DecodeValue(value));
        }
    }
    // Any short read or negative count makes this false; bytes after the last section are not
    // examined.
    return ok;
}

bool TLang::Read(std::string_view bytes) {
    Sections.clear();
    sectionsByName_.clear();
    for (auto& bucket : Index) bucket.clear();
    Complete = true;
    // On failure every section is dropped so that no partial table remains; the buckets are
    // already empty.
    if (!Parse(bytes, [](const TLangSection&) { return true; })) {
        Sections.clear();
        sectionsByName_.clear();
        return false;
    }
    BuildIndex();
    return true;
}

bool TLang::ReadHeader(std::string_view bytes) {
    Sections.clear();
    sectionsByName_.clear();
    for (auto& bucket : Index) bucket.clear();
    Complete = false;
    // Only LANG is kept, and Complete stays false until ReadRest succeeds.
    if (!Parse(bytes, [](const TLangSection& section) { return section.Name == "LANG"; })) {
        Sections.clear();
        sectionsByName_.clear();
        return false;
    }
    BuildIndex();
    return true;
}

bool TLang::ReadRest(std::string_view bytes) {
    // Checked whole first, so that a damaged image adds nothing.
    if (!Parse(bytes, nullptr)) return false;
    // Entries already there are found first and stay: a header's entries are not doubled.
    Parse(bytes, [](const TLangSection&) { return true; });
    // The added entries are missing from the index until it is rebuilt here.
    BuildIndex();
    Complete = true;
    return true;
}

std::string WriteLangFile(const std::vector<TLangSourceSection>& sections) {
    // The magic is written without its terminating zero, as HasMagic expects.
    std::string out(kLangMagic, sizeof(kLangMagic) - 1);
    auto putInt = [&out](uint32_t v) {
        // Low byte first, matching Cursor::ReadInt.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto putText = [&](std::string_view text) {
        putInt(static_cast<uint32_t>(text.size()));
        out.append(text);
    };
    putInt(static_cast<uint32_t>(sections.size()));
    for (const TLangSourceSection& section : sections) {
        putText(section.Name);
        putInt(static_cast<uint32_t>(section.Entries.size()));
        for (const auto& [key, value] : section.Entries) {
            putText(key);
            // An empty value is written as length 0 with no terminator; DecodeValue returns an
            // empty string either way.
            if (value.empty()) {
                putInt(0);
                continue;
            }
            // The length includes the terminating zero unit: "Hi" takes (2 + 1) * 2 = 6 bytes.
            putInt(static_cast<uint32_t>((value.size() + 1) * 2));
            for (char16_t unit : value) {
                out.push_back(static_cast<char>(unit & 0xFF));
                out.push_back(static_cast<char>(unit >> 8));
            }
            out.append(2, '\0');
        }
    }
    return out;
}
