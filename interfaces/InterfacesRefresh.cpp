// Building the interface list: the wireless devices, the adapters, the registry's adapter
// keys, classification, order and the dump.
#include <algorithm>
#include <vector>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "drivers/ProvisioningXml.h"
#include "drivers/RecordText.h"
#include "interfaces/Interfaces.h"
#include "platform/IpHelper.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"

namespace {

using platform::IP_ADAPTER_INFO;

// Asks the provisioning service for every GPRS and PPP connection entry, recursively. The answer
// is scanned for DeviceName parameters.
constexpr char16_t kCellularQuery[] =
    u"<wap-provisioningdoc>    <characteristic-query type=\"CM_GPRSEntries\" recursive=\"true\"/>"
    u"    <characteristic-query type=\"CM_PPPEntries\" recursive=\"true\"/></wap-provisioningdoc>";
// Only the first 32768 units of the answer are scanned.
constexpr size_t kCellularAnswerLimit = 32768;
constexpr char kDeviceNameMarker[] = "<parm name=\"DeviceName\" value=\"";

// Caps passed to FieldText for the IP helper's fixed-size name and description fields.
constexpr size_t kAdapterNameChars = 259;
constexpr size_t kAdapterDescriptionChars = 131;
// Device names of the radio library have no stated size; longer ones are cut here.
constexpr size_t kDeviceNameUnits = 260;

// Any adapter or device name containing this text, in any case, is treated as WiMAX.
constexpr char kWiMAXAdapter[] = "SQN11301";
// The single name every WiMAX interface gets from the adapter pass, so repeated matches land on
// one entry.
constexpr char kWiMAXBusName[] = "{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\SQN11301";

// Exact match ignoring case but not spaces; BuildCellularNames uses it to keep its names unique.
bool ContainsName(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return UpperText(n) == UpperText(name); });
}

// The key is already upper-cased and trimmed, so only the list side is normalised.
bool IsInCellularNames(const std::vector<std::string>& names, const std::string& key) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return UpperTrimmed(n) == key; });
}

std::u16string Yes(bool value) { return value ? u"Yes" : u"No"; }

// False when there are no options, so option-driven steps are then skipped.
bool OptionOn(const TZLVNOptionDef& row) {
    TZLVNOptions* options = Options();
    return options && options->GetOption(row)->AsBool;
}

std::string OptionText(const TZLVNOptionDef& row) {
    TZLVNOptions* options = Options();
    return options ? options->GetOption(row)->AsString : std::string();
}

}  // namespace

std::vector<std::string> TZLVNInterfaces::BuildCellularNames() {
    std::vector<std::string> names;
    std::u16string answer;
    // When the query fails only the three fallbacks are returned, so the list is never empty and
    // front() is always valid.
    if (ProcessConfigXML(kCellularQuery, &answer)) {
        std::u16string_view view(answer);
        view = view.substr(0, std::min(view.size(), kCellularAnswerLimit));
        // The answer is cut at the first NUL. When there is none, find gives npos and min keeps
        // the whole size.
        view = view.substr(0, std::min(view.size(), view.find(u'\0')));
        const std::string text = platform::Narrow(view);
        const size_t markerLength = std::size(kDeviceNameMarker) - 1;
        for (size_t at = text.find(kDeviceNameMarker); at != std::string::npos;
             at = text.find(kDeviceNameMarker, at)) {
            at += markerLength;
            const size_t end = text.find('"', at);
            // Example: value="Cellular Line"/> yields "Cellular Line". An unclosed value runs to
            // the end of the text and ends the loop.
            const std::string name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!ContainsName(names, name)) names.push_back(name);
            if (end == std::string::npos) break;
        }
    }
    // The fallbacks go after the service's names, so front() is the first name the service gave,
    // if it gave any.
    for (const char* fallback : {"Cellular Line", "Cellular Line 2", "Phone"}) {
        if (!ContainsName(names, fallback)) names.push_back(fallback);
    }
    return names;
}

