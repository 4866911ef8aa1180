// The device model set up from the profile; its name table, the data connection, and
// the snapshot `zlvn-device status` shows.
#include "platform/sim/device/DeviceWorld.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Threads.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/device/DeviceStore.h"
#include "platform/sim/device/DeviceWorldText.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SharingService.h"

namespace platform::sim::device {

using namespace devtext;

// The store is opened on the given path here; Configure later reads and seeds it.
DeviceWorld::DeviceWorld(Registry& registry, Clock& clock, Faults& faults,
                         net::PhoneNetwork& network, std::string databasePath)
    : registry_(registry),
      clock_(clock),
      faults_(faults),
      network_(network),
      store_(std::make_unique<DeviceStore>(databasePath)) {
    // The defaults are keyed in lower case, matching the lowered keys Configure writes, so a
    // profile entry overrides its default whatever its case.
    for (const char* name : {"ossvcs.dll", "btdrt.dll", "BTHUTIL.dll", "coredll.dll"}) {
        libraries_[Lower(name)] = true;
    }
    // Battery drain is measured from this tick until Configure resets it.
    batteryTick_ = clock_.GetTickCount();
}

DeviceWorld::~DeviceWorld() {
    // A power event set just before the process ends still reaches the modem, as it would
    // on the phone, whose driver does not wait for the program's next poll.
    PollWiMAXEvents();
    StopPolling();
    // The WiMAX event handles are closed only through the attached thread service; without one,
    // none are closed here.
    if (threads_) {
        if (wimaxOnEvent_) threads_->CloseHandle(wimaxOnEvent_);
        if (wimaxOffEvent_) threads_->CloseHandle(wimaxOffEvent_);
    }
}

bool DeviceWorld::Configure(const IniFile& profile, std::string* error) {
    // Sets error when one is given and returns false, so each check below can end Configure in one
    // statement.
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    // Parse everything first so that a bad profile changes nothing.
    std::map<Radio, bool> radios;
    std::string wifiName;
    // Only radios named in the section enter the map, so an unlisted radio does not exist at all;
    // wifi-name is the one key not parsed as on or off.
    if (const auto* section = profile.Find("radios")) {
        for (const auto& [key, value] : section->entries) {
            const std::string name = Lower(key);
            if (name == "wifi-name") {
                wifiName = Trim(value);
                continue;
            }
            auto on = ParseBool(value);
            if (!on) return fail("[radios] " + key + ": expected on or off");
            if (name == "wifi") radios[Radio::Wifi] = *on;
            else if (name == "phone") radios[Radio::Phone] = *on;
            else if (name == "bluetooth") radios[Radio::Bluetooth] = *on;
            else return fail("[radios] unknown radio " + key);
        }
    }
    // Starting from the current table keeps the four defaults unless the profile names them; keys
    // are trimmed and lowered, so "BTHUTIL.dll" and "bthutil.dll" are one entry.
    std::map<std::string, bool, std::less<>> libraries = libraries_;
    if (const auto* section = profile.Find("libraries")) {
        for (const auto& [key, value] : section->entries) {
            auto present = ParseBool(value);
            if (!present) return fail("[libraries] " + key + ": expected yes or no");
            libraries[Lower(Trim(key))] = *present;
        }
    }
    // Keys not given keep BatteryState's defaults; each value is range-checked, and any unknown
    // key fails the whole profile.
    BatteryState battery;
    if (const auto* section = profile.Find("battery")) {
        for (const auto& [key, value] : section->entries) {
            const std::string name = Lower(key);
            if (name == "percent") {
                auto v = ParseDouble(value);
                if (!v || *v < 0 || *v > 100) return fail("[battery] percent: 0..100");
                battery.percent = *v;
            } else if (name == "temperature") {
                auto v = ParseDouble(value);
                if (!v || *v < -400 || *v > 1500) return fail("[battery] temperature: tenths of a degree");
                battery.temperature = *v;
            } else if (name == "scale") {
                auto v = ParseTemperatureScale(value);
                if (!v) return fail("[battery] scale: c10, c100 or f10");
                battery.scale = *v;
            } else if (name == "ac") {
                auto v = ParseAcLine(value);
                if (!v) return fail("[battery] ac: off, on, backup or unknown");
                battery.acLine = *v;
            } else if (name == "charging" || name == "present") {
                auto v = ParseBool(value);
                if (!v) return fail("[battery] " + key + ": yes or no");
                (name == "charging" ? battery.charging : battery.present) = *v;
            } else if (name == "chemistry") {
                auto v = ParseInt(value);
                // Only 1 to 6 and 255 are accepted; 0, 7 or 254 fail.
                if (!v || !((*v >= 1 && *v <= 6) || *v == 255)) return fail("[battery] chemistry: 1..6 or 255");
                battery.chemistry = static_cast<BYTE>(*v);
            } else if (name == "capacity") {
                auto v = ParseInt(value);
                if (!v || *v <= 0 || *v > 100000) return fail("[battery] capacity: mAh");
                battery.capacityMah = static_cast<DWORD>(*v);
            } else {
                return fail("[battery] unknown key " + key);
            }
        }
    }
    std::string usbDevice, usbCurrent;
    std::vector<UsbClient> usbClients;
    // A computer counts as attached unless the profile says otherwise.
    bool usbAttached = true;
    if (const auto* section = profile.Find("usb")) {
        usbDevice = Trim(section->Get("device").value_or(""));
        // Items are separated by '|' and split at the first ':'; " RNDIS:Network adapter " gives
        // name "RNDIS" and description "Network adapter", and an item without a colon gets an
        // empty description.
        for (const auto& item : Split(section->Get("clients").value_or(""), '|')) {
            const size_t colon = item.find(':');
            UsbClient client{Trim(item.substr(0, colon)),
                             colon == std::string::npos ? std::string() : Trim(item.substr(colon + 1))};
            // A name must be 1 to 127 characters after trimming.
            if (client.name.empty() || client.name.size() > 127) return fail("[usb] clients: bad client name");
            usbClients.push_back(client);
        }
        usbCurrent = Trim(section->Get("current").value_or(""));
        if (auto attached = section->Get("attached")) {
            auto v = ParseBool(*attached);
            if (!v) return fail("[usb] attached: yes or no");
            usbAttached = *v;
        }
    }
    std::vector<std::string> powerNames;
    if (auto names = profile.Get("power", "names")) powerNames = Split(*names, ',');
    ActiveSyncStopMode stopMode = ActiveSyncStopMode::Normal;
    // Without the keys, the stop mode is normal with a 3000 ms delay; given delays must lie in 0
    // to 600000 ms.
    DWORD stopDelay = 3000;
    if (auto mode = profile.Get("activesync", "stop")) {
        auto v = ParseActiveSyncStopMode(*mode);
        if (!v) return fail("[activesync] stop: normal, refuse or never");
        stopMode = *v;
    }
    if (auto delay = profile.Get("activesync", "stop-delay")) {
        auto v = ParseInt(*delay);
        if (!v || *v < 0 || *v > 600000) return fail("[activesync] stop-delay: ms");
        stopDelay = static_cast<DWORD>(*v);
    }
    std::string wimaxAdapter = Trim(profile.Get("wimax", "adapter").value_or(""));
    DWORD wimaxDelay = 2000;
    if (auto delay = profile.Get("wimax", "connect-delay")) {
        auto v = ParseInt(*delay);
        if (!v || *v < 0 || *v > 600000) return fail("[wimax] connect-delay: ms");
        wimaxDelay = static_cast<DWORD>(*v);
    }
    std::map<std::string, uint32_t, std::less<>> hosts;
    if (const auto* section = profile.Find("hosts")) {
        for (const auto& [key, value] : section->entries) {
            auto address = net::ParseIPv4(Trim(value));
            if (!address) return fail("[hosts] " + key + ": expected a dotted IPv4 address");
            // Host names are trimmed and lowered, matching the lowered lookup in LookupHost; the
            // value must parse as a dotted IPv4 address.
            hosts[Lower(Trim(key))] = *address;
        }
    }

    {
        // Every parsed value is committed together under the lock, so a failure above leaves the
        // world as it was.
        std::lock_guard lock(mutex_);
        radios_ = radios;
        wifiRadioName_ = wifiName;
        libraries_ = libraries;
        battery_ = battery;
        // The battery clock restarts, so no drain accrues for the time before configuration.
        batteryTick_ = clock_.GetTickCount();
        usbDevice_ = usbDevice;
        usbClients_ = usbClients;
        usbCurrent_ = usbCurrent;
        usbAttached_ = usbAttached;
        powerNames_ = powerNames;
        stopMode_ = stopMode;
        stopDelayMs_ = stopDelay;
        wimaxAdapter_ = wimaxAdapter;
        wimaxConnectDelayMs_ = wimaxDelay;
        hosts_ = hosts;
        // Bluetooth starts in kDefaultBtOnMode (1) only when the profile lists it as on; otherwise
        // its mode is 0.
        btMode_ = radios_.count(Radio::Bluetooth) && radios_[Radio::Bluetooth] ? kDefaultBtOnMode : 0;
        // What another process (or an earlier run) stored wins over the profile's start.
        seenVersion_ = store_->DataVersion();
        // The version is taken before the load, so a commit landing between the two reads shows up
        // as a newer version than the one recorded.
        auto stored = store_->LoadAll();
        known_.clear();
        // An empty store is seeded with the profile's state; otherwise the stored values replace
        // it and known_ records them as last seen.
        if (stored.empty()) {
            SaveLocked(StateLocked());
        } else {
            ApplyStateLocked(stored);
            known_ = stored;
        }
        // Radio effects follow whichever state won, stored or profile.
        ApplyRadioEffectsLocked();
    }
    // Fault commands are applied by the polling program only: a tool that opens the
    // phone for one command must not take the failures meant for the program.
    return true;
}

std::optional<uint32_t> DeviceWorld::LookupHost(std::string_view name) const {
    std::lock_guard lock(mutex_);
    // The name is lowered first, so "Server" and "server" find the same entry.
    auto it = hosts_.find(Lower(name));
    if (it == hosts_.end()) return std::nullopt;
    return it->second;
}

// ---- network -------------------------------------------------------------------------

bool DeviceWorld::DataConnectionUp() const {
    // A held cellular line is enough; otherwise only the connected bit of the WiMAX state counts.
    if (!network_.Cellular().connectedLine.empty()) return true;
    return (WiMAXState() & kWiMAXConnected) != 0;
}

void DeviceWorld::AddOwnTraffic(uint64_t inBytes, uint64_t outBytes) {
    // The cellular line is read without the lock; only the WiMAX adapter name needs it.
    std::string line = network_.Cellular().connectedLine;
    if (line.empty()) {
        std::lock_guard lock(mutex_);
        line = wimaxAdapter_;
    }
    // Traffic goes to the held cellular line, else to the profile's WiMAX adapter; with neither it
    // is dropped.
    if (!line.empty()) network_.AddTraffic(line, inBytes, outBytes);
}

DeviceSnapshot DeviceWorld::Snapshot() {
    DeviceSnapshot snapshot;
    const bool syncing = Synchronizing();
    const DWORD wimax = WiMAXState();
    const int connections = BluetoothConnections();
    snapshot.forwarding = network_.Forwarding();
    snapshot.nat = network_.Sharing().NatEnabled();
    // Sharing is reported only when forwarding and NAT are both on.
    snapshot.sharing = snapshot.forwarding && snapshot.nat;
    std::lock_guard lock(mutex_);
    // The battery is brought up to the clock's now before it is copied.
    AdvanceBatteryLocked();
    snapshot.battery = battery_;
    snapshot.radios = radios_;
    snapshot.bluetoothMode = btMode_;
    snapshot.pan = pan_;
    snapshot.bluetoothConnections = connections;
    snapshot.usbClient = usbCurrent_;
    snapshot.usbAttached = usbAttached_;
    snapshot.dtpt = dtpt_;
    snapshot.screenOn = screenOn_;
    snapshot.unattended = unattended_;
    snapshot.synchronizing = syncing;
    snapshot.wimax = wimax;
    snapshot.wifiPowerModes = wifiPowerModes_;
    snapshot.idleResets = idleResets_;
    snapshot.ledSwitches = ledSwitches_;
    snapshot.powerRequirements = requirements_.size();
    snapshot.installed = installed_;
    // Counters of the running program (another process) are read from the store.
    auto stored = store_->LoadAll();
    // The larger of this process's count and the stored one is shown: own idle resets 2 with a
    // stored "5" give 5, while a stored "1" leaves 2; an unparsable value is ignored.
    if (auto it = stored.find("counter.idle"); it != stored.end()) {
        if (auto n = ParseInt(it->second); n && static_cast<uint64_t>(*n) > snapshot.idleResets) snapshot.idleResets = *n;
    }
    if (auto it = stored.find("counter.led"); it != stored.end()) {
        if (auto n = ParseInt(it->second); n && static_cast<uint64_t>(*n) > snapshot.ledSwitches) snapshot.ledSwitches = *n;
    }
    // Requirements end with the process that set them, as the phone's handles do.
    if (auto it = stored.find("power.requirements"); it != stored.end() && RequirementsOwnerAlive(stored)) {
        // A negative or unparsable stored count is ignored; otherwise the larger of the two counts
        // is shown.
        if (auto n = ParseInt(it->second); n && *n >= 0) snapshot.powerRequirements = std::max<size_t>(snapshot.powerRequirements, *n);
    }
    // A stored value overrides this process's flag, and only "1" means on.
    if (auto it = stored.find("unattended"); it != stored.end()) snapshot.unattended = it->second == "1";
    return snapshot;
}

}  // namespace platform::sim::device
