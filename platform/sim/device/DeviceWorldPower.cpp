// The battery, the power manager (screen, unattended mode, transitions,
// requirements, idle resets) and the notification LED.
#include "platform/sim/device/DeviceWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/device/DeviceWorldText.h"
#include "platform/sim/net/PhoneNetwork.h"

namespace platform::sim::device {

using namespace devtext;

// ---- battery and power manager -------------------------------------------------------

void DeviceWorld::AdvanceBatteryLocked() {
    // The elapsed time is measured from batteryTick_, the tick of the last advance. Subtracting as
    // DWORD before the cast keeps the difference right when the tick counter wraps; 90000 ticks
    // gives 1.5 minutes.
    const DWORD now = clock_.GetTickCount();
    const double minutes = static_cast<DWORD>(now - batteryTick_) / 60000.0;
    // The tick moves even when no battery is present, so time spent without a battery is never
    // charged once one is present again.
    batteryTick_ = now;
    if (minutes <= 0 || !battery_.present) return;
    const bool sharing = network_.Forwarding();
    // Idle drain ~6 %/h, sharing ~1 %/min; charging gains 1 %/min. The battery warms
    // towards 45 °C while sharing (towards 38 °C while charging) and cools to 28 °C.
    double rate = sharing ? -1.0 : -0.1;
    // Net rate while charging: sharing gives -1 + 1 + 1 = +1 %/min, and idle gives -0.1 + 1 + 0.1
    // = +1 %/min, so charging gains the same either way.
    if (battery_.charging) rate += 1.0 + (sharing ? 1.0 : 0.1);
    battery_.percent = std::clamp(battery_.percent + rate * minutes, 0.0, 100.0);
    // Charging stops on reaching full, so the next advance starts draining again.
    if (battery_.percent >= 100.0 && battery_.charging) battery_.charging = false;
    // Temperatures are kept in tenths of a degree Celsius, so 450 is 45.0 °C.
    const double target = sharing ? 450.0 : (battery_.charging ? 380.0 : 280.0);
    // This is an exponential approach with a 10-minute time constant. After 10 minutes about 63 %
    // of the gap is closed: 280 heading to 450 ends near 387. Split calls give the same result as
    // one long call.
    const double approach = 1.0 - std::exp(-minutes / 10.0);
    battery_.temperature += (target - battery_.temperature) * approach;
}

BatteryState DeviceWorld::Battery() {
    std::lock_guard lock(mutex_);
    // The model is advanced before the copy is taken, so each read includes the time since the
    // previous one.
    AdvanceBatteryLocked();
    return battery_;
}

void DeviceWorld::SetBattery(const BatteryState& battery) {
    std::lock_guard lock(mutex_);
    battery_ = battery;
    battery_.percent = std::clamp(battery_.percent, 0.0, 100.0);
    // Resetting the tick keeps time that passed before this call from draining the new values.
    batteryTick_ = clock_.GetTickCount();
    SaveLocked(StateLocked());
}

SystemPowerStatusEx2 DeviceWorld::PowerStatus() {
    std::lock_guard lock(mutex_);
    AdvanceBatteryLocked();
    SystemPowerStatusEx2 status{};
    status.acLineStatus = battery_.acLine;
    // The backup battery is always reported as full and high, whatever the main battery does.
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
    // The percent is truncated, not rounded. 66.9 becomes 66, which is not above 66, so the high
    // flag is not set.
    const int percent = static_cast<int>(std::lround(std::floor(battery_.percent)));
    status.batteryLifePercent = static_cast<BYTE>(percent);
    // Above 66 % high, below 33 % low, below 5 % also critical; in between no charge bit.
    status.batteryFlag = percent > 66 ? BATTERY_FLAG_HIGH : (percent < 33 ? BATTERY_FLAG_LOW : 0);
    if (percent < 5) status.batteryFlag |= BATTERY_FLAG_CRITICAL;
    if (battery_.charging) status.batteryFlag |= BATTERY_FLAG_CHARGING;
    const bool sharing = network_.Forwarding();
    // A negative current marks discharge, and only then is a remaining life time computed.
    // Charging reports 500 whether or not sharing is on.
    const LONG current = battery_.charging ? 500 : (sharing ? -600 : -60);
    status.batteryCurrent = current;
    status.batteryAverageCurrent = current;
    status.batteryAverageInterval = 10000;
    // Full life time in seconds at the idle draw of 60: a capacity of 1200 gives 1200 * 3600 / 60
    // = 72000.
    status.batteryFullLifeTime = battery_.capacityMah * 3600 / 60;
    // Remaining capacity times 3600 divided by the draw. With a capacity of 1200 at 50 % while
    // sharing: 600 * 3600 / 600 = 3600 seconds.
    status.batteryLifeTime = current < 0 ? static_cast<DWORD>(battery_.capacityMah * battery_.percent / 100.0 * 3600.0 / -current)
                                         : BATTERY_LIFE_UNKNOWN;
    // The voltage runs linearly from 3500 at 0 % to 4200 at 100 %.
    status.batteryVoltage = static_cast<DWORD>(3500 + 7 * percent);
    status.batteryMAHourConsumed = static_cast<DWORD>(battery_.capacityMah * (100.0 - battery_.percent) / 100.0);
    const double celsius10 = battery_.temperature;
    // The stored value is converted to the configured scale. For 380 tenths °C: Celsius100 gives
    // 3800, and Fahrenheit10 gives 380 * 9 / 5 + 320 = 1004.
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
    // Unlike SetScreen, this raises no transition. Sinks see the new unattended flag only at the
    // next screen change.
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
        // Setting the same screen state again does nothing, so sinks never get a repeated
        // transition for it.
        if (screenOn_ == on) return;
        screenOn_ = on;
        SaveLocked({{"screen", on ? "1" : "0"}});
    }
    // Transition is called after the lock is released, because it takes mutex_ itself.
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
        // Screen on wins over unattended. With the screen off and unattended clear, the flag is
        // suspend.
        flags = screenOn_ ? POWER_STATE_ON : (unattended_ ? POWER_STATE_UNATTENDED : POWER_STATE_SUSPEND);
        // The sinks are copied under the lock and called without it. Sinks may then call methods
        // that take mutex_, and sinks added or removed during the calls do not affect this round.
        for (const auto& [id, sink] : sinks_) sinks.push_back(sink);
    }
    for (const auto& sink : sinks) sink(PBT_TRANSITION, flags);
}

