// The device model's stored state: what is saved for other processes, what their
// changes do here, and the poll that takes them in.
#include "platform/sim/device/DeviceWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/sim/Faults.h"
#include "platform/sim/device/DeviceStore.h"
#include "platform/sim/device/DeviceWorldText.h"

namespace platform::sim::device {

using namespace devtext;

namespace {

// Indexed by static_cast<int>(radio), so this order must follow the Radio enumerator values.
const char* kRadioKeys[] = {"radio.wifi", "radio.phone", "radio.bluetooth"};

}  // namespace

// ---- persistence ---------------------------------------------------------------------

std::map<std::string, std::string> DeviceWorld::StateLocked() const {
    // Builds the full set of saved values as strings, with booleans as "1" or "0". Only radios
    // this device has get a radio key.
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
    // Installed items are joined with '|': {"a", "b"} becomes "a|b", which ApplyStateLocked splits
    // again.
    for (const auto& item : installed_) installed += (installed.empty() ? "" : "|") + item;
    values["installed"] = installed;
    return values;
}

void DeviceWorld::ApplyStateLocked(const std::map<std::string, std::string>& values) {
    // Only keys present in values are touched. A value that does not parse, or is out of range,
    // leaves the current field as it is.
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
    // Only radios this device already has are read. Keys for other radios are ignored.
    for (auto& [radio, on] : radios_) getBool(kRadioKeys[static_cast<int>(radio)], &on);
    getDword("bt.mode", &btMode_, 2);
    getDword("bt.lastmode", &btLastOnMode_, 2);
    getBool("bt.pan", &pan_);
    if (auto* v = get("usb.client")) usbCurrent_ = *v;
    getBool("usb.attached", &usbAttached_);
    getBool("dtpt", &dtpt_);
    for (const auto& [key, value] : values) {
        if (key.rfind("wifi.power.", 0) == 0) {
            // The prefix has 11 characters, so "wifi.power.WLAN1" sets the mode for "WLAN1".
            // Entries are added or changed here but never removed.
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
            // The tick is backdated by the connect delay, so the connected bit is set on the next
            // ApplyRadioEffectsLocked.
            if (*on) wimaxPowerTick_ = clock_.GetTickCount() - wimaxConnectDelayMs_;
        }
    }
    // What the cabinet installer put on the phone stays installed for every later process.
    if (auto* v = get("installed")) {
        installed_.clear();
        // Empty segments are skipped: "a||b|" gives "a" and "b". An empty value clears the list.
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
            // Only a flag is set here. Transition takes mutex_ and calls sinks, so Poll calls it
            // after releasing the lock.
            pendingScreenTransition_ = true;
        }
    }
}

void DeviceWorld::SaveLocked(const std::map<std::string, std::string>& values) {
    // known_ is updated only when the store accepts the write. Poll then treats these values as
    // this process's own and does not apply them again.
    if (store_->SetMany(values)) {
        for (const auto& [key, value] : values) known_[key] = value;
    }
}

// ---- polling -------------------------------------------------------------------------

void DeviceWorld::ApplyFaultCommands() {
    int64_t applied;
    {
        std::lock_guard lock(mutex_);
        applied = appliedFaultSerial_;
    }
    // Only rows with a serial above the last applied one are used, so each fault command takes
    // effect once.
    int64_t highest = applied;
    for (const auto& row : store_->Faults()) {
        if (row.serial > applied) {
            faults_.Set(row.call, row.times);
            highest = std::max(highest, row.serial);
        }
    }
    auto armed = faults_.Armed();
    std::lock_guard lock(mutex_);
    // The serial never goes below 0. Counts are saved only when the armed set changed or new rows
    // were applied.
    appliedFaultSerial_ = std::max<int64_t>(highest, 0);
    if (armed != savedArmed_ || highest != applied) {
        store_->SaveFaultCounts(armed, appliedFaultSerial_);
        savedArmed_ = armed;
    }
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
            // Keys missing from known_ or holding a different value count as changed. Keys dropped
            // from the store are not in stored, so their fields keep their values.
            for (const auto& [key, value] : stored) {
                auto it = known_.find(key);
                if (it == known_.end() || it->second != value) changed[key] = value;
            }
            known_ = std::move(stored);
            if (!changed.empty()) {
                // Advancing first moves batteryTick_ to now. An imported percent is then not
                // drained for time that passed before it arrived.
                AdvanceBatteryLocked();
                // Cleared so that only a screen change from this apply raises a transition.
                pendingScreenTransition_ = false;
                ApplyStateLocked(changed);
                screenChanged = pendingScreenTransition_;
                pendingScreenTransition_ = false;
                ApplyRadioEffectsLocked();
                reloaded = true;
            }
        }
        // Once stopDelayMs_ has passed since the stop request, the Synchronizing value is cleared.
        // The elapsed time survives a tick wrap.
        if (stopPending_ && static_cast<DWORD>(clock_.GetTickCount() - stopRequestTick_) >= stopDelayMs_) {
            stopPending_ = false;
            WriteStateDword(kActiveSyncKey, "Synchronizing", 0);
        }
        // Re-applied on each poll while powered, so the connected bit appears once the delay has
        // passed.
        if (wimaxPowered_ && !wimaxAdapter_.empty()) ApplyRadioEffectsLocked();
        const double before = battery_.percent;
        AdvanceBatteryLocked();
        std::map<std::string, std::string> changes;
        // Saved only when the whole percent changes: 57.9 to 58.0 is saved, 57.2 to 57.8 is not.
        if (std::floor(before) != std::floor(battery_.percent)) {
            changes["battery.percent"] = FormatNumber(battery_.percent);
            changes["battery.temperature"] = FormatNumber(battery_.temperature);
        }
        // The assignment inside updates the saved copy, so each counter value is written once.
        if (idleResets_ != savedIdleResets_) changes["counter.idle"] = std::to_string(savedIdleResets_ = idleResets_);
        if (ledSwitches_ != savedLedSwitches_) changes["counter.led"] = std::to_string(savedLedSwitches_ = ledSwitches_);
        if (!changes.empty()) SaveLocked(changes);
    }
    // Called without the lock, as Transition requires.
    if (screenChanged) Transition();
    return reloaded;
}

void DeviceWorld::StartPolling(MessageLoop& loop, DWORD periodMs) {
    // Any earlier timer is removed first, so only one poll timer runs.
    StopPolling();
    pollLoop_ = &loop;
    // The period is capped at 500 ms: asking for 1000 gives 500.
    pollTimer_ = loop.SetTimer(std::min<DWORD>(periodMs, 500), [this] { Poll(); });
}

void DeviceWorld::StopPolling() {
    if (pollLoop_ && pollTimer_) pollLoop_->KillTimer(pollTimer_);
    pollLoop_ = nullptr;
    pollTimer_ = 0;
}

}  // namespace platform::sim::device
