// libFuzzer target: the language source text the build compiles into .lang files. What
// parses must compile to a file the program reads back with every entry in place.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/langc/LangSource.h"
#include "ui/Lang.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TLangSourceSection> sections;
    std::string error;
    if (!ParseLangSource(std::string_view(reinterpret_cast<const char*>(data), size), &sections, &error))
        return 0;
    TLang lang;
    if (!lang.Read(WriteLangFile(sections))) __builtin_trap();
    // The reader trims every blank and control character around names, the source only
    // blanks: names that end up the same are not compared.
    std::map<std::pair<std::string, std::string>, int> named;
    for (const TLangSourceSection& section : sections)
        for (const auto& entry : section.Entries) ++named[{LangNormalize(section.Name), LangNormalize(entry.first)}];
    for (const TLangSourceSection& section : sections)
        for (const auto& [key, value] : section.Entries) {
            if (named[{LangNormalize(section.Name), LangNormalize(key)}] > 1) continue;
            const TLangSection* read = lang.FindSection(LangNormalize(section.Name));
            const auto entry = read ? read->Find(key) : nullptr;
            // A text ends at its first NUL in the file.
            if (entry == nullptr || entry->Value != value.substr(0, value.find(u'\0'))) __builtin_trap();
        }
    return 0;
}
