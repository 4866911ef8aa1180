// libFuzzer target: answers of the provisioning engine as the program reads them: the
// support dump's indented lines, the cellular device names of the interface list, the
// stored ad-hoc networks and the Wi-Fi connection mode. The input (UTF-16LE) is the
// answer to every request.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/ProvisioningXml.h"
#include "interfaces/Interfaces.h"
#include "platform/Platform.h"
#include "platform/Provisioning.h"
#include "wifi/Wifi.h"

namespace {

class Answering : public platform::Provisioning {
public:
    std::u16string answer;
    platform::HRESULT DMProcessConfigXML(std::u16string_view, platform::DWORD, std::u16string* result) override {
        *result = answer;
        return platform::S_OK;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Answering engine;
    static const bool installed = [] {
        platform::Services services;
        services.provisioning = &engine;
        platform::Install(services);
        return true;
    }();
    (void)installed;
    engine.answer.clear();
    for (size_t i = 0; i + 1 < size; i += 2) engine.answer.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));

    const auto lines = DumpNetworkConfiguration();
    if (!lines) __builtin_trap();
    TZLVNInterfaces interfaces;
    const std::vector<std::string> names = interfaces.BuildCellularNames();
    if (names.size() < 3) __builtin_trap();  // the fallback names are always there
    TZLVNWifi wifi;
    (void)wifi.QueryAdhocNetworks();
    (void)wifi.GetConnMode();
    return 0;
}