int DeviceWorld::AddTransitionSink(TransitionSink sink) {
    std::lock_guard lock(mutex_);
    // Ids come from a counter, so a removed id is not handed out again by this counter.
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
    // An empty name is rejected here, which also keeps bare.front() below from running on an empty
    // view.
    if (device.empty()) return false;
    for (const auto& name : powerNames_) {
        if (EqualsIgnoringAsciiCase(name, device)) return true;
    }
    // Adapters are known by their short name, their bus name, and the NDIS power class
    // prefix "{GUID}\" followed by the short name.
    std::string_view bare = device;
    // "{GUID}\WLAN1" becomes "WLAN1". The stripped form is matched only against the short adapter
    // name.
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
    // Each call gets its own handle, even for a device that already has a requirement.
    const HANDLE handle = nextRequirement_++;
    requirements_.push_back({handle, std::string(device), state});
    // Only the count and its owner text are saved, not the requirement list itself.
    SaveLocked({{"power.requirements", std::to_string(requirements_.size())},
                {"power.requirements.owner", RequirementsOwner(requirements_.size())}});
    return handle;
}

bool DeviceWorld::ReleasePowerRequirement(HANDLE handle) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(requirements_.begin(), requirements_.end(),
                           [&](const PowerRequirement& r) { return r.handle == handle; });
    // An unknown or already released handle returns false and saves nothing.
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
    // The argument is ignored. Poll saves the counter when it changes.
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

}  // namespace platform::sim::device