TZLVNInterface* TZLVNInterfaces::Append() {
    // The new interface is built with this list as its owner, and Items owns it.
    Items.push_back(std::make_unique<TZLVNInterface>(this));
    return Items.back().get();
}

bool TZLVNInterfaces::Refresh() {
    LogInfo(u"Refreshing interface list", 1);
    while (!Items.empty()) Items.pop_back();
    // Built once here and shared by every step, so each step sees the same cellular names.
    const std::vector<std::string> cellularNames = BuildCellularNames();

    // A failed wireless or adapter read ends the refresh with a partial list that is neither
    // ordered nor dumped.
    if (!EnumerateWireless(cellularNames)) return false;
    if (!EnumerateAdapters(cellularNames)) return false;
    // The registry pass cannot fail; a missing key simply adds nothing.
    EnumerateRegistry(cellularNames);
    MarkAnthaVPNAdapters();
    if (Items.size() > 1) Order();
    Dump();
    return true;
}

bool TZLVNInterfaces::EnumerateWireless(const std::vector<std::string>& cellularNames) {
    LogInfo(u"Enumerating interfaces - wireless", 2);
    if (!FetchDeviceList()) {
        LogError(u"Could not retrieve wireless device list", Translate("errors.wireless_list"), 0);
        return false;
    }
    bool wifiSeen = false;
    for (const platform::WirelessDevice* device = WirelessDevices; device; device = device->next) {
        // Device names are read up to 260 units, since the library gives them no stated size.
        const std::string name = PointerText(device->name, kDeviceNameUnits);
        // A device whose name is already listed updates that entry instead of adding a second one.
        TZLVNInterface* iface = FindByName(name);
        if (!iface) iface = Append();
        switch (device->kind) {
            case platform::kRadioKindWifi:
                iface->SetType(InterfaceType::Wifi);
                wifiSeen = true;
                break;
            case platform::kRadioKindBluetooth:
                iface->SetType(InterfaceType::Bluetooth);
                break;
            case platform::kRadioKindPhone:
                iface->SetType(InterfaceType::Cellular);
                break;
            default:
                break;
        }
        // Every phone radio is named by the first cellular name, so later cellular adapters match
        // it.
        iface->SetName(iface->Type == InterfaceType::Cellular ? cellularNames.front() : name);
        iface->Enabled = true;
        // The WiMAX check runs after the kind, so it overrides whatever type the device kind gave.
        if (UpperText(iface->FullName).find(kWiMAXAdapter) != std::string::npos)
            iface->SetType(InterfaceType::WiMAX);
        LogInfo(platform::Widen("[" + TypeName(iface->Type) + "] " + name), 3);
    }
    // Runs after all devices have been seen, so any Wi-Fi radio from the library suppresses the
    // manual entry.
    AddManualWifi(wifiSeen);
    return true;
}

void TZLVNInterfaces::AddManualWifi(bool wifiRadioSeen) {
    const std::string fullName = OptionText(OptWifiFullName);
    // The manual entry needs no Wi-Fi radio from the library, the present option on, and a
    // non-empty full name.
    if (wifiRadioSeen || !OptionOn(OptWifiPresent) || fullName.empty()) return;
    TZLVNInterface* iface = Append();
    iface->SetName(fullName);
    iface->SetType(InterfaceType::Wifi);
    iface->SetDescription(OptionText(OptWifiDescription));
    const std::string shortName = OptionText(OptWifiShortName);
    const std::string busName = OptionText(OptWifiBusName);
    // Empty option texts keep the names SetName derived from the full name.
    if (!shortName.empty()) iface->ShortName = shortName;
    if (!busName.empty()) iface->BusName = busName;
}

