#pragma once
// A device profile: the description of one phone model in a small INI file
// ("NAME.phone"). This reader knows the [device] and [registry] sections; other
// sections stay available through `ini` for the services that understand them.
//
// [device]    oem, ui_language (0x0409), screen_width, screen_height, dpi, menu_bar_height
// [registry]  PATH = dword:N | string:TEXT | expand:TEXT | multi:A|B|C | hex:01ab
//             (PATH in the program's registry path form; values are seeded at creation)
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemInfo.h"
#include "platform/Types.h"
#include "platform/sim/IniFile.h"

namespace platform::sim {

struct RegistrySeed {
    std::string path;  // UTF-8
    DWORD type = REG_NONE;
    std::string bytes;
};

struct DeviceProfile {
    std::string name;
    std::string oem = "Generic Phone";  // UTF-8
    WORD uiLanguage = 0x0409;
    ScreenMetrics screen;
    std::vector<RegistrySeed> registry;
    IniFile ini;
    std::string source;  // the profile's text as read

    bool Parse(std::string_view text, std::string* error);
    // Loads NAME.phone from ProfileDirectory(). Names are plain words: letters, digits,
    // '-' and '_'.
    static std::optional<DeviceProfile> Load(std::string_view name, std::string* error);
    static std::optional<DeviceProfile> LoadFile(const std::string& hostPath, std::string* error);
    // $ZELVANET_PROFILES when set, else the folder the build was made from.
    static std::string ProfileDirectory();
    static std::vector<std::string> List();
    // True when ProfileDirectory() holds the profile of that (valid) name.
    static bool Exists(std::string_view name);
    static bool IsValidName(std::string_view name);
};

// Parses "dword:N" (decimal or 0x hex), "string:T", "expand:T", "multi:A|B", "hex:0a1b" into
// a registry type and its bytes (texts UTF-8 → UTF-16LE with the terminating NULs).
bool ParseRegistryValue(std::string_view spec, DWORD* type, std::string* bytes,
                        std::string* error);

}  // namespace platform::sim
