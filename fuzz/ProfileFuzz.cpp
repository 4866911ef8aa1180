// libFuzzer target: the INI reader under the device profile files ("NAME.phone"). Every
// section it reports must be found again by its name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sim/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::sim::IniFile ini;
    std::string error;
    if (!ini.Parse(text, &error)) return 0;
    for (const auto& section : ini.Sections()) {
        if (ini.Find(section.name) == nullptr) __builtin_trap();
        for (const auto& entry : section.entries)
            if (!section.Get(entry.first)) __builtin_trap();
    }
    return 0;
}
