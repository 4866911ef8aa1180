// Radios and what hangs on them: libraries, Bluetooth and PAN, the USB function,
// DTPT, the Wi-Fi driver's power mode and WiMAX, with their effects on the network
// model and the registry's hardware values.
#include "platform/sim/device/DeviceWorld.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Threads.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/device/DeviceWorldText.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"

namespace platform::sim::device {

using namespace devtext;

// The write happens only when the stored value is missing or different, so repeated calls from
// Poll leave the registry untouched.
void DeviceWorld::WriteStateDword(std::string_view key, std::string_view value, DWORD data) {
    net::RegistryAccess access(registry_);
    if (access.ReadDword(key, value) != data) access.WriteDword(key, value, data);
}

// Pushes the current radio, PAN, USB and WiMAX fields into the network model and the registry.
// Callers hold mutex_ and call it after each change and from Poll.
void DeviceWorld::ApplyRadioEffectsLocked() {
    using net::Presence;
    if (radios_.count(Radio::Wifi)) {
        const bool on = radios_[Radio::Wifi];
        network_.SetTrigger(Presence::WifiRadio, on);
        WriteStateDword(kStateKey, "Wifi", kHardwarePresent | (on ? kHardwarePowered : 0));
    }
    if (radios_.count(Radio::Bluetooth)) {
        const bool on = radios_[Radio::Bluetooth];
        if (!on) pan_ = false;
        // When on, a nonzero mode is kept and a zero mode is restored from btLastOnMode_. When
        // off, the mode is 0.
        btMode_ = on ? (btMode_ ? btMode_ : btLastOnMode_) : 0;
        WriteStateDword(kStateKey, "Bluetooth", kHardwarePresent | (on ? kHardwarePowered : 0));
    }
    network_.SetTrigger(Presence::BluetoothPan, pan_);
    if (!usbDevice_.empty()) {
        // The RNDIS trigger needs usbCurrent_ to match "RNDIS" exactly. SetUsbClient stores the
        // list's own spelling, so a lookup in any case still matches.
        network_.SetTrigger(Presence::UsbRndis, usbCurrent_ == "RNDIS");
        // Every USB adapter's link follows usbAttached_.
        for (const auto& name : network_.AdapterNames(net::AdapterKind::USB)) {
            network_.SetLinkUp(name, usbAttached_);
        }
    }
    if (!wimaxAdapter_.empty()) {
        network_.SetAdapterPresent(wimaxAdapter_, wimaxPowered_);
        DWORD state = 0;
        if (wimaxPowered_) {
            state = kHardwarePresent | kHardwarePowered;
            // The connected bit appears once wimaxConnectDelayMs_ has passed since power-on. The
            // unsigned subtraction stays right across a tick wrap.
            if (clock_.GetTickCount() - wimaxPowerTick_ >= wimaxConnectDelayMs_) state |= kWiMAXConnected;
        }
        WriteStateDword(kStateKey, "WiMAX", state);
    }
}

// ---- libraries and radios ------------------------------------------------------------

bool DeviceWorld::HasLibrary(std::string_view name) const {
    std::lock_guard lock(mutex_);
    // Libraries are keyed in lower case. An entry that is present but false counts as missing.
    auto it = libraries_.find(Lower(name));
    return it != libraries_.end() && it->second;
}

bool DeviceWorld::HasRadio(Radio radio) const {
    std::lock_guard lock(mutex_);
    // HasRadio reports that the radio exists; RadioOn also needs it switched on.
    return radios_.count(radio) != 0;
}

bool DeviceWorld::RadioOn(Radio radio) const {
    std::lock_guard lock(mutex_);
    auto it = radios_.find(radio);
    return it != radios_.end() && it->second;
}

bool DeviceWorld::SetRadio(Radio radio, bool on) {
    {
        std::lock_guard lock(mutex_);
        auto it = radios_.find(radio);
        // A radio this device lacks is refused without saving anything.
        if (it == radios_.end()) return false;
        it->second = on;
        // Switching Bluetooth on brings back the last nonzero mode.
        if (radio == Radio::Bluetooth && on) btMode_ = btLastOnMode_;
        // The phone radio switch drives the cell network up or down.
        if (radio == Radio::Phone) network_.SetCellNetwork(on ? net::CellNetwork::Up : net::CellNetwork::Down);
        ApplyRadioEffectsLocked();
        SaveLocked(StateLocked());
    }
    return true;
}

std::string DeviceWorld::RadioDeviceName(Radio radio) const {
    std::lock_guard lock(mutex_);
    switch (radio) {
        case Radio::Wifi: {
            // A configured Wi-Fi radio name wins. Otherwise the first Wi-Fi adapter is used, and
            // "WLAN" when there is none.
            if (!wifiRadioName_.empty()) return wifiRadioName_;
            auto names = network_.AdapterNames(net::AdapterKind::Wifi);
            return names.empty() ? std::string("WLAN") : names.front();
        }
        case Radio::Phone: return "Phone";
        case Radio::Bluetooth: {
            // The PAN adapter carries the Bluetooth radio's name, so that the program
            // sees one Bluetooth interface.
            auto names = network_.AdapterNames(net::AdapterKind::Bluetooth);
            return names.empty() ? std::string("Bluetooth") : names.front();
        }
    }
    // Reached only for a value outside the three listed radios.
    return {};
}

// ---- Bluetooth -----------------------------------------------------------------------

DWORD DeviceWorld::BluetoothMode() const {
    std::lock_guard lock(mutex_);
    return btMode_;
}

bool DeviceWorld::SetBluetoothMode(DWORD mode) {
    // Only modes 0 to 2 are accepted. Mode 0 switches the radio off, and through
    // ApplyRadioEffectsLocked also PAN.
    if (mode > 2) return false;
    std::lock_guard lock(mutex_);
    if (!radios_.count(Radio::Bluetooth)) return false;
    btMode_ = mode;
    // A nonzero mode is remembered so that switching the radio on restores it.
    if (mode != 0) btLastOnMode_ = mode;
    radios_[Radio::Bluetooth] = mode != 0;
    ApplyRadioEffectsLocked();
    SaveLocked(StateLocked());
    return true;
}

DWORD DeviceWorld::SetPan(bool on) {
    std::lock_guard lock(mutex_);
    // PAN can only be switched on when Bluetooth exists and is on. Switching it off is always
    // allowed.
    if (on && !(radios_.count(Radio::Bluetooth) && radios_[Radio::Bluetooth])) return 21;  // ERROR_NOT_READY
    pan_ = on;
    ApplyRadioEffectsLocked();
    SaveLocked(StateLocked());
    return 0;
}

bool DeviceWorld::Pan() const {
    std::lock_guard lock(mutex_);
    return pan_;
}

int DeviceWorld::BluetoothConnections() const {
    std::lock_guard lock(mutex_);
    // With PAN off this returns 0, whatever clients the network lists.
    if (!pan_) return 0;
    const auto names = network_.AdapterNames(net::AdapterKind::Bluetooth);
    int count = 0;
    for (const auto& client : network_.Clients()) {
        // A client counts once for each Bluetooth adapter name its adapter matches, ignoring ASCII
        // case.
        for (const auto& name : names) {
            if (EqualsIgnoringAsciiCase(client.adapter, name)) ++count;
        }
    }
    return count;
}

// ---- USB function --------------------------------------------------------------------

std::string DeviceWorld::UsbDeviceName() const {
    std::lock_guard lock(mutex_);
    return usbDevice_;
}

std::vector<UsbClient> DeviceWorld::UsbClients() const {
    std::lock_guard lock(mutex_);
    return usbClients_;
}

std::optional<UsbClient> DeviceWorld::UsbCurrentClient() const {
    std::lock_guard lock(mutex_);
    for (const auto& client : usbClients_) {
        // Compared exactly, which works because SetUsbClient stores the name as spelled in the
        // list.
        if (client.name == usbCurrent_) return client;
    }
    return std::nullopt;
}

bool DeviceWorld::SetUsbClient(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(usbClients_.begin(), usbClients_.end(),
                           [&](const UsbClient& c) { return EqualsIgnoringAsciiCase(c.name, name); });
    if (it == usbClients_.end()) return false;
    usbCurrent_ = it->name;
    ApplyRadioEffectsLocked();
    SaveLocked(StateLocked());
    return true;
}

void DeviceWorld::SetUsbAttached(bool attached) {
    std::lock_guard lock(mutex_);
    usbAttached_ = attached;
    ApplyRadioEffectsLocked();
    SaveLocked(StateLocked());
}

// ---- DTPT and Wi-Fi driver -----------------------------------------------------------

void DeviceWorld::SetDtpt(bool on) {
    std::lock_guard lock(mutex_);
    dtpt_ = on;
    SaveLocked({{"dtpt", on ? "1" : "0"}});
}

bool DeviceWorld::Dtpt() const {
    std::lock_guard lock(mutex_);
    return dtpt_;
}

bool DeviceWorld::WifiPowerMode(std::string_view adapter, DWORD* mode) const {
    std::lock_guard lock(mutex_);
    auto found = network_.FindAdapter(adapter);
    // Unknown adapters, non-Wi-Fi adapters and absent adapters return false and leave *mode
    // untouched.
    if (!found || found->spec.kind != net::AdapterKind::Wifi || !found->present) return false;
    // Modes are keyed by the adapter's spec name, so any name that FindAdapter resolves to the
    // same adapter shares one entry. A mode never set reads as 0.
    auto it = wifiPowerModes_.find(found->spec.name);
    *mode = it == wifiPowerModes_.end() ? 0 : it->second;
    return true;
}

bool DeviceWorld::SetWifiPowerMode(std::string_view adapter, DWORD mode) {
    if (mode > 2) return false;
    std::lock_guard lock(mutex_);
    auto found = network_.FindAdapter(adapter);
    if (!found || found->spec.kind != net::AdapterKind::Wifi || !found->present) return false;
    wifiPowerModes_[found->spec.name] = mode;
    // Only this adapter's key is saved.
    SaveLocked({{"wifi.power." + found->spec.name, std::to_string(mode)}});
    return true;
}

// ---- WiMAX ---------------------------------------------------------------------------

bool DeviceWorld::HasWiMAX() const {
    std::lock_guard lock(mutex_);
    return !wimaxAdapter_.empty();
}

void DeviceWorld::SetWiMAXPower(bool on) {
    std::lock_guard lock(mutex_);
    if (wimaxAdapter_.empty()) return;
    // The power-on tick is taken only on an off-to-on change, so repeating "on" does not restart
    // the connect delay.
    if (on && !wimaxPowered_) wimaxPowerTick_ = clock_.GetTickCount();
    wimaxPowered_ = on;
    ApplyRadioEffectsLocked();
    SaveLocked({{"wimax.power", on ? "1" : "0"}});
}

DWORD DeviceWorld::WiMAXState() const {
    // Reads the registry without mutex_. It reflects the last write from ApplyRadioEffectsLocked,
    // or 0 when nothing is stored.
    return net::RegistryAccess(registry_).ReadDword(kStateKey, "WiMAX").value_or(0);
}

// WiMAX power events come from the program through named events.

void DeviceWorld::PollWiMAXEvents() {
    Threads* threads;
    {
        std::lock_guard lock(mutex_);
        threads = threads_;
        // threads_ is copied under the lock, and the waits run without it, because SetWiMAXPower
        // takes mutex_ itself.
        if (!threads || wimaxAdapter_.empty()) return;
    }
    // A zero timeout polls without blocking. If both events are signalled, "on" is applied first
    // and "off" last, so the radio ends up off.
    if (wimaxOnEvent_ && threads->WaitForSingleObject(wimaxOnEvent_, 0) == WAIT_OBJECT_0) SetWiMAXPower(true);
    if (wimaxOffEvent_ && threads->WaitForSingleObject(wimaxOffEvent_, 0) == WAIT_OBJECT_0) SetWiMAXPower(false);
}

void DeviceWorld::AttachThreads(Threads* threads) {
    std::lock_guard lock(mutex_);
    threads_ = threads;
    // The events are created once, and only for a device with a WiMAX adapter.
    if (threads_ && !wimaxAdapter_.empty() && !wimaxOnEvent_) {
        // The WiMAX driver's own handles keep the named events alive between the
        // program's create-set-close sequences.
        wimaxOnEvent_ = threads_->CreateEvent(false, false, u"TurnOn_WiMAX_Power");
        wimaxOffEvent_ = threads_->CreateEvent(false, false, u"TurnOff_WiMAX_Power");
    }
}

}  // namespace platform::sim::device
