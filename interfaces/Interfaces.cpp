/*
 * Keeps the program-wide list of network interfaces. The constructor declares the list's options
 * and loads the Bluetooth libraries. Init binds the radio library's three entries and runs the
 * first Refresh. The destructor stops the timer, gives back the device list, unloads the library
 * and frees the interfaces. Lookups walk Items in order and return the first match. The vendor
 * checks read the OEM text, NAT names and each adapter's registry key. gInterfaces holds the
 * single instance that CreateInterfaces makes and DestroyInterfaces frees.
 */
#include "interfaces/Interfaces.h"

#include "core/Questions.h"
#include "core/Translator.h"
#include "drivers/BluetoothPan.h"
#include "drivers/ProvisioningXml.h"
#include "drivers/RecordText.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"

namespace {

// Owns the one list. Interfaces() hands out a raw pointer that stops being valid at
// DestroyInterfaces.
std::unique_ptr<TZLVNInterfaces> gInterfaces;

// The bit of the phone status value that IsRoaming tests.
constexpr uint32_t kPhoneRoaming = 0x200;
// What HasHTCPowerMode reads when the value is missing; the vendor never stores it.
constexpr uint32_t kNoHTCPowerMode = 99;

// Null when no platform is installed, so the loading and freeing steps are skipped rather than
// called through an absent table.
platform::Libraries* LibrariesOrNull() {
    return platform::IsInstalled() ? platform::Sys().libraries : nullptr;
}

}  // namespace

TZLVNInterfaces::TZLVNInterfaces() {
    Name = "Interfaces";
    DisplayName = "Interfaces";
    if (TZLVNOptions* options = Options()) {
        for (const TZLVNOptionDef* row : OptionsDeclaredBy("Interfaces")) options->AddOption(*row);
    }
    LoadBluetoothLibraries();
}

// The timer is stopped first so no statistics cycle runs while the list is being torn down.
TZLVNInterfaces::~TZLVNInterfaces() {
    StopStatsTimer();
    FreeBluetoothLibraries();
    if (RadioLibrary) {
        // The held device list goes back through FreeDevices while the library that supplies that
        // entry is still loaded.
        ReleaseDeviceList();
        // The entry pointers are cleared so that nothing can call into the unloaded library.
        ListDevices = nullptr;
        ChangeRadioState = nullptr;
        FreeDevices = nullptr;
        if (platform::Libraries* libraries = LibrariesOrNull()) libraries->FreeLibrary(RadioLibrary);
        RadioLibrary = 0;
    }
    while (!Items.empty()) Items.pop_back();
}

void TZLVNInterfaces::Init() {
    TZLVNObject::Init();
    // The entries are reset before each lookup, so a partial load leaves them null and
    // HasRadioLibrary false.
    ListDevices = nullptr;
    ChangeRadioState = nullptr;
    FreeDevices = nullptr;
    platform::Libraries* libraries = LibrariesOrNull();
    // A library already held from an earlier Init is reused rather than loaded a second time.
    if (libraries && !RadioLibrary) RadioLibrary = libraries->LoadLibrary(u"ossvcs.dll");
    if (RadioLibrary) {
        using namespace platform;
        ListDevices = ProcAs<ListDevicesFn>(libraries->GetProcAddress(RadioLibrary, kOrdinalListDevices));
        ChangeRadioState = ProcAs<ChangeRadioStateFn>(
            libraries->GetProcAddress(RadioLibrary, kOrdinalChangeRadioState));
        FreeDevices = ProcAs<FreeDevicesFn>(libraries->GetProcAddress(RadioLibrary, kOrdinalFreeDevices));
    }
    // Any missing entry is fatal, and Refresh is then skipped, so Items stays as it was.
    if (!HasRadioLibrary()) {
        LogFatal(u"Could not initialize OSSVCS", Translate("fatal.ossvcs"));
        return;
    }
    Refresh();
}

bool TZLVNInterfaces::HasRadioLibrary() const {
    return RadioLibrary && ListDevices && ChangeRadioState && FreeDevices;
}

int TZLVNInterfaces::Count() const { return static_cast<int>(Items.size()); }

int TZLVNInterfaces::CountEnabled(InterfaceType type) const {
    int count = 0;
    for (const auto& iface : Items) {
        if (iface->Type == type && iface->Enabled) ++count;
    }
    return count;
}