bool TZLVNInterfaces::EnumerateAdapters(const std::vector<std::string>& cellularNames) {
    LogInfo(u"Enumerating interfaces - adapters", 2);
    platform::IpHelper* ipHelper = platform::IsInstalled() ? platform::Sys().ipHelper : nullptr;
    platform::DWORD size = 0;
    // The first call, with no buffer, only asks for the size; ERROR_BUFFER_OVERFLOW is the
    // expected answer.
    const platform::DWORD first =
        ipHelper ? ipHelper->GetAdaptersInfo(nullptr, &size) : platform::ERROR_NOT_SUPPORTED;
    // Having no adapters is not an error, and the refresh carries on with the registry.
    if (first == platform::ERROR_NO_DATA) {
        LogInfo(u"GetAdaptersInfo: No data", 0);
        return true;
    }
    if (first != platform::ERROR_BUFFER_OVERFLOW) {
        LogError(u"Could not retrieve adapter list",
                 Translate("errors.adapter_list") + u" (Error: " +
                     platform::Widen(std::to_string(first)) + u")",
                 0);
        return false;
    }
    // Whole records, so that the chain's pointers into the buffer are aligned.
    std::vector<IP_ADAPTER_INFO> buffer((size + sizeof(IP_ADAPTER_INFO) - 1) / sizeof(IP_ADAPTER_INFO));
    // Example: with size 1000 and a 640-byte record, two records (1280 bytes) are allocated.
    auto* bytes = reinterpret_cast<platform::BYTE*>(buffer.data());
    // Any result other than success fails, including a size that grew between the two calls.
    if (buffer.empty() || ipHelper->GetAdaptersInfo(bytes, &size) != platform::ERROR_SUCCESS) {
        LogError(u"Could not retrieve adapter list (#2)", Translate("errors.adapter_list_2"), 0);
        return false;
    }
    const IP_ADAPTER_INFO* begin = buffer.data();
    const IP_ADAPTER_INFO* end = begin + buffer.size();
    // walked caps the steps at the number of records, so a chain that loops still stops.
    size_t walked = 0;
    // A link that leaves the buffer (or loops) ends the walk.
    for (const IP_ADAPTER_INFO* adapter = begin; adapter && adapter >= begin && adapter < end &&
                                                 walked < buffer.size();
         adapter = adapter->Next, ++walked) {
        const std::string name =
            FieldText(adapter->AdapterName, sizeof(adapter->AdapterName), kAdapterNameChars);
        const std::string description =
            FieldText(adapter->Description, sizeof(adapter->Description), kAdapterDescriptionChars);
        // A description is passed, so the adapter's own text replaces any earlier one.
        ClassifyAdapter(name, &description, cellularNames);
    }
    return true;
}

void TZLVNInterfaces::EnumerateRegistry(const std::vector<std::string>& cellularNames) {
    LogInfo(u"Enumerating interfaces - registry", 2);
    // Each key matching the pattern belongs to one adapter under HKLM\\Comm.
    for (const std::string& path : RegFindKeys("HKLM\\Comm\\*\\Parms\\TcpIp\\Default")) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t slash; (slash = path.find('\\', start)) != std::string::npos; start = slash + 1)
            parts.push_back(path.substr(start, slash - start));
        parts.push_back(path.substr(start));
        // For "HKLM\\Comm\\BTPAN1\\Parms\\TcpIp\\Default" the parts are HKLM, Comm, BTPAN1 and so
        // on, so parts[2] is the adapter name.
        if (parts.size() > 2) ClassifyAdapter(parts[2], nullptr, cellularNames);
    }
}

