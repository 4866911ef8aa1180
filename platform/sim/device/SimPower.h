#pragma once
// The power manager of the simulated phone. Battery values come from the device world
// (drains and warms while the phone shares its connection); transitions follow the
// screen: off sends "unattended" while unattended mode is held (else "suspend"), on
// sends "on". Requirements are granted only for device names the manager knows.
//
// Faults: "GetSystemPowerStatusEx2", "PowerPolicyNotify", "RequestPowerNotifications",
// "StopPowerNotifications", "SetPowerRequirement", "ReleasePowerRequirement". The idle-timer
// resets return nothing, so they have no failure; they are counted.
#include <map>
#include <memory>
#include <mutex>

#include "platform/Power.h"

namespace platform {
class Threads;
}

namespace platform::sim::device {

class DeviceWorld;
class SimMessageQueues;

class SimPower : public Power {
public:
    SimPower(DeviceWorld& world, SimMessageQueues& queues, Threads& threads);
    ~SimPower() override;

    DWORD GetSystemPowerStatusEx2(std::span<BYTE> status, bool update) override;
    bool PowerPolicyNotify(DWORD message, DWORD data) override;
    HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags) override;
    bool StopPowerNotifications(HANDLE notifications) override;
    HANDLE SetPowerRequirement(std::u16string_view device, int state, DWORD flags,
                               std::u16string_view systemState, DWORD reserved) override;
    DWORD ReleasePowerRequirement(HANDLE requirement) override;
    void SHIdleTimerResetEx(DWORD flags) override;
    void SystemIdleTimerReset() override;

private:
    bool Fail(const char* call);

    DeviceWorld& world_;
    SimMessageQueues& queues_;
    Threads& threads_;
    std::mutex mutex_;
    std::map<HANDLE, int> notifications_;  // handle → transition sink of the world
    HANDLE nextNotification_ = 0x7000;
};

}  // namespace platform::sim::device
