#pragma once
// The notification LED driver. LED 1 is the vibration motor on the phones the program
// runs on.
#include <cstddef>
#include <span>

#include "platform/Types.h"

namespace platform {

inline constexpr DWORD NLED_COUNT_INFO_ID = 0;
inline constexpr DWORD NLED_SETTINGS_INFO_ID = 2;

// Settings record, 28 bytes: @0 u32 LED number, @4 i32 state (0 off, 1 on, 2 blink),
// @8 i32 total cycle time µs, @12 i32 on time µs, @16 i32 off time µs, @20 i32 meta
// cycles on, @24 i32 meta cycles off.
struct NledSettingsInfo {
    DWORD ledNum;
    LONG offOnBlink;
    LONG totalCycleTime;
    LONG onTime;
    LONG offTime;
    LONG metaCycleOn;
    LONG metaCycleOff;
};
static_assert(sizeof(NledSettingsInfo) == 28);

class Led {
public:
    virtual ~Led() = default;
    // `info` is the record of request `id`; it is checked against that record's size.
    // NLED_COUNT_INFO_ID fills a u32 count. False with the last error set on failure.
    virtual bool NLedSetDevice(DWORD id, std::span<const BYTE> info) = 0;
    virtual bool NLedGetDeviceInfo(DWORD id, std::span<BYTE> info) = 0;
};

}  // namespace platform
