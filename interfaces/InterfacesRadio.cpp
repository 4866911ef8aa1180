// Radio and WiMAX power of the interface list: the radio library's device list and the
// WiMAX driver's power events.
#include "drivers/NdisDriver.h"
#include "drivers/RecordText.h"
#include "interfaces/Interfaces.h"
#include "platform/Platform.h"
#include "platform/Threads.h"

namespace {

// The bit of the WiMAX state value that IsWiMAXOff tests; when it is clear, WiMAX reads as off.
constexpr uint32_t kWiMAXConnected = 0x10;
constexpr platform::DWORD kRadioOn = 1;
constexpr platform::DWORD kRadioOff = 0;
// The third argument of ChangeRadioState: 2 is passed when switching on and 1 when switching off.
constexpr platform::DWORD kSaveOnSwitchOn = 2;
constexpr platform::DWORD kSaveOnSwitchOff = 1;

// The radio library's kind of a device for an interface type; 0 for types without one.
platform::DWORD RadioKindOf(InterfaceType type) {
    // Types mapped to 0 have no radio kind, and IsRadioOff reports them as on.
    switch (type) {
        case InterfaceType::Wifi: return platform::kRadioKindWifi;
        case InterfaceType::Cellular: return platform::kRadioKindPhone;
        case InterfaceType::Bluetooth: return platform::kRadioKindBluetooth;
        default: return 0;
    }
}

}  // namespace

void TZLVNInterfaces::ReleaseDeviceList() {
    // Without FreeDevices the list is only forgotten, never given back.
    if (WirelessDevices && FreeDevices) (*FreeDevices)(WirelessDevices);
    WirelessDevices = nullptr;
}

bool TZLVNInterfaces::FetchDeviceList() {
    // Every fetch gives back the old list first, so a failed fetch leaves WirelessDevices null.
    ReleaseDeviceList();
    if (!ListDevices) return false;
    platform::WirelessDevice* list = nullptr;
    // Any nonzero result from the library is taken as failure.
    if ((*ListDevices)(&list, 0) != 0) return false;
    WirelessDevices = list;
    return true;
}

platform::WirelessDevice* TZLVNInterfaces::FindDevice(platform::DWORD kind) const {
    for (platform::WirelessDevice* device = WirelessDevices; device; device = device->next) {
        if (device->kind == kind) return device;
    }
    return nullptr;
}

bool TZLVNInterfaces::IsRadioOff(const TZLVNInterface& iface) {
    const platform::DWORD kind = RadioKindOf(iface.Type);
    // A missing library, an interface without a radio or a type without a kind all read as on.
    if (!HasRadioLibrary() || !iface.HasRadio() || kind == 0) return false;
    // A list that cannot be read counts as off. So does a missing device, or any device state
    // other than 1.
    if (!FetchDeviceList()) return true;
    const platform::WirelessDevice* device = FindDevice(kind);
    return !device || device->state != kRadioOn;
}

bool TZLVNInterfaces::SetRadioOff(const TZLVNInterface& iface, bool off) {
    // Without the library, switching counts as done and nothing is called.
    if (!HasRadioLibrary()) return true;
    // Only Wi-Fi and Bluetooth are switched; every other type reports success untouched.
    if (iface.Type != InterfaceType::Wifi && iface.Type != InterfaceType::Bluetooth) return true;
    if (!FetchDeviceList()) return false;
    platform::WirelessDevice* device = FindDevice(RadioKindOf(iface.Type));
    if (!device) return false;
    const platform::DWORD wanted = off ? kRadioOff : kRadioOn;
    // A device already in the wanted state is left alone and reported as done.
    if (device->state == wanted) return true;
    const platform::DWORD result = off ? (*ChangeRadioState)(device, kRadioOff, kSaveOnSwitchOff)
                                       : (*ChangeRadioState)(device, kRadioOn, kSaveOnSwitchOn);
    return result == 0;
}

bool TZLVNInterfaces::IsWiMAXOff() {
    return (ReadDWordValue("HKLM\\System\\State\\Hardware\\WiMAX", 0) & kWiMAXConnected) == 0;
}

bool TZLVNInterfaces::SetWiMAXState(TZLVNInterface& iface, bool off) {
    LogInfo(off ? u"SetWiMAXState(isOff)" : u"SetWiMAXState(isOn)", 0);
    bool ok = false;
    // Without the threads table, ok stays false and the call fails.
    if (platform::Threads* threads = platform::IsInstalled() ? platform::Sys().threads : nullptr) {
        const platform::HANDLE event =
            threads->CreateEvent(false, false, off ? u"TurnOff_WiMAX_Power" : u"TurnOn_WiMAX_Power");
        if (event) {
            // Success means the named event was created and set; the event handle is closed either
            // way.
            ok = threads->SetEvent(event);
            threads->CloseHandle(event);
        }
    }
    LogInfo(ok ? u"- Success" : u"- Fail", 0);
    return ok;
}

bool TZLVNInterfaces::RebindAdapter(const TZLVNInterface& iface) {
    // The interface's ShortName is the adapter name passed to NDIS.
    return NdisRebindAdapter(iface.ShortName);
}

bool TZLVNInterfaces::BindProtocol(const TZLVNInterface& iface) {
    return NdisBindProtocol(iface.ShortName, "");
}

bool TZLVNInterfaces::UnbindProtocol(const TZLVNInterface& iface) {
    return NdisUnbindProtocol(iface.ShortName, "");
}
