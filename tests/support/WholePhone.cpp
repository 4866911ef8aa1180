/*
 * Captures the phone's state as one flat map of entry names to texts, compares two captures and
 * stores them in a file. ReadLivePhone reads the simulated device world and network into "phone: "
 * entries. ReadRegistry walks every key under HKLM and HKCU through the installed platform and
 * adds the values outside the program's keys as "type:hex". WholePhoneChanges diffs two maps,
 * drops entries listed in WholePhoneLeftOnPurpose and renders the rest through ShownValue, while
 * Save and Load carry a map between processes as tab-separated lines.
 */
#include "tests/support/WholePhone.h"

#include <cstdio>
#include <fstream>
#include <utility>

#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/WifiNetworks.h"
#include "tests/tcpip/RegistrySnapshot.h"

namespace {

// Prefix of every live entry; ShownValue uses it to tell live texts from registry values.
constexpr char kLive[] = "phone: ";

// Two lowercase digits a byte, high nibble first: {0x0A, 0xFF} gives "0aff".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Reads the lowercase pairs Hex writes; a trailing odd digit is dropped, so "0af" gives {0x0A}.
std::vector<uint8_t> FromHex(std::string_view text) {
    std::vector<uint8_t> bytes;
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(digit(text[i]) << 4 | digit(text[i + 1])));
    return bytes;
}

bool IsProgramKey(const std::string& path) {
    return path.starts_with("HKLM\\Software\\Quarnel\\Zelvanet") ||
           path.starts_with("HKCU\\Software\\Quarnel\\Zelvanet");
}

