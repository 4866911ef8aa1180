// libFuzzer target: the device profile reader ("NAME.phone"): the INI file under it and its
// [device] and [registry] sections. Every section the INI reader reports must be found
// again by its name; a profile read whole must hold only screen sizes above 0 and
// registry seeds whose bytes fit their type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sim/DeviceProfile.h"
#include "platform/sim/IniFile.h"

namespace {

bool Utf16Ending(const std::string& bytes, size_t nuls) {
    if (bytes.size() % 2 != 0 || bytes.size() < 2 * nuls) return false;
    for (size_t i = bytes.size() - 2 * nuls; i < bytes.size(); ++i)
        if (bytes[i] != '\0') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::sim::IniFile ini;
    std::string error;
    if (ini.Parse(text, &error)) {
        for (const auto& section : ini.Sections()) {
            if (ini.Find(section.name) == nullptr) __builtin_trap();
            for (const auto& entry : section.entries)
                if (!section.Get(entry.first)) __builtin_trap();
        }
    }

    platform::sim::DeviceProfile profile;
    if (!profile.Parse(text, &error)) return 0;
    if (profile.screen.width <= 0 || profile.screen.height <= 0 || profile.screen.dpiX <= 0 ||
        profile.screen.menuBarHeight <= 0)
        __builtin_trap();
    for (const platform::sim::RegistrySeed& seed : profile.registry) {
        bool fits = false;
        switch (seed.type) {
            case platform::REG_DWORD: fits = seed.bytes.size() == 4; break;
            case platform::REG_SZ:
            case platform::REG_EXPAND_SZ: fits = Utf16Ending(seed.bytes, 1); break;
            case platform::REG_MULTI_SZ: fits = Utf16Ending(seed.bytes, 2); break;
            case platform::REG_BINARY: fits = true; break;
            default: break;
        }
        if (!fits) __builtin_trap();
    }
    return 0;
}
