/*
 * Reads the sharing service's DHCP leases from the registry: each key below kAddressesKey that has
 * an Expires subkey is one lease, sorted by path without regard to ASCII case. The device name and
 * the hardware address bytes turn into display text, and missing values become the translated
 * "unknown". DMZText follows the current profile's DMZ options and, for the last-lease host, the
 * values the service wrote. RemoveDHCPLease deletes one lease key.
 */
#include "ui/DHCPLeases.h"

#include <algorithm>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/PortMappings.h"

namespace {

constexpr std::string_view kLastDhcpKey =
    "HKLM\\Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress\\";

// Only A–Z are lowered; other bytes compare unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

const TZLVNOption* Option(const TZLVNOptionDef& row) {
    TZLVNOptions* options = Options();
    // Null when there is no options store, which the callers read as the option being off.
    return options ? options->GetOption(row) : nullptr;
}

}  // namespace

TDHCPTexts TDHCPTexts::Translated() {
    return {Translate("dhcpstatus.dmz_ip"), Translate("common.none"),
            Translate("common.disabled"), Translate("common.unknown")};
}

TDHCPList LoadDHCPLeases(const TDHCPTexts& texts) {
    std::vector<std::string> paths = RegFindKeys(std::string(kAddressesKey) + "*\\Expires");
    std::sort(paths.begin(), paths.end(), LessIgnoringCase);
    TDHCPList leases;
    leases.reserve(paths.size());
    static const char kHex[] = "0123456789ABCDEF";
    for (const std::string& path : paths) {
        std::string name = path.substr(std::min(path.size(), kAddressesKey.size()));
        name = name.substr(0, name.find('\\'));
        const std::string key = std::string(kAddressesKey) + name + "\\";
        TDHCPEntry entry;
        entry.Address = platform::Widen(name);
        const std::string device = RegReadString(key + "DeviceName", "<unknown>");
        // The "<unknown>" default marks a missing value and is swapped for the translated text.
        entry.DeviceName = device == "<unknown>" ? texts.Unknown : platform::Widen(device);
        std::vector<uint8_t> mac;
        if (RegReadBinary(key + "HardwareAddress", &mac) && !mac.empty()) {
            for (size_t i = 0; i < mac.size(); ++i) {
                if (i) entry.HardwareAddress.push_back(u'-');
                // Each byte becomes two uppercase hex digits, for example 0x1A gives "1A", joined
                // by dashes; a missing or empty value shows Unknown.
                entry.HardwareAddress.push_back(static_cast<char16_t>(kHex[mac[i] >> 4]));
                entry.HardwareAddress.push_back(static_cast<char16_t>(kHex[mac[i] & 15]));
            }
        } else {
            entry.HardwareAddress = texts.Unknown;
        }
        leases.push_back(std::move(entry));
    }
    return leases;
}

std::u16string DMZText(const TDHCPTexts& texts) {
    std::u16string text = texts.DmzIp + u": ";
    const TZLVNOption* dmz = Option(OptDMZ);
    // A missing or false DMZ option reads as disabled.
    if (!dmz || !dmz->AsBool) return text + texts.Disabled;
    std::string value;
    const TZLVNOption* lastDhcp = Option(OptDMZDHCP);
    if (!lastDhcp || !lastDhcp->AsBool) {
        const TZLVNOption* host = Option(OptDMZStatic);
        value = host && !host->AsString.empty() ? host->AsString : "<none>";
    } else if (RegReadDWord(std::string(kLastDhcpKey) + "IsEnabled", 0) == 1) {
        value = RegReadString(std::string(kLastDhcpKey) + "InternalName", "<unknown>");
    } else {
        value = "<unknown>";
    }
    // The sentinel values map to the translated texts; any other value is shown as it is.
    if (value == "<unknown>") return text + texts.Unknown;
    if (value == "<none>") return text + texts.None;
    return text + platform::Widen(value);
}

void RemoveDHCPLease(const std::u16string& address) {
    const std::string name = platform::Narrow(address);
    if (!IsDottedIPv4(name)) return;
    RegDeleteKey(std::string(kAddressesKey) + name);
}