void TZLVNInterfaces::ClassifyAdapter(const std::string& name, const std::string* description,
                                      const std::vector<std::string>& cellularNames) {
    const std::string key = UpperTrimmed(name);
    bool created = false;
    // Reuses the first enabled interface of the type, which merges the adapter into what the
    // wireless pass built. Only a newly appended interface is marked created.
    auto take = [&](InterfaceType type) {
        TZLVNInterface* iface = FindFirstEnabled(type);
        if (!iface) {
            iface = Append();
            iface->SetType(type);
            created = true;
        }
        return iface;
    };
    TZLVNInterface* iface = nullptr;
    // Exact names, compared after trimming and upper-casing.
    if (key == "RNDISFN1") {
        iface = take(InterfaceType::USB);
        iface->SetName("RNDISFN1");
        iface->Enabled = true;
    } else if (key == "BTPAN1") {
        iface = take(InterfaceType::Bluetooth);
        iface->SetName("BTPAN1");
        iface->Enabled = true;
    } else if (UpperText(name).find(kWiMAXAdapter) != std::string::npos) {
        iface = take(InterfaceType::WiMAX);
        iface->SetName(kWiMAXBusName);
        iface->Enabled = true;
    } else if (!IsInCellularNames(cellularNames, key)) {
        iface = FindByName(name);
        if (!iface) {
            iface = Append();
            created = true;
        }
        iface->SetName(name);
        // A registry key only names the adapter: an interface found earlier keeps the
        // description its adapter gave it.
        if (description)
            iface->SetDescription(*description);
        else if (created)
            iface->SetDescription(iface->ShortName);
        // With the auto-disable option on, new generic adapters start disabled; found ones keep
        // their Enabled state.
        if (created && OptionOn(OptAutoDisableOther)) iface->Enabled = false;
    } else {
        // A cellular name joins the enabled cellular interface, under the first cellular name.
        iface = take(InterfaceType::Cellular);
        iface->SetName(cellularNames.front());
        iface->Enabled = true;
    }
    // Updates of an existing interface are logged with an "(Update)" prefix.
    LogInfo(platform::Widen((created ? "[" : "(Update) [") + TypeName(iface->Type) + "] " + name), 3);
}

void TZLVNInterfaces::MarkAnthaVPNAdapters() {
    // Nothing is changed unless the AnthaVPN key exists.
    if (!RegKeyExists("HKLM\\Comm\\AnthaVPN")) return;
    for (const auto& iface : Items) {
        // The ShortName must start with IPSEC_ in any case, and its registry key must exist as
        // well.
        if (UpperText(iface->ShortName.substr(0, 6)) != "IPSEC_") continue;
        if (!RegKeyExists("HKLM\\Comm\\IPSEC_" + iface->ShortName)) continue;
        iface->SetDescription("Wifi/AnthaVPN");
        iface->Enabled = false;
        // Marked as Other and disabled, so these sort apart from usable Wi-Fi.
        iface->SetType(InterfaceType::Other);
    }
}

void TZLVNInterfaces::Order() {
    // Type, then enabled before disabled, then description; equal ones keep their order.
    std::stable_sort(Items.begin(), Items.end(), [](const auto& a, const auto& b) {
        // Types sort by their enum order.
        if (a->Type != b->Type) return a->Type < b->Type;
        // Returns true only when a is enabled and b is not, so enabled entries come first.
        if (a->Enabled != b->Enabled) return a->Enabled;
        // Descriptions compare after trimming and upper-casing, so case and padding do not change
        // the order.
        return UpperTrimmed(a->Description) < UpperTrimmed(b->Description);
    });
}

void TZLVNInterfaces::Dump() {
    // The count goes at level 0, and each interface's lines at level 3 below it.
    LogInfo(u"Interfaces: " + platform::Widen(std::to_string(Count())), 0);
    for (int i = 0; i < Count(); ++i) {
        TZLVNInterface& iface = *Items[static_cast<size_t>(i)];
        auto line = [this](const std::u16string& text) { LogInfo(text, 3); };
        line(u"- Interface[" + platform::Widen(std::to_string(i)) + u"]");
        line(u"-- Busname: " + platform::Widen(iface.BusName));
        line(u"-- Fullname: " + platform::Widen(iface.FullName));
        line(u"-- Shortname: " + platform::Widen(iface.ShortName));
        line(u"-- Description: " + platform::Widen(iface.Description));
        line(u"-- RegistryBase: " + platform::Widen(iface.RegistryBase));
        line(u"-- Enabled: " + Yes(iface.Enabled));
        line(u"-- Radio: " + Yes(iface.HasRadio()));
        line(u"-- Cellular: " + Yes(iface.IsCellular()));
        line(u"-- Type: " + platform::Widen(TypeName(iface.Type)));
        line(iface.IsOff() ? u"-- State: Off" : u"-- State: On");
        line(u"-- AllowSource: " + Yes(iface.AllowSource));
        line(u"-- AllowTarget: " + Yes(iface.AllowTarget));
    }
}