void ReadRegistry(WholePhone* out) {
    RegistrySnapshot all;
    using platform::Registry;
    platform::Registry& reg = *platform::Sys().registry;
    for (auto [root, shown] : {std::pair{Registry::HKEY_LOCAL_MACHINE, "HKLM"},
                               std::pair{Registry::HKEY_CURRENT_USER, "HKCU"}}) {
        std::u16string name;
        std::vector<std::u16string> keys;
        // Indices run up from 0 until EnumKey stops returning success; all top-level names are
        // gathered before any of them is snapshotted.
        for (platform::DWORD i = 0; reg.EnumKey(root, i, &name) == platform::ERROR_SUCCESS; ++i)
            keys.push_back(name);
        for (const std::u16string& key : keys)
            SnapshotKey(root, key, std::string(shown) + "\\" + platform::Narrow(key), &all);
    }
    for (const auto& [path, value] : all)
        if (!IsProgramKey(path)) (*out)[path] = std::to_string(value.Type) + ":" + Hex(value.Bytes);
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

WholePhone ReadLivePhone(platform::sim::SimPhone& phone) {
    namespace device = platform::sim::device;
    device::DeviceWorld& world = phone.Device().World();
    platform::sim::net::PhoneNetwork& network = phone.Net().Network();
    const device::DeviceSnapshot s = world.Snapshot();
    WholePhone out;
    auto put = [&](const std::string& name, std::string value) { out[kLive + name] = std::move(value); };
    put("forwarding", OnOff(s.forwarding));
    put("translation", OnOff(s.nat));
    const std::string line = network.Cellular().connectedLine;
    put("cellular data", line.empty() ? "down" : "up on " + line);
    for (const auto& [radio, on] : s.radios) put(std::string("radio ") + device::RadioName(radio), OnOff(on));
    // Bluetooth mode and PAN are read only when the snapshot lists a Bluetooth radio.
    if (s.radios.contains(device::Radio::Bluetooth)) {
        put("Bluetooth mode", std::to_string(s.bluetoothMode));
        put("Bluetooth PAN", OnOff(s.pan));
    }
    // Only a device with a USB device name gets this entry; no client function shows as "-".
    if (!world.UsbDeviceName().empty()) put("USB function", s.usbClient.empty() ? "-" : s.usbClient);
    put("DTPT", OnOff(s.dtpt));
    put("ActiveSync", s.synchronizing ? "synchronizing" : "idle");
    static const char* const kPowerModes[] = {"CAM", "MAXSave", "FastSave"};
    // An adapter whose mode was never set runs in CAM, as the driver starts it.
    for (const std::string& adapter : network.AdapterNames(platform::sim::net::AdapterKind::Wifi)) {
        const auto it = s.wifiPowerModes.find(adapter);
        // An adapter missing from the snapshot's map counts as mode 0; mode 1 shows "MAXSave", and
        // a mode of 3 or more shows its number, e.g. "5".
        const platform::DWORD mode = it == s.wifiPowerModes.end() ? 0 : it->second;
        put("Wi-Fi power mode " + adapter, mode < 3 ? kPowerModes[mode] : std::to_string(mode));
    }
    // The connection mode lives in the registry as the Wi-Fi service's filter; named
    // here as well, so that a change reads as what it is.
    static const char* const kFilters[] = {"ad-hoc only", "access points only", "all networks"};
    // Without a readable Filter value the mode is taken as 2, "all networks".
    const platform::DWORD filter = platform::sim::net::RegistryAccess(world.RegistryService())
                                       .ReadDword(platform::sim::net::WifiNetworks::kWifiKey, "Filter")
                                       .value_or(2);
    put("Wi-Fi connection mode", filter < 3 ? kFilters[filter] : std::to_string(filter));
    if (world.HasWiMAX()) put("WiMAX", s.wimax ? "powered" : "off");
    put("power requirements", std::to_string(s.powerRequirements));
    return out;
}

WholePhone ReadWholePhone(platform::sim::SimPhone& phone) {
    WholePhone out = ReadLivePhone(phone);
    ReadRegistry(&out);
    return out;
}

const std::map<std::string, const char*>& WholePhoneLeftOnPurpose() {
    // A key path ending in a backslash covers everything below it.
    static const std::map<std::string, const char*> kLeft = {
        {"HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter",
         "written 1 after every rollback, so that the stack sets its routing up again"},
        {"HKLM\\Comm\\ConnectionSharing\\Addresses\\",
         "the OS's DHCP allocator keeps its lease records; the program removes leases only "
         "when the user asks in the DHCP view"},
        {"HKLM\\Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress\\InternalName",
         "the OS's DHCP allocator notes the last address it leased, for the exposed host"},
    };
    return kLeft;
}

std::string ShownValue(const std::string& entry, const std::string& value) {
    if (entry.starts_with(kLive)) return value;
    const size_t colon = value.find(':');
    if (colon == std::string::npos) return value;
    const unsigned long type = std::strtoul(value.substr(0, colon).c_str(), nullptr, 10);
    const std::vector<uint8_t> b = FromHex(std::string_view(value).substr(colon + 1));
    // A DWORD is read little-endian, so bytes 1f 00 00 00 give "31"; the top byte is widened
    // first, so ff ff ff ff gives "4294967295".
    if (type == platform::REG_DWORD && b.size() == 4)
        return std::to_string(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
    // String types are read as UTF-16LE pairs; each NUL becomes '|' and trailing ones are cut, so
    // the multi-string "a", "b" with its closing NULs shows as "\"a|b\"".
    if (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ || type == platform::REG_MULTI_SZ) {
        std::u16string text;
        for (size_t i = 0; i + 1 < b.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(b[i] | b[i + 1] << 8);
            text.push_back(c == 0 ? u'|' : c);
        }
        while (!text.empty() && text.back() == u'|') text.pop_back();
        return "\"" + platform::ToUtf8(text) + "\"";
    }
    // Any other type keeps its hex digits, e.g. "type 9 hex 0102".
    return "type " + std::to_string(type) + " hex " + value.substr(colon + 1);
}

std::vector<std::string> WholePhoneChanges(const WholePhone& before, const WholePhone& now) {
    // Entries left on purpose never reach the report, whichever side holds them.
    auto onPurpose = [](const std::string& entry) {
        for (const auto& [left, why] : WholePhoneLeftOnPurpose())
            if (left.ends_with('\\') ? entry.starts_with(left) : entry == left) return true;
        return false;
    };
    std::vector<std::string> out;
    auto report = [&](const std::string& entry, const std::string* was, const std::string* is) {
        if (onPurpose(entry)) return;
        out.push_back(entry + "  " + (was ? ShownValue(entry, *was) : "(none)") + " -> " +
                      (is ? ShownValue(entry, *is) : "(none)"));
    };
    // This pass finds removed or changed entries and the next finds only added ones, so each
    // difference is reported once: removals and changes in key order, then additions.
    for (const auto& [entry, value] : before) {
        auto it = now.find(entry);
        if (it == now.end()) report(entry, &value, nullptr);
        else if (it->second != value) report(entry, &value, &it->second);
    }
    for (const auto& [entry, value] : now)
        if (!before.contains(entry)) report(entry, nullptr, &value);
    return out;
}

bool SaveWholePhone(const WholePhone& state, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& [entry, value] : state) out << entry << '\t' << value << '\n';
    // The result is the stream's state after the flush, so an unopenable file or a failed write
    // gives false.
    return static_cast<bool>(out.flush());
}

bool LoadWholePhone(const std::string& file, WholePhone* state) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // Entries are added to whatever the map already holds; a line without a tab ends the load with
    // false and keeps the entries read before it.
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos) return false;
        (*state)[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return true;
}