TZLVNInterface* TZLVNInterfaces::FindByName(const std::string& name) const {
    // Example: for "Drivers\\btpan1 " the key is "DRIVERS\\BTPAN1" and the tail is "BTPAN1". The
    // tail can still match a ShortName.
    const std::string key = UpperTrimmed(name);
    const size_t slash = name.rfind('\\');
    const std::string tail = UpperTrimmed(slash == std::string::npos ? name : name.substr(slash + 1));
    // An empty name (a device that gave none) is no name: it would match every
    // interface whose names are still empty.
    if (key.empty()) return nullptr;
    // The first interface whose names match wins, so duplicate names resolve to the earlier entry
    // in Items.
    for (const auto& iface : Items) {
        const std::string shortName = UpperTrimmed(iface->ShortName);
        if (key == UpperTrimmed(iface->BusName) || key == UpperTrimmed(iface->FullName) ||
            key == shortName || (!tail.empty() && tail == shortName))
            return iface.get();
    }
    return nullptr;
}

TZLVNInterface* TZLVNInterfaces::FindFirstEnabled(InterfaceType type) const {
    for (const auto& iface : Items) {
        if (iface->Type == type && iface->Enabled) return iface.get();
    }
    return nullptr;
}

TZLVNInterface* TZLVNInterfaces::GetItem(int index) const {
    // Negative indices and indices at or past Count give null instead of indexing out of range.
    if (index < 0 || index >= Count()) return nullptr;
    return Items[static_cast<size_t>(index)].get();
}

void TZLVNInterfaces::ClearStatusCallbacks() {
    // Only the callbacks are detached; the interfaces themselves stay in the list.
    for (const auto& iface : Items) iface->SetOnStatus(nullptr);
}

void TZLVNInterfaces::ForwardCellularStatus(const std::string& destination, int32_t state,
                                            const std::u16string& text) {
    const std::u16string line = platform::Widen(destination) + u": " + text;
    for (const auto& iface : Items) {
        // Disabled cellular interfaces and interfaces of other types receive nothing.
        if (iface->Enabled && iface->Type == InterfaceType::Cellular) iface->ReportStatus(line);
    }
}

bool TZLVNInterfaces::IsRoaming() {
    // A missing value reads as 0, which means not roaming.
    return (ReadDWordValue("HKLM\\System\\State\\Phone\\Status", 0) & kPhoneRoaming) != 0;
}

void TZLVNInterfaces::WifiSwitchWarning() {
    TZLVNOptions* options = Options();
    // Without options no warning is shown at all.
    if (!options) return;
    TZLVNOption* warn = options->GetOption(OptWifiHardwareOnWarning);
    // The option being off means the user already chose not to see this again.
    if (!warn->AsBool) return;
    const int answer = ShowQuestion(0, Translate("warning.wifi_switch"), Translate("common.ok"),
                                    u"", true, Translate("common.warning"),
                                    Translate("common.show_again"), true);
    // If the show-again box comes back unticked, the option is cleared and later calls return
    // before asking.
    if (!(answer & kQuestionChecked)) warn->SetBool(false);
}

bool TZLVNInterfaces::IsSamsungI9() {
    // The OEM text is upper-cased first, so any casing of H-I9 matches.
    if (UpperText(platform::Narrow(GetOEMInfo())).find("H-I9") != std::string::npos) return true;
    for (const auto& iface : Items) {
        // Otherwise any interface whose NAT name upper-cases to JAGUARGSP1 also counts.
        if (UpperText(iface->GetNATName()) == "JAGUARGSP1") return true;
    }
    return false;
}

bool TZLVNInterfaces::HasHTCPowerMode() {
    for (const auto& iface : Items) {
        // Without an adapter key there is no vendor value to find.
        if (!iface->HasRegistryBase()) continue;
        // Any stored value, 0 included, differs from the default and so counts as present.
        if (ReadDWordValue(iface->RegistryBase + "parms\\HTCPowerMode", kNoHTCPowerMode) !=
            kNoHTCPowerMode)
            return true;
    }
    return false;
}

// IsSamsungI9 runs first, and a true result skips the registry reads.
bool TZLVNInterfaces::HasVendorWifiDriver() { return IsSamsungI9() || HasHTCPowerMode(); }

TZLVNInterfaces* Interfaces() { return gInterfaces.get(); }

void CreateInterfaces() {
    // A second call keeps the existing list and its state.
    if (!gInterfaces) gInterfaces = std::make_unique<TZLVNInterfaces>();
}

void DestroyInterfaces() { gInterfaces.reset(); }

// Registers the object by name together with its create and destroy functions.
const TZLVNObjectInfo InterfacesInfo = {"Interfaces", "Interfaces", &CreateInterfaces,
                                        &DestroyInterfaces};
