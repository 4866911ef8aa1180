/*
 * Implements the interface object. One table maps each type to its log name and caption key, and
 * SetName turns a raw adapter name into bus, full and short names plus the registry key under
 * HKLM\Comm. The type and description setters keep the description in line with the type. Power
 * state is asked of the owning list, the NAT name follows an option, and status reports reach the
 * handler with gaps filled. SetName must run before TcpipKey or any write below RegistryBase.
 */
#include "interfaces/Interface.h"

#include <utility>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "drivers/RecordText.h"
#include "interfaces/Interfaces.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"

namespace {

struct TypeInfo {
    const char* Name;
    const char* CaptionKey;
};

// InfoOf indexes this table by the enum value, so the order must follow InterfaceType: Wifi (2)
// reads kTypes[2].
constexpr TypeInfo kTypes[] = {
    {"Cellular", "common.cellular_unicode"},   {"WiMAX", "common.wimax_unicode"},
    {"Wifi", "common.wifi_unicode"},           {"USB", "common.usb_unicode"},
    {"Bluetooth", "common.bluetooth_unicode"}, {"Infrared", "common.infrared_unicode"},
    {"VPN", "common.vpn_unicode"},             {"Other", "common.other_unicode"},
};

// Values 8 to 255 give null, which the callers turn into "Unknown" or "common.unknown".
const TypeInfo* InfoOf(InterfaceType type) {
    const auto value = static_cast<size_t>(type);
    return value < std::size(kTypes) ? &kTypes[value] : nullptr;
}

// Drops every leading part that is a braced GUID followed by a backslash.
std::string WithoutGuidPrefix(std::string name) {
    // Example: "{A}\{B}\NE2K1" becomes "{B}\NE2K1", then "NE2K1". A leading brace with no
    // backslash after it ends the loop and leaves the name as it is.
    while (!name.empty() && name.front() == '{') {
        const size_t slash = name.find('\\');
        if (slash == std::string::npos) break;
        name.erase(0, slash + 1);
    }
    return name;
}

std::string LastComponent(std::string name) {
    // "PCI\NE2K1" gives "NE2K1"; a name without a backslash comes back whole.
    const size_t slash = name.rfind('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::string TypeName(InterfaceType type) {
    const TypeInfo* info = InfoOf(type);
    return info ? info->Name : "Unknown";
}

std::u16string TypeCaption(InterfaceType type) {
    const TypeInfo* info = InfoOf(type);
    return Translate(info ? info->CaptionKey : "common.unknown");
}

TZLVNInterface::TZLVNInterface(TZLVNInterfaces* owner) : Owner(owner) {
    Name = "Interface::Unknown";
}

TZLVNInterface::~TZLVNInterface() = default;

TZLVNInterfaces* TZLVNInterface::List() const { return Owner ? Owner : Interfaces(); }

void TZLVNInterface::SetName(const std::string& name) {
    const std::string oldFull = FullName;
    const std::string oldBus = BusName;
    BusName = TrimText(name);
    FullName = TrimText(WithoutGuidPrefix(name));
    ShortName = TrimText(LastComponent(FullName));
    // A renamed interface keeps its earlier, longer names when they contain the new short name:
    // old FullName "PCI\NE2K1" with new name "NE2K1" stays "PCI\NE2K1".
    if (!oldFull.empty() && oldFull.find(ShortName) != std::string::npos) FullName = oldFull;
    if (!oldBus.empty() && oldBus.find(BusName) != std::string::npos) BusName = oldBus;
    Name = "Interface::" + ShortName;

    // An empty name would test "HKLM\Comm" itself and make every value written below
    // RegistryBase land in the wrong key.
    const std::string candidates[] = {FullName, ShortName};
    // A key with a "parms" subkey wins over a bare key, and FullName is tried before ShortName.
    // When no key exists, RegistryBase keeps whatever it held before.
    for (const char* suffix : {"\\parms", ""}) {
        for (const std::string& key : candidates) {
            if (key.empty()) continue;
            if (RegKeyExists("HKLM\\Comm\\" + key + suffix)) {
                RegistryBase = "HKLM\\Comm\\" + key + "\\";
                return;
            }
        }
    }
}

void TZLVNInterface::SetType(InterfaceType type) {
    Type = type;
    // Other keeps the description already set.
    if (type != InterfaceType::Other) Description = TypeName(type);
    if (type == InterfaceType::Cellular || type == InterfaceType::WiMAX) AllowTarget = false;
}

void TZLVNInterface::SetDescription(const std::string& text) {
    Description = text;
    if (Type == InterfaceType::Other) return;
    const std::string typeName = TypeName(Type);
    // Example: with Type Wifi and text "Intel wireless", "WIFI" is not in "INTEL WIRELESS", so the
    // description becomes "Wifi".
    if (UpperText(text).find(UpperText(typeName)) == std::string::npos) Description = typeName;
}

bool TZLVNInterface::IsCellular() const { return Type == InterfaceType::Cellular; }

bool TZLVNInterface::HasRadio() const {
    return Type == InterfaceType::Cellular || Type == InterfaceType::Wifi ||
           Type == InterfaceType::Bluetooth;
}

bool TZLVNInterface::IsUSB() const { return Type == InterfaceType::USB; }

int TZLVNInterface::LineNumber() const {
    if (!IsCellular()) return 0;
    return ShortName == "Cellular Line 2" ? 2 : 1;
}

bool TZLVNInterface::IsOff() {
    TZLVNInterfaces* list = List();
    // Without a list nothing can be asked, so the interface reads as on.
    if (!list) return false;
    switch (Type) {
        case InterfaceType::WiMAX:
            return list->IsWiMAXOff();
        case InterfaceType::Cellular:
        case InterfaceType::Wifi:
        case InterfaceType::Bluetooth:
            return list->IsRadioOff(*this);
        default:
            return false;
    }
}

std::string TZLVNInterface::GetNATName() {
    if (Type != InterfaceType::Wifi) return FullName;
    std::string style;
    // Without options the style stays empty, and that falls through to FullName, as any unknown
    // style does.
    if (TZLVNOptions* options = Options()) style = options->GetOption(OptWifiNATName)->AsString;
    style = UpperTrimmed(style);
    if (style == "SHORT") return ShortName;
    if (style == "BUS") return BusName;
    if (style == "INDEX") return std::to_string(GetInterfaceIndex());
    if (style == "ALT-INDEX") return std::to_string(LineNumber());
    return FullName;
}

std::string TZLVNInterface::TcpipKey() const {
    // "HKLM\Comm\NE2K1\" gives "HKLM\Comm\NE2K1\Parms\TCPIP".
    return HasRegistryBase() ? RegistryBase + "Parms\\TCPIP" : std::string();
}

void TZLVNInterface::SetOnStatus(TZLVNInterfaceStatusHandler handler) {
    OnStatus = std::move(handler);
}

void TZLVNInterface::ReportStatus(const std::u16string& text, const TZLVNStatusValues& values,
                                  const platform::MIB_IFROW* row) {
    StatusText = text;
    TZLVNStatusValues shown = values;
    // Only the copy passed to the handler is filled in; StatusValues itself is left unchanged.
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].empty()) shown[i] = StatusValues[i];
    }
    if (OnStatus) OnStatus(*this, text, shown, row);
}
