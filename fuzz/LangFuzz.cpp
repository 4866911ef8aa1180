// libFuzzer target: the .lang reader and the lookups over what it read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/Lang.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TLang lang;
    if (!lang.Read(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    for (const auto& section : lang.Sections) {
        for (const TLangEntry& entry : section->Entries) {
            if (lang.FindFullKey(entry.FullKey) == nullptr) __builtin_trap();
            (void)ParseLocales(entry.Value);
        }
        (void)lang.FindSection(section->Name);
    }
    return 0;
}
