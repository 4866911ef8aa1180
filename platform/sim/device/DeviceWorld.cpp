#include "platform/sim/device/DeviceWorld.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <signal.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/device/DeviceStore.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SharingService.h"

namespace platform::sim::device {
namespace {

// Bits of the hardware state values this phone keeps (Wi-Fi and Bluetooth): the
// hardware is there, and its radio is powered. WiMAX adds 0x10 once connected.
constexpr DWORD kHardwarePresent = 0x01;
constexpr DWORD kHardwarePowered = 0x02;
constexpr DWORD kWiMAXConnected = 0x10;

constexpr const char* kStateKey = "System\\State\\Hardware";
constexpr const char* kActiveSyncKey = "System\\State\\ActiveSync";
constexpr const char* kSamsungWifiKey = "Software\\Samsung\\WiFi";

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        std::string part = Trim(text.substr(start, end - start));
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<bool> ParseBool(std::string_view text) {
    const std::string value = Lower(Trim(text));
    if (value == "on" || value == "yes" || value == "true" || value == "1") return true;
    if (value == "off" || value == "no" || value == "false" || value == "0") return false;
    return std::nullopt;
}

std::optional<long long> ParseInt(std::string_view text) {
    const std::string value = Trim(text);
    if (value.empty()) return std::nullopt;
    size_t used = 0;
    try {
        long long result = std::stoll(value, &used, 0);
        if (used != value.size()) return std::nullopt;
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

std::string RequirementsOwner(size_t held) { return held ? std::to_string(::getpid()) : std::string(); }

bool RequirementsOwnerAlive(const std::map<std::string, std::string>& stored) {
    auto it = stored.find("power.requirements.owner");
    if (it == stored.end() || it->second.empty()) return false;
    auto pid = ParseInt(it->second);
    if (!pid || *pid <= 0) return false;
    return ::kill(static_cast<pid_t>(*pid), 0) == 0 || errno == EPERM;
}

std::optional<double> ParseDouble(std::string_view text) {
    const std::string value = Trim(text);
    if (value.empty()) return std::nullopt;
    size_t used = 0;
    try {
        double result = std::stod(value, &used);
        if (used != value.size() || !std::isfinite(result)) return std::nullopt;
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<BYTE> ParseAcLine(std::string_view text) {
    const std::string value = Lower(Trim(text));
    if (value == "off" || value == "offline" || value == "0") return AC_LINE_OFFLINE;
    if (value == "on" || value == "online" || value == "1") return AC_LINE_ONLINE;
    if (value == "backup" || value == "2") return AC_LINE_BACKUP_POWER;
    if (value == "unknown" || value == "255") return AC_LINE_UNKNOWN;
    return std::nullopt;
}

std::string FormatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

const char* kRadioKeys[] = {"radio.wifi", "radio.phone", "radio.bluetooth"};

}  // namespace

const char* TemperatureScaleName(TemperatureScale scale) {
    switch (scale) {
        case TemperatureScale::Celsius10: return "c10";
        case TemperatureScale::Celsius100: return "c100";
        case TemperatureScale::Fahrenheit10: return "f10";
    }
    return "c10";
}

std::optional<TemperatureScale> ParseTemperatureScale(std::string_view text) {
    const std::string value = Lower(Trim(text));
    if (value == "c10") return TemperatureScale::Celsius10;
    if (value == "c100") return TemperatureScale::Celsius100;
    if (value == "f10") return TemperatureScale::Fahrenheit10;
    return std::nullopt;
}

const char* ActiveSyncStopModeName(ActiveSyncStopMode mode) {
    switch (mode) {
        case ActiveSyncStopMode::Normal: return "normal";
        case ActiveSyncStopMode::Refuse: return "refuse";
        case ActiveSyncStopMode::Never: return "never";
    }
    return "normal";
}

std::optional<ActiveSyncStopMode> ParseActiveSyncStopMode(std::string_view text) {
    const std::string value = Lower(Trim(text));
    if (value == "normal") return ActiveSyncStopMode::Normal;
    if (value == "refuse") return ActiveSyncStopMode::Refuse;
    if (value == "never") return ActiveSyncStopMode::Never;
    return std::nullopt;
}

const char* RadioName(Radio radio) {
    switch (radio) {
        case Radio::Wifi: return "wifi";
        case Radio::Phone: return "phone";
        case Radio::Bluetooth: return "bluetooth";
    }
    return "wifi";
}

DeviceWorld::DeviceWorld(Registry& registry, Clock& clock, Faults& faults,
                         net::PhoneNetwork& network, std::string databasePath)
    : registry_(registry),
      clock_(clock),
      faults_(faults),
      network_(network),
      store_(std::make_unique<DeviceStore>(databasePath)) {
    for (const char* name : {"ossvcs.dll", "btdrt.dll", "BTHUTIL.dll", "coredll.dll"}) {
        libraries_[Lower(name)] = true;
    }
    batteryTick_ = clock_.GetTickCount();
}

DeviceWorld::~DeviceWorld() {
    // A power event set just before the process ends still reaches the modem, as it would
    // on the phone, whose driver does not wait for the program's next poll.
    PollWiMAXEvents();
    StopPolling();
    if (threads_) {
        if (wimaxOnEvent_) threads_->CloseHandle(wimaxOnEvent_);
        if (wimaxOffEvent_) threads_->CloseHandle(wimaxOffEvent_);
    }
}

bool DeviceWorld::Configure(const IniFile& profile, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    // Parse everything first so that a bad profile changes nothing.
    std::map<Radio, bool> radios;
    std::string wifiName;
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
    std::map<std::string, bool, std::less<>> libraries = libraries_;
    if (const auto* section = profile.Find("libraries")) {
        for (const auto& [key, value] : section->entries) {
            auto present = ParseBool(value);
            if (!present) return fail("[libraries] " + key + ": expected yes or no");
            libraries[Lower(Trim(key))] = *present;
        }
    }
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
    bool usbAttached = true;
    if (const auto* section = profile.Find("usb")) {
        usbDevice = Trim(section->Get("device").value_or(""));
        for (const auto& item : Split(section->Get("clients").value_or(""), '|')) {
            const size_t colon = item.find(':');
            UsbClient client{Trim(item.substr(0, colon)),
                             colon == std::string::npos ? std::string() : Trim(item.substr(colon + 1))};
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
            hosts[Lower(Trim(key))] = *address;
        }
    }

    {
        std::lock_guard lock(mutex_);
        radios_ = radios;
        wifiRadioName_ = wifiName;
        libraries_ = libraries;
        battery_ = battery;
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
        btMode_ = radios_.count(Radio::Bluetooth) && radios_[Radio::Bluetooth] ? kDefaultBtOnMode : 0;
        // What another process (or an earlier run) stored wins over the profile's start.
        seenVersion_ = store_->DataVersion();
        auto stored = store_->LoadAll();
        known_.clear();
        if (stored.empty()) {
            SaveLocked(StateLocked());
        } else {
            ApplyStateLocked(stored);
            known_ = stored;
        }
        ApplyRadioEffectsLocked();
    }
    // Fault commands are applied by the polling program only: a tool that opens the
    // phone for one command must not take the failures meant for the program.
    return true;
}

// ---- persistence ---------------------------------------------------------------------

std::map<std::string, std::string> DeviceWorld::StateLocked() const {
    std::map<std::string, std::string> values;
    for (const auto& [radio, on] : radios_) values[kRadioKeys[static_cast<int>(radio)]] = on ? "1" : "0";
    values["bt.mode"] = std::to_string(btMode_);
    values["bt.lastmode"] = std::to_string(btLastOnMode_);
    values["bt.pan"] = pan_ ? "1" : "0";
    values["usb.client"] = usbCurrent_;
    values["usb.attached"] = usbAttached_ ? "1" : "0";
    values["dtpt"] = dtpt_ ? "1" : "0";
    for (const auto& [adapter, mode] : wifiPowerModes_) values["wifi.power." + adapter] = std::to_string(mode);
    values["battery.present"] = battery_.present ? "1" : "0";
    values["battery.percent"] = FormatNumber(battery_.percent);
    values["battery.temperature"] = FormatNumber(battery_.temperature);
    values["battery.scale"] = TemperatureScaleName(battery_.scale);
    values["battery.ac"] = std::to_string(battery_.acLine);
    values["battery.charging"] = battery_.charging ? "1" : "0";
    values["battery.chemistry"] = std::to_string(battery_.chemistry);
    values["screen"] = screenOn_ ? "1" : "0";
    values["unattended"] = unattended_ ? "1" : "0";
    values["activesync.stop"] = ActiveSyncStopModeName(stopMode_);
    values["activesync.delay"] = std::to_string(stopDelayMs_);
    values["wimax.power"] = wimaxPowered_ ? "1" : "0";
    values["counter.idle"] = std::to_string(idleResets_);
    values["counter.led"] = std::to_string(ledSwitches_);
    values["power.requirements"] = std::to_string(requirements_.size());
    values["power.requirements.owner"] = RequirementsOwner(requirements_.size());
    std::string installed;
    for (const auto& item : installed_) installed += (installed.empty() ? "" : "|") + item;
    values["installed"] = installed;
    return values;
}

void DeviceWorld::ApplyStateLocked(const std::map<std::string, std::string>& values) {
    auto get = [&](const std::string& key) -> const std::string* {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    };
    auto getBool = [&](const std::string& key, bool* out) {
        if (auto* v = get(key)) {
            if (auto b = ParseBool(*v)) *out = *b;
        }
    };
    auto getDword = [&](const std::string& key, DWORD* out, long long most) {
        if (auto* v = get(key)) {
            if (auto n = ParseInt(*v); n && *n >= 0 && *n <= most) *out = static_cast<DWORD>(*n);
        }
    };
    for (auto& [radio, on] : radios_) getBool(kRadioKeys[static_cast<int>(radio)], &on);
    getDword("bt.mode", &btMode_, 2);
    getDword("bt.lastmode", &btLastOnMode_, 2);
    getBool("bt.pan", &pan_);
    if (auto* v = get("usb.client")) usbCurrent_ = *v;
    getBool("usb.attached", &usbAttached_);
    getBool("dtpt", &dtpt_);
    for (const auto& [key, value] : values) {
        if (key.rfind("wifi.power.", 0) == 0) {
            if (auto n = ParseInt(value); n && *n >= 0 && *n <= 2) wifiPowerModes_[key.substr(11)] = static_cast<DWORD>(*n);
        }
    }
    getBool("battery.present", &battery_.present);
    if (auto* v = get("battery.percent")) {
        if (auto d = ParseDouble(*v); d && *d >= 0 && *d <= 100) battery_.percent = *d;
    }
    if (auto* v = get("battery.temperature")) {
        if (auto d = ParseDouble(*v)) battery_.temperature = *d;
    }
    if (auto* v = get("battery.scale")) {
        if (auto s = ParseTemperatureScale(*v)) battery_.scale = *s;
    }
    if (auto* v = get("battery.ac")) {
        if (auto a = ParseAcLine(*v)) battery_.acLine = *a;
    }
    getBool("battery.charging", &battery_.charging);
    if (auto* v = get("battery.chemistry")) {
        if (auto n = ParseInt(*v); n && *n >= 0 && *n <= 255) battery_.chemistry = static_cast<BYTE>(*n);
    }
    if (auto* v = get("activesync.stop")) {
        if (auto m = ParseActiveSyncStopMode(*v)) stopMode_ = *m;
    }
    getDword("activesync.delay", &stopDelayMs_, 600000);
    // The WiMAX radio stays powered (and connected) when the process that powered it ends.
    if (auto* v = get("wimax.power")) {
        if (auto on = ParseBool(*v); on && *on != wimaxPowered_) {
            wimaxPowered_ = *on;
            if (*on) wimaxPowerTick_ = clock_.GetTickCount() - wimaxConnectDelayMs_;
        }
    }
    // What the cabinet installer put on the phone stays installed for every later process.
    if (auto* v = get("installed")) {
        installed_.clear();
        for (size_t start = 0; start < v->size();) {
            size_t end = v->find('|', start);
            if (end == std::string::npos) end = v->size();
            if (end > start) installed_.push_back(v->substr(start, end - start));
            start = end + 1;
        }
    }
    if (auto* v = get("screen")) {
        if (auto b = ParseBool(*v); b && *b != screenOn_) {
            // Another process switched the screen: the power manager reacts here.
            screenOn_ = *b;
            pendingScreenTransition_ = true;
        }
    }
}

void DeviceWorld::SaveLocked(const std::map<std::string, std::string>& values) {
    if (store_->SetMany(values)) {
        for (const auto& [key, value] : values) known_[key] = value;
    }
}

void DeviceWorld::WriteStateDword(std::string_view key, std::string_view value, DWORD data) {
    net::RegistryAccess access(registry_);
    if (access.ReadDword(key, value) != data) access.WriteDword(key, value, data);
}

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
        btMode_ = on ? (btMode_ ? btMode_ : btLastOnMode_) : 0;
        WriteStateDword(kStateKey, "Bluetooth", kHardwarePresent | (on ? kHardwarePowered : 0));
    }
    network_.SetTrigger(Presence::BluetoothPan, pan_);
    if (!usbDevice_.empty()) {
        network_.SetTrigger(Presence::UsbRndis, usbCurrent_ == "RNDIS");
        for (const auto& name : network_.AdapterNames(net::AdapterKind::USB)) {
            network_.SetLinkUp(name, usbAttached_);
        }
    }
    if (!wimaxAdapter_.empty()) {
        network_.SetAdapterPresent(wimaxAdapter_, wimaxPowered_);
        DWORD state = 0;
        if (wimaxPowered_) {
            state = kHardwarePresent | kHardwarePowered;
            if (clock_.GetTickCount() - wimaxPowerTick_ >= wimaxConnectDelayMs_) state |= kWiMAXConnected;
        }
        WriteStateDword(kStateKey, "WiMAX", state);
    }
}

// ---- libraries and radios ------------------------------------------------------------

bool DeviceWorld::HasLibrary(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = libraries_.find(Lower(name));
    return it != libraries_.end() && it->second;
}

bool DeviceWorld::HasRadio(Radio radio) const {
    std::lock_guard lock(mutex_);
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
        if (it == radios_.end()) return false;
        it->second = on;
        if (radio == Radio::Bluetooth && on) btMode_ = btLastOnMode_;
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
    return {};
}

// ---- Bluetooth -----------------------------------------------------------------------

DWORD DeviceWorld::BluetoothMode() const {
    std::lock_guard lock(mutex_);
    return btMode_;
}

bool DeviceWorld::SetBluetoothMode(DWORD mode) {
    if (mode > 2) return false;
    std::lock_guard lock(mutex_);
    if (!radios_.count(Radio::Bluetooth)) return false;
    btMode_ = mode;
    if (mode != 0) btLastOnMode_ = mode;
    radios_[Radio::Bluetooth] = mode != 0;
    ApplyRadioEffectsLocked();
    SaveLocked(StateLocked());
    return true;
}

DWORD DeviceWorld::SetPan(bool on) {
    std::lock_guard lock(mutex_);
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
    if (!pan_) return 0;
    const auto names = network_.AdapterNames(net::AdapterKind::Bluetooth);
    int count = 0;
    for (const auto& client : network_.Clients()) {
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
    if (!found || found->spec.kind != net::AdapterKind::Wifi || !found->present) return false;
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
    SaveLocked({{"wifi.power." + found->spec.name, std::to_string(mode)}});
    return true;
}

// ---- battery and power manager -------------------------------------------------------

void DeviceWorld::AdvanceBatteryLocked() {
    const DWORD now = clock_.GetTickCount();
    const double minutes = static_cast<DWORD>(now - batteryTick_) / 60000.0;
    batteryTick_ = now;
    if (minutes <= 0 || !battery_.present) return;
    const bool sharing = network_.Forwarding();
    // Idle drain ~6 %/h, sharing ~1 %/min; charging gains 1 %/min. The battery warms
    // towards 45 °C while sharing (towards 38 °C while charging) and cools to 28 °C.
    double rate = sharing ? -1.0 : -0.1;
    if (battery_.charging) rate += 1.0 + (sharing ? 1.0 : 0.1);
    battery_.percent = std::clamp(battery_.percent + rate * minutes, 0.0, 100.0);
    if (battery_.percent >= 100.0 && battery_.charging) battery_.charging = false;
    const double target = sharing ? 450.0 : (battery_.charging ? 380.0 : 280.0);
    const double approach = 1.0 - std::exp(-minutes / 10.0);
    battery_.temperature += (target - battery_.temperature) * approach;
}

BatteryState DeviceWorld::Battery() {
    std::lock_guard lock(mutex_);
    AdvanceBatteryLocked();
    return battery_;
}

void DeviceWorld::SetBattery(const BatteryState& battery) {
    std::lock_guard lock(mutex_);
    battery_ = battery;
    battery_.percent = std::clamp(battery_.percent, 0.0, 100.0);
    batteryTick_ = clock_.GetTickCount();
    SaveLocked(StateLocked());
}

SystemPowerStatusEx2 DeviceWorld::PowerStatus() {
    std::lock_guard lock(mutex_);
    AdvanceBatteryLocked();
    SystemPowerStatusEx2 status{};
    status.acLineStatus = battery_.acLine;
    status.backupBatteryFlag = BATTERY_FLAG_HIGH;
    status.backupBatteryLifePercent = 100;
    status.backupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    status.backupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    status.backupBatteryVoltage = 3000;
    if (!battery_.present) {
        status.batteryFlag = BATTERY_FLAG_NO_BATTERY;
        status.batteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
        status.batteryLifeTime = BATTERY_LIFE_UNKNOWN;
        status.batteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
        status.batteryChemistry = 255;
        return status;
    }
    const int percent = static_cast<int>(std::lround(std::floor(battery_.percent)));
    status.batteryLifePercent = static_cast<BYTE>(percent);
    // Above 66 % high, below 33 % low, below 5 % also critical; in between no charge bit.
    status.batteryFlag = percent > 66 ? BATTERY_FLAG_HIGH : (percent < 33 ? BATTERY_FLAG_LOW : 0);
    if (percent < 5) status.batteryFlag |= BATTERY_FLAG_CRITICAL;
    if (battery_.charging) status.batteryFlag |= BATTERY_FLAG_CHARGING;
    const bool sharing = network_.Forwarding();
    const LONG current = battery_.charging ? 500 : (sharing ? -600 : -60);
    status.batteryCurrent = current;
    status.batteryAverageCurrent = current;
    status.batteryAverageInterval = 10000;
    status.batteryFullLifeTime = battery_.capacityMah * 3600 / 60;
    status.batteryLifeTime = current < 0 ? static_cast<DWORD>(battery_.capacityMah * battery_.percent / 100.0 * 3600.0 / -current)
                                         : BATTERY_LIFE_UNKNOWN;
    status.batteryVoltage = static_cast<DWORD>(3500 + 7 * percent);
    status.batteryMAHourConsumed = static_cast<DWORD>(battery_.capacityMah * (100.0 - battery_.percent) / 100.0);
    const double celsius10 = battery_.temperature;
    switch (battery_.scale) {
        case TemperatureScale::Celsius10: status.batteryTemperature = static_cast<LONG>(std::lround(celsius10)); break;
        case TemperatureScale::Celsius100: status.batteryTemperature = static_cast<LONG>(std::lround(celsius10 * 10)); break;
        case TemperatureScale::Fahrenheit10:
            status.batteryTemperature = static_cast<LONG>(std::lround(celsius10 * 9 / 5 + 320));
            break;
    }
    status.batteryChemistry = battery_.chemistry;
    return status;
}

void DeviceWorld::SetUnattended(bool on) {
    std::lock_guard lock(mutex_);
    unattended_ = on;
    SaveLocked({{"unattended", on ? "1" : "0"}});
}

bool DeviceWorld::Unattended() const {
    std::lock_guard lock(mutex_);
    return unattended_;
}

void DeviceWorld::SetScreen(bool on) {
    {
        std::lock_guard lock(mutex_);
        if (screenOn_ == on) return;
        screenOn_ = on;
        SaveLocked({{"screen", on ? "1" : "0"}});
    }
    Transition();
}

bool DeviceWorld::ScreenOn() const {
    std::lock_guard lock(mutex_);
    return screenOn_;
}

void DeviceWorld::Transition() {
    std::vector<TransitionSink> sinks;
    DWORD flags;
    {
        std::lock_guard lock(mutex_);
        flags = screenOn_ ? POWER_STATE_ON : (unattended_ ? POWER_STATE_UNATTENDED : POWER_STATE_SUSPEND);
        for (const auto& [id, sink] : sinks_) sinks.push_back(sink);
    }
    for (const auto& sink : sinks) sink(PBT_TRANSITION, flags);
}

int DeviceWorld::AddTransitionSink(TransitionSink sink) {
    std::lock_guard lock(mutex_);
    const int id = nextSink_++;
    sinks_[id] = std::move(sink);
    return id;
}

void DeviceWorld::RemoveTransitionSink(int id) {
    std::lock_guard lock(mutex_);
    sinks_.erase(id);
}

bool DeviceWorld::KnowsPowerName(std::string_view device) const {
    std::lock_guard lock(mutex_);
    if (device.empty()) return false;
    for (const auto& name : powerNames_) {
        if (EqualsIgnoringAsciiCase(name, device)) return true;
    }
    // Adapters are known by their short name, their bus name, and the NDIS power class
    // prefix "{GUID}\" followed by the short name.
    std::string_view bare = device;
    if (bare.front() == '{') {
        const size_t slash = bare.find('\\');
        if (slash != std::string_view::npos) bare = bare.substr(slash + 1);
    }
    for (const auto& adapter : network_.Adapters()) {
        if (EqualsIgnoringAsciiCase(adapter.spec.name, device) || EqualsIgnoringAsciiCase(adapter.spec.busName, device) ||
            EqualsIgnoringAsciiCase(adapter.spec.name, bare)) {
            return true;
        }
    }
    return false;
}

HANDLE DeviceWorld::AddPowerRequirement(std::string_view device, int state) {
    std::lock_guard lock(mutex_);
    const HANDLE handle = nextRequirement_++;
    requirements_.push_back({handle, std::string(device), state});
    SaveLocked({{"power.requirements", std::to_string(requirements_.size())},
                {"power.requirements.owner", RequirementsOwner(requirements_.size())}});
    return handle;
}

bool DeviceWorld::ReleasePowerRequirement(HANDLE handle) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(requirements_.begin(), requirements_.end(),
                           [&](const PowerRequirement& r) { return r.handle == handle; });
    if (it == requirements_.end()) return false;
    requirements_.erase(it);
    SaveLocked({{"power.requirements", std::to_string(requirements_.size())},
                {"power.requirements.owner", RequirementsOwner(requirements_.size())}});
    return true;
}

std::vector<PowerRequirement> DeviceWorld::PowerRequirements() const {
    std::lock_guard lock(mutex_);
    return requirements_;
}

void DeviceWorld::RecordIdleReset(DWORD) {
    std::lock_guard lock(mutex_);
    ++idleResets_;
}

uint64_t DeviceWorld::IdleResets() const {
    std::lock_guard lock(mutex_);
    return idleResets_;
}

// ---- LED -----------------------------------------------------------------------------

DWORD DeviceWorld::LedCount() const {
    std::lock_guard lock(mutex_);
    return ledCount_;
}

void DeviceWorld::RecordLed(DWORD led, LONG state) {
    std::lock_guard lock(mutex_);
    // Keep a bounded history; the count keeps growing.
    if (leds_.size() >= 4096) leds_.erase(leds_.begin(), leds_.begin() + 1024);
    leds_.push_back({clock_.GetTickCount(), led, state});
    ++ledSwitches_;
}

std::vector<LedEvent> DeviceWorld::LedEvents() const {
    std::lock_guard lock(mutex_);
    return leds_;
}

// ---- ActiveSync ----------------------------------------------------------------------

bool DeviceWorld::Synchronizing() const {
    return net::RegistryAccess(registry_).ReadDword(kActiveSyncKey, "Synchronizing").value_or(0) == 1;
}

void DeviceWorld::SetSynchronizing(bool on) {
    std::lock_guard lock(mutex_);
    if (!on) stopPending_ = false;
    WriteStateDword(kActiveSyncKey, "Synchronizing", on ? 1 : 0);
}

HRESULT DeviceWorld::RequestActiveSyncStop() {
    std::lock_guard lock(mutex_);
    if (stopMode_ == ActiveSyncStopMode::Refuse) return E_FAIL;
    if (stopMode_ == ActiveSyncStopMode::Normal && Synchronizing() && !stopPending_) {
        stopPending_ = true;
        stopRequestTick_ = clock_.GetTickCount();
    }
    return S_OK;
}

void DeviceWorld::SetActiveSyncStopMode(ActiveSyncStopMode mode, DWORD delayMs) {
    std::lock_guard lock(mutex_);
    stopMode_ = mode;
    stopDelayMs_ = delayMs;
    if (mode != ActiveSyncStopMode::Normal) stopPending_ = false;
    SaveLocked({{"activesync.stop", ActiveSyncStopModeName(mode)}, {"activesync.delay", std::to_string(delayMs)}});
}

// ---- WiMAX ---------------------------------------------------------------------------

bool DeviceWorld::HasWiMAX() const {
    std::lock_guard lock(mutex_);
    return !wimaxAdapter_.empty();
}

void DeviceWorld::SetWiMAXPower(bool on) {
    std::lock_guard lock(mutex_);
    if (wimaxAdapter_.empty()) return;
    if (on && !wimaxPowered_) wimaxPowerTick_ = clock_.GetTickCount();
    wimaxPowered_ = on;
    ApplyRadioEffectsLocked();
    SaveLocked({{"wimax.power", on ? "1" : "0"}});
}

DWORD DeviceWorld::WiMAXState() const {
    return net::RegistryAccess(registry_).ReadDword(kStateKey, "WiMAX").value_or(0);
}

// ---- cabinet installer ---------------------------------------------------------------

bool DeviceWorld::InstallCabinet(std::u16string_view path, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    // A cabinet file starts with "MSCF"; the installer refuses anything else.
    if (bytes.size() < 4 || bytes.substr(0, 4) != "MSCF") return false;
    installed_.push_back(ToUtf8(path));
    // The vendor driver package brings the Wi-Fi driver release that supports ad-hoc
    // networks properly.
    if (net::RegistryAccess(registry_).KeyExists(kSamsungWifiKey)) {
        net::RegistryAccess(registry_).WriteString(kSamsungWifiKey, "ReleaseVersion", "0.3.15");
    }
    SaveLocked(StateLocked());
    return true;
}

std::vector<std::string> DeviceWorld::Installed() const {
    std::lock_guard lock(mutex_);
    return installed_;
}

std::optional<uint32_t> DeviceWorld::LookupHost(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(Lower(name));
    if (it == hosts_.end()) return std::nullopt;
    return it->second;
}

// ---- network -------------------------------------------------------------------------

bool DeviceWorld::DataConnectionUp() const {
    if (!network_.Cellular().connectedLine.empty()) return true;
    return (WiMAXState() & kWiMAXConnected) != 0;
}

void DeviceWorld::AddOwnTraffic(uint64_t inBytes, uint64_t outBytes) {
    std::string line = network_.Cellular().connectedLine;
    if (line.empty()) {
        std::lock_guard lock(mutex_);
        line = wimaxAdapter_;
    }
    if (!line.empty()) network_.AddTraffic(line, inBytes, outBytes);
}

DeviceSnapshot DeviceWorld::Snapshot() {
    DeviceSnapshot snapshot;
    const bool syncing = Synchronizing();
    const DWORD wimax = WiMAXState();
    const int connections = BluetoothConnections();
    snapshot.forwarding = network_.Forwarding();
    snapshot.nat = network_.Sharing().NatEnabled();
    snapshot.sharing = snapshot.forwarding && snapshot.nat;
    std::lock_guard lock(mutex_);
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
    if (auto it = stored.find("counter.idle"); it != stored.end()) {
        if (auto n = ParseInt(it->second); n && static_cast<uint64_t>(*n) > snapshot.idleResets) snapshot.idleResets = *n;
    }
    if (auto it = stored.find("counter.led"); it != stored.end()) {
        if (auto n = ParseInt(it->second); n && static_cast<uint64_t>(*n) > snapshot.ledSwitches) snapshot.ledSwitches = *n;
    }
    // Requirements end with the process that set them, as the phone's handles do.
    if (auto it = stored.find("power.requirements"); it != stored.end() && RequirementsOwnerAlive(stored)) {
        if (auto n = ParseInt(it->second); n && *n >= 0) snapshot.powerRequirements = std::max<size_t>(snapshot.powerRequirements, *n);
    }
    if (auto it = stored.find("unattended"); it != stored.end()) snapshot.unattended = it->second == "1";
    return snapshot;
}

// ---- polling -------------------------------------------------------------------------

void DeviceWorld::ApplyFaultCommands() {
    int64_t applied;
    {
        std::lock_guard lock(mutex_);
        applied = appliedFaultSerial_;
    }
    int64_t highest = applied;
    for (const auto& row : store_->Faults()) {
        if (row.serial > applied) {
            faults_.Set(row.call, row.times);
            highest = std::max(highest, row.serial);
        }
    }
    auto armed = faults_.Armed();
    std::lock_guard lock(mutex_);
    appliedFaultSerial_ = std::max<int64_t>(highest, 0);
    if (armed != savedArmed_ || highest != applied) {
        store_->SaveFaultCounts(armed, appliedFaultSerial_);
        savedArmed_ = armed;
    }
}

void DeviceWorld::PollWiMAXEvents() {
    Threads* threads;
    {
        std::lock_guard lock(mutex_);
        threads = threads_;
        if (!threads || wimaxAdapter_.empty()) return;
    }
    if (wimaxOnEvent_ && threads->WaitForSingleObject(wimaxOnEvent_, 0) == WAIT_OBJECT_0) SetWiMAXPower(true);
    if (wimaxOffEvent_ && threads->WaitForSingleObject(wimaxOffEvent_, 0) == WAIT_OBJECT_0) SetWiMAXPower(false);
}

bool DeviceWorld::Poll() {
    ApplyFaultCommands();
    PollWiMAXEvents();
    bool reloaded = false;
    bool screenChanged = false;
    {
        std::lock_guard lock(mutex_);
        const int64_t version = store_->DataVersion();
        if (version != seenVersion_) {
            seenVersion_ = version;
            // Only values another process changed since this one last read or wrote
            // them are applied; the rest of the state stays as this process keeps it.
            auto stored = store_->LoadAll();
            std::map<std::string, std::string> changed;
            for (const auto& [key, value] : stored) {
                auto it = known_.find(key);
                if (it == known_.end() || it->second != value) changed[key] = value;
            }
            known_ = std::move(stored);
            if (!changed.empty()) {
                AdvanceBatteryLocked();
                pendingScreenTransition_ = false;
                ApplyStateLocked(changed);
                screenChanged = pendingScreenTransition_;
                pendingScreenTransition_ = false;
                ApplyRadioEffectsLocked();
                reloaded = true;
            }
        }
        if (stopPending_ && static_cast<DWORD>(clock_.GetTickCount() - stopRequestTick_) >= stopDelayMs_) {
            stopPending_ = false;
            WriteStateDword(kActiveSyncKey, "Synchronizing", 0);
        }
        if (wimaxPowered_ && !wimaxAdapter_.empty()) ApplyRadioEffectsLocked();
        const double before = battery_.percent;
        AdvanceBatteryLocked();
        std::map<std::string, std::string> changes;
        if (std::floor(before) != std::floor(battery_.percent)) {
            changes["battery.percent"] = FormatNumber(battery_.percent);
            changes["battery.temperature"] = FormatNumber(battery_.temperature);
        }
        if (idleResets_ != savedIdleResets_) changes["counter.idle"] = std::to_string(savedIdleResets_ = idleResets_);
        if (ledSwitches_ != savedLedSwitches_) changes["counter.led"] = std::to_string(savedLedSwitches_ = ledSwitches_);
        if (!changes.empty()) SaveLocked(changes);
    }
    if (screenChanged) Transition();
    return reloaded;
}

void DeviceWorld::AttachThreads(Threads* threads) {
    std::lock_guard lock(mutex_);
    threads_ = threads;
    if (threads_ && !wimaxAdapter_.empty() && !wimaxOnEvent_) {
        // The WiMAX driver's own handles keep the named events alive between the
        // program's create-set-close sequences.
        wimaxOnEvent_ = threads_->CreateEvent(false, false, u"TurnOn_WiMAX_Power");
        wimaxOffEvent_ = threads_->CreateEvent(false, false, u"TurnOff_WiMAX_Power");
    }
}

void DeviceWorld::StartPolling(MessageLoop& loop, DWORD periodMs) {
    StopPolling();
    pollLoop_ = &loop;
    pollTimer_ = loop.SetTimer(std::min<DWORD>(periodMs, 500), [this] { Poll(); });
}

void DeviceWorld::StopPolling() {
    if (pollLoop_ && pollTimer_) pollLoop_->KillTimer(pollTimer_);
    pollLoop_ = nullptr;
    pollTimer_ = 0;
}

}  // namespace platform::sim::device
