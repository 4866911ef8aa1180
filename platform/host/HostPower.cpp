/*
 * Turns sysfs power_supply entries into the phone's SystemPowerStatusEx2. ReadSupplies takes, for
 * each supply folder, the first line of a fixed set of attribute files into a name-to-text map,
 * and PowerStatusFrom folds those maps into one status that starts as "no battery". HostPower
 * reads sysfs afresh on every status call, refuses power requirements and forwards the remaining
 * calls to the wrapped phone service.
 */
#include "platform/host/HostPower.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Threads.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;

// A missing or non-numeric value gives the fallback; stoll reads leading digits, so "42\n" or
// "42x" gives 42.
long long Number(const SupplyFacts& facts, const char* name, long long fallback) {
    auto it = facts.find(name);
    if (it == facts.end()) return fallback;
    try {
        return std::stoll(it->second);
    } catch (...) {
        return fallback;
    }
}

std::string Text(const SupplyFacts& facts, const char* name) {
    auto it = facts.find(name);
    return it == facts.end() ? std::string() : it->second;
}

}  // namespace

// Only the first battery that is present counts, and a missing "present" file counts as present.
// Flags from capacity: 80 gives HIGH, 50 gives none, 20 gives LOW, 8 gives CRITICAL. A capacity
// above 100 leaves the percent unknown but still sets HIGH.
SystemPowerStatusEx2 PowerStatusFrom(const std::vector<SupplyFacts>& supplies) {
    SystemPowerStatusEx2 s{};
    s.acLineStatus = AC_LINE_OFFLINE;
    s.batteryFlag = BATTERY_FLAG_NO_BATTERY;
    s.batteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    s.batteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.batteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    s.backupBatteryFlag = BATTERY_FLAG_UNKNOWN;
    s.backupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    s.backupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.backupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    s.batteryChemistry = 255;
    bool battery = false, mains = false;
    for (const SupplyFacts& f : supplies) {
        const std::string type = Text(f, "type");
        if (type == "Battery" && !battery && Number(f, "present", 1) != 0) {
            battery = true;
            const long long capacity = Number(f, "capacity", -1);
            const std::string status = Text(f, "status");
            s.batteryLifePercent = capacity >= 0 && capacity <= 100 ? static_cast<BYTE>(capacity)
                                                                    : BATTERY_PERCENTAGE_UNKNOWN;
            s.batteryFlag = 0;
            if (capacity >= 0) s.batteryFlag |= capacity > 66 ? BATTERY_FLAG_HIGH : capacity < 10 ? BATTERY_FLAG_CRITICAL : capacity < 33 ? BATTERY_FLAG_LOW : 0;
            if (status == "Charging") s.batteryFlag |= BATTERY_FLAG_CHARGING;
            // sysfs reports microvolts and microamps; dividing by 1000 gives millivolts and
            // milliamps, for example 3850000 becomes 3850, and a negative voltage becomes 0.
            s.batteryVoltage = static_cast<DWORD>(std::max<long long>(Number(f, "voltage_now", 0), 0) / 1000);
            const long long current = Number(f, "current_now", 0) / 1000;
            // A discharging battery whose driver reports a positive current is negated, so
            // discharge is always negative here; already negative values pass unchanged.
            s.batteryCurrent = static_cast<LONG>(status == "Discharging" && current > 0 ? -current : current);
            // sysfs gives tenths of a degree Celsius, as the phone's drivers mostly do.
            s.batteryTemperature = static_cast<LONG>(Number(f, "temp", 0));
            const std::string technology = Text(f, "technology");
            s.batteryChemistry = technology == "Li-ion" ? BATTERY_CHEMISTRY_LION : technology == "Li-poly" ? 6 : 255;
            // A charging or full battery implies external power even when no Mains or USB supply
            // reports online.
            if (status == "Charging" || status == "Full") mains = true;
        } else if ((type == "Mains" || type == "USB" || type == "USB_C") && Number(f, "online", 0) == 1) {
            mains = true;
        }
    }
    // Without a battery the host runs from the wall.
    s.acLineStatus = mains || !battery ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
    return s;
}

// Each directory entry is one supply and absent files are simply left out of its map; an
// unreadable folder gives no supplies, which PowerStatusFrom reports as AC online with no battery.
std::vector<SupplyFacts> ReadSupplies(const std::string& folder) {
    std::vector<SupplyFacts> supplies;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        SupplyFacts facts;
        for (const char* name : {"type", "present", "capacity", "status", "voltage_now", "current_now", "temp",
                                 "technology", "online"}) {
            std::ifstream in(entry.path() / name);
            std::string value;
            if (std::getline(in, value)) facts[name] = value;
        }
        supplies.push_back(std::move(facts));
    }
    return supplies;
}

// The update flag is ignored since every call reads sysfs anew; on success the number of bytes
// written is returned.
DWORD HostPower::GetSystemPowerStatusEx2(std::span<BYTE> status, bool) {
    if (status.size() < sizeof(SystemPowerStatusEx2)) {
        if (threads_) threads_->SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const SystemPowerStatusEx2 s = PowerStatusFrom(ReadSupplies());
    std::memcpy(status.data(), &s, sizeof s);
    return sizeof s;
}

// No handle is ever given: each call sets ERROR_FILE_NOT_FOUND and returns 0.
HANDLE HostPower::SetPowerRequirement(std::u16string_view, int, DWORD, std::u16string_view, DWORD) {
    if (threads_) threads_->SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}

// Since SetPowerRequirement hands out no handles, every release reports an invalid handle.
DWORD HostPower::ReleasePowerRequirement(HANDLE) { return ERROR_INVALID_HANDLE; }

}  // namespace platform::host
