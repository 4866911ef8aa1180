#pragma once
// Battery and power from /sys/class/power_supply. A host without a battery is on AC with
// "no battery", so the battery guard stays quiet. Power requirements name phone devices
// a Linux host's power manager does not have: no handle is given (the engine logs it).
// Notifications, the unattended mode and the idle timers stay with the phone's power
// service this one wraps.
#include <map>
#include <string>
#include <vector>

#include "platform/Power.h"

namespace platform {
class Threads;
}

namespace platform::host {

// One supply as sysfs describes it: file name → its text ("type" → "Battery", …).
using SupplyFacts = std::map<std::string, std::string>;

SystemPowerStatusEx2 PowerStatusFrom(const std::vector<SupplyFacts>& supplies);
std::vector<SupplyFacts> ReadSupplies(const std::string& folder = "/sys/class/power_supply");

class HostPower : public Power {
public:
    HostPower(Power& phone, Threads* threads) : phone_(phone), threads_(threads) {}

    DWORD GetSystemPowerStatusEx2(std::span<BYTE> status, bool update) override;
    bool PowerPolicyNotify(DWORD message, DWORD data) override { return phone_.PowerPolicyNotify(message, data); }
    HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags) override {
        return phone_.RequestPowerNotifications(queue, flags);
    }
    bool StopPowerNotifications(HANDLE notifications) override { return phone_.StopPowerNotifications(notifications); }
    HANDLE SetPowerRequirement(std::u16string_view device, int state, DWORD flags, std::u16string_view systemState,
                               DWORD reserved) override;
    DWORD ReleasePowerRequirement(HANDLE requirement) override;
    void SHIdleTimerResetEx(DWORD flags) override { phone_.SHIdleTimerResetEx(flags); }
    void SystemIdleTimerReset() override { phone_.SystemIdleTimerReset(); }

private:
    Power& phone_;
    Threads* threads_;
};

}  // namespace platform::host
