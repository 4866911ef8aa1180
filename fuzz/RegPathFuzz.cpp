// libFuzzer target: registry paths and values as the program's helpers, the simulated
// phone and zlvn-device parse them. The input is a path, a NUL, then a value's bytes;
// the helpers write the value at the path and read it back in every form on a phone
// registry (a throw-away SQLite file).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/RegistryHelpers.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/sim/RegPath.h"
#include "platform/sim/SqliteRegistry.h"
#include "tools/device/ToolRegPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::sim::SqliteRegistry* registry = [] {
        const std::string file = "/tmp/zlvn-fuzz-registry-" + std::to_string(getpid()) + ".db";
        unlink(file.c_str());
        auto* reg = new platform::sim::SqliteRegistry(file, nullptr, false);
        platform::Services services;
        services.registry = reg;
        platform::Install(services);
        return reg;
    }();
    (void)registry;

    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string path = input.substr(0, nul);
    const std::string value = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    // The parsers alone.
    (void)ParseRegPath(path);
    (void)ParseRegPathW(platform::Widen(path));
    (void)platform::sim::ParseRegPath(platform::FromUtf8(path));
    (void)platform::sim::ParseRegKeyPath(platform::FromUtf8(path));
    std::string error;
    for (auto kind : {devicetool::PathKind::Value, devicetool::PathKind::Key, devicetool::PathKind::SubKey})
        (void)devicetool::ParseToolRegPath(path, kind, &error);
    (void)devicetool::ParseToolDword(path);
    platform::DWORD type = 0;

    // The helpers on a registry: the value written as it came, then read in every form.
    const platform::DWORD written = value.empty() ? platform::REG_SZ : static_cast<uint8_t>(value[0]) % 12;
    RegWriteRaw(path, written, value.data(), static_cast<uint32_t>(value.size()));
    std::vector<uint8_t> raw;
    if (RegReadRaw(path, &type, &raw) && value.size() <= kRegReadBufferSize &&
        (type != written || raw != std::vector<uint8_t>(value.begin(), value.end())))
        __builtin_trap();
    (void)RegReadDWord(path, 7);
    (void)RegReadString(path, "default");
    (void)RegReadStringW(platform::Widen(path), u"default");
    (void)RegValueExists(path);
    (void)RegKeyExists(path);
    (void)RegFindKeys(path);
    (void)RegListSubkeys(path);
    (void)RegListValuesW(platform::Widen(path));
    RegWriteString(path, value);
    RegWriteMultiString(path, value);
    (void)RegReadString(path, "");
    RegDeleteValue(path);
    RegDeleteKey(path);
    return 0;
}
