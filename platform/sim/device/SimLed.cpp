/*
 * Emulates the notification LED driver against the device world. A switch request is copied out of
 * the caller's bytes, checked against the world's LED count and an allowed state of 0 to 2, then
 * recorded. The count query writes that count as one DWORD.
 */
#include "platform/sim/device/SimLed.h"

#include <cstring>

#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/device/DeviceWorld.h"

namespace platform::sim::device {

bool SimLed::NLedSetDevice(DWORD id, std::span<const BYTE> info) {
    if (world_.FaultTable().ShouldFail("NLedSetDevice")) {
        threads_.SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    NledSettingsInfo settings{};
    // The bytes are copied into a local struct so an unaligned buffer is fine; longer buffers are
    // accepted and their extra bytes ignored.
    if (id != NLED_SETTINGS_INFO_ID || info.size() < sizeof settings) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::memcpy(&settings, info.data(), sizeof settings);
    // Valid LED numbers run from 0 to LedCount minus 1, so with 2 LEDs only 0 and 1 pass.
    if (settings.ledNum >= world_.LedCount() || settings.offOnBlink < 0 || settings.offOnBlink > 2) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    world_.RecordLed(settings.ledNum, settings.offOnBlink);
    return true;
}

bool SimLed::NLedGetDeviceInfo(DWORD id, std::span<BYTE> info) {
    if (world_.FaultTable().ShouldFail("NLedGetDeviceInfo")) {
        threads_.SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    // The buffer must hold at least one DWORD; only the first four bytes are written.
    if (id != NLED_COUNT_INFO_ID || info.size() < sizeof(DWORD)) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const DWORD count = world_.LedCount();
    std::memcpy(info.data(), &count, sizeof count);
    return true;
}

}  // namespace platform::sim::device
