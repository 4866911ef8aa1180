#pragma once
// One language file in memory and its reader. Platform- and GUI-free so that the reader
// can be fuzzed on its own; the languages object (ui/Languages.h) owns the files.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Types.h"

struct TLangEntry {
    std::string Key;      // trimmed, upper case
    std::string FullKey;  // section name + "." + key
    std::u16string Value;
};
using PLangEntry = const TLangEntry*;

struct TLangSection {
    std::string Name;  // trimmed, upper case
    std::vector<TLangEntry> Entries;
    // Key -> position in Entries, so that big files load in linear time.
    std::unordered_map<std::string, size_t> Positions;

    // The first entry of the key (compared trimmed, case-insensitively), or nullptr.
    PLangEntry Find(std::string_view key) const;
    // A key already present is not replaced: the first entry wins.
    void AddEntry(std::string_view key, std::u16string value);
    void Reserve(size_t more);
};

struct TLangMenu {
    std::string Name;
    int32_t Index = 0;
};

class TLang {
  public:
    static constexpr int kBuckets = 256;

    std::string Name;
    std::string FileName;
    std::u16string Description;
    std::u16string Native;
    bool IsMaster = false;
    std::vector<platform::WORD> Locales;
    // Sections are held by pointer: the languages object keeps a reference to its
    // current section while later files load.
    std::vector<std::unique_ptr<TLangSection>> Sections;

    // A repeated section name continues the existing section.
    TLangSection* AddSection(std::string_view name);
    TLangSection* FindSection(std::string_view name) const;
    // Lookup by full key ("SECTION.KEY", any case, blanks around it ignored).
    PLangEntry FindFullKey(std::string_view key) const;
    void BuildIndex();

    // Parses a whole file image. False (and this language left empty) when the magic
    // differs or a declared length runs past the end or is negative.
    bool Read(std::string_view bytes);
    // Like Read, but keeps the entries of the "lang" section only (every section is
    // there, the others empty): enough to list and choose the language. The same image
    // is judged damaged as by Read.
    bool ReadHeader(std::string_view bytes);
    // Adds the entries a header read left out; sections already handed out stay valid.
    // False, and nothing changed, when the image is damaged.
    bool ReadRest(std::string_view bytes);
    static bool HasMagic(std::string_view bytes);
    // False after ReadHeader until ReadRest.
    bool Complete = true;

  private:
    // Checks every length of the image (nothing stored); with `keep`, stores the
    // entries of the sections `keep` accepts.
    bool Parse(std::string_view bytes, bool (*keep)(const TLangSection&));

    struct IndexRef {
        uint32_t section;
        uint32_t entry;
    };
    std::array<std::vector<IndexRef>, kBuckets> Index;
    std::unordered_map<std::string, TLangSection*> sectionsByName_;
};

// Helpers shared by the language code.
std::string LangNormalize(std::string_view text);  // trimmed, ASCII upper case
uint8_t LangHash(std::string_view fullKey);
// Hexadecimal identifiers separated by blanks, commas, semicolons or line breaks.
std::vector<platform::WORD> ParseLocales(std::u16string_view text);
// "0409 07" style: two digits below 0x100, four otherwise, upper case.
std::string FormatLocales(const std::vector<platform::WORD>& locales);

inline constexpr char kLangMagic[] = "ZLVNLANG10";
inline constexpr char16_t kTranslationError[] = u"TRANSLATION ERROR";

// The file image of sections and entries in order (the inverse of TLang::Read), for the
// build-time compiler and for tests.
struct TLangSourceSection {
    std::string Name;
    std::vector<std::pair<std::string, std::u16string>> Entries;
};
std::string WriteLangFile(const std::vector<TLangSourceSection>& sections);
