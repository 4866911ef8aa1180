/*
 * Implements the power manager calls on top of DeviceWorld. Each call except the idle-timer resets
 * first checks its named fault. RequestPowerNotifications registers a callback in the world that
 * turns each matching transition into a record and posts it to the caller's message queue through
 * a weak reference. The returned handle maps to that callback in notifications_ until
 * StopPowerNotifications or destruction removes it. Power requirements and idle resets are stored
 * in the world itself.
 */
#include "platform/sim/device/SimPower.h"

#include <cstring>
#include <string>

#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/device/SimMessageQueues.h"

namespace platform::sim::device {
namespace {

// Only transitions and resumes can be delivered, whatever other bits the caller asks for.
constexpr DWORD kPowerNotifyTransitions = PBT_TRANSITION | PBT_RESUME;

std::u16string StateName(DWORD flags) {
    // Unattended takes precedence when both bits are set, and neither bit means "on".
    if (flags & POWER_STATE_UNATTENDED) return u"unattended";
    if (flags & POWER_STATE_SUSPEND) return u"suspend";
    return u"on";
}

}  // namespace

SimPower::SimPower(DeviceWorld& world, SimMessageQueues& queues, Threads& threads)
    : world_(world), queues_(queues), threads_(threads) {}

SimPower::~SimPower() {
    std::lock_guard lock(mutex_);
    // Removing every sink stops the world from calling lambdas that capture this after it is
    // destroyed.
    for (const auto& [handle, sink] : notifications_) world_.RemoveTransitionSink(sink);
}

bool SimPower::Fail(const char* call) {
    if (!world_.FaultTable().ShouldFail(call)) return false;
    threads_.SetLastError(ERROR_GEN_FAILURE);
    return true;
}

DWORD SimPower::GetSystemPowerStatusEx2(std::span<BYTE> status, bool) {
    if (Fail("GetSystemPowerStatusEx2")) return 0;
    // The result is the number of bytes copied, or 0 on failure. The update flag is ignored.
    if (status.size() < sizeof(SystemPowerStatusEx2)) {
        threads_.SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const SystemPowerStatusEx2 current = world_.PowerStatus();
    std::memcpy(status.data(), &current, sizeof current);
    return sizeof current;
}

bool SimPower::PowerPolicyNotify(DWORD message, DWORD data) {
    if (Fail("PowerPolicyNotify")) return false;
    // Any other message succeeds without effect.
    if (message == PPN_UNATTENDEDMODE) world_.SetUnattended(data != 0);
    return true;
}

HANDLE SimPower::RequestPowerNotifications(HANDLE queue, DWORD flags) {
    if (Fail("RequestPowerNotifications")) return 0;
    auto target = queues_.Find(queue);
    // A handle that is not a live queue end is rejected here. Once the queue later closes, Post
    // just fails and notifications stop without error.
    if (target.expired()) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const int sink = world_.AddTransitionSink([this, target, flags](DWORD message, DWORD stateFlags) {
        // A message is delivered only if it shares a transition bit with the flags the caller
        // requested.
        if (!(message & flags & kPowerNotifyTransitions)) return;
        const std::u16string name = StateName(stateFlags);
        // Record layout: message, state flags, the name's length in bytes, then the UTF-16 name
        // with no terminator. For "suspend", the length is 14 and the record is
        // kPowerBroadcastHeaderSize + 14 bytes.
        std::string record(kPowerBroadcastHeaderSize + name.size() * 2, '\0');
        const DWORD length = static_cast<DWORD>(name.size() * 2);
        std::memcpy(record.data(), &message, 4);
        std::memcpy(record.data() + 4, &stateFlags, 4);
        std::memcpy(record.data() + 8, &length, 4);
        std::memcpy(record.data() + 12, name.data(), length);
        queues_.Post(target, std::span(reinterpret_cast<const BYTE*>(record.data()), record.size()));
    });
    std::lock_guard lock(mutex_);
    // Notification handles come from a private counter starting at 0x7000. They are not
    // handle-table handles and cannot be waited on.
    const HANDLE handle = nextNotification_++;
    notifications_[handle] = sink;
    return handle;
}

bool SimPower::StopPowerNotifications(HANDLE notifications) {
    if (Fail("StopPowerNotifications")) return false;
    std::lock_guard lock(mutex_);
    auto it = notifications_.find(notifications);
    if (it == notifications_.end()) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    world_.RemoveTransitionSink(it->second);
    notifications_.erase(it);
    return true;
}

HANDLE SimPower::SetPowerRequirement(std::u16string_view device, int state, DWORD flags,
                                     std::u16string_view, DWORD) {
    if (Fail("SetPowerRequirement")) return 0;
    // The state must lie between D0 and D4, and the device must be given by name. The system state
    // and reserved arguments are ignored.
    if (state < D0 || state > D4 || !(flags & POWER_NAME)) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string name = ToUtf8(device);
    if (!world_.KnowsPowerName(name)) {
        threads_.SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return world_.AddPowerRequirement(name, state);
}

// The result is an error code: ERROR_SUCCESS, or the same value that is set as the last error.
DWORD SimPower::ReleasePowerRequirement(HANDLE requirement) {
    if (Fail("ReleasePowerRequirement")) return ERROR_GEN_FAILURE;
    if (!world_.ReleasePowerRequirement(requirement)) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return ERROR_INVALID_HANDLE;
    }
    return ERROR_SUCCESS;
}

void SimPower::SHIdleTimerResetEx(DWORD flags) { world_.RecordIdleReset(flags); }

// Records a reset with flags 0, so it is counted like SHIdleTimerResetEx(0).
void SimPower::SystemIdleTimerReset() { world_.RecordIdleReset(0); }

}  // namespace platform::sim::device
