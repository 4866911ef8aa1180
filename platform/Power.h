#pragma once
// The power manager: battery status, unattended mode, power notifications, device power
// requirements and the shell's idle timers. Every call may run on any thread.
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/Types.h"

namespace platform {

// Extended power status, 56 bytes, all fields little-endian and naturally aligned:
//   @0  u8  AC line: 0 offline, 1 online, 2 backup, 255 unknown
//   @1  u8  battery flag: 0x01 high, 0x02 low, 0x04 critical, 0x08 charging, 0x80 none,
//           255 unknown
//   @2  u8  life percent (255 unknown)          @3  u8 reserved
//   @4  u32 life time, s (0xFFFFFFFF unknown)    @8  u32 full life time, s
//   @12 u8  reserved                             @13 u8 backup flag
//   @14 u8  backup life percent                  @15 u8 reserved
//   @16 u32 backup life time, s                  @20 u32 backup full life time, s
//   @24 u32 voltage, mV                          @28 i32 current, mA (negative: discharge)
//   @32 i32 average current, mA                  @36 u32 average interval, ms
//   @40 u32 consumed, mAh                        @44 i32 temperature (see below)
//   @48 u32 backup voltage, mV                   @52 u8 chemistry 1..6, 255 unknown
//   @53 3 bytes padding
// Temperature is normally tenths of a degree Celsius; some drivers report hundredths
// (values above 2000) or tenths of a degree Fahrenheit (above 750).
struct SystemPowerStatusEx2 {
    BYTE acLineStatus;
    BYTE batteryFlag;
    BYTE batteryLifePercent;
    BYTE reserved1;
    DWORD batteryLifeTime;
    DWORD batteryFullLifeTime;
    BYTE reserved2;
    BYTE backupBatteryFlag;
    BYTE backupBatteryLifePercent;
    BYTE reserved3;
    DWORD backupBatteryLifeTime;
    DWORD backupBatteryFullLifeTime;
    DWORD batteryVoltage;
    LONG batteryCurrent;
    LONG batteryAverageCurrent;
    DWORD batteryAverageInterval;
    DWORD batteryMAHourConsumed;
    LONG batteryTemperature;
    DWORD backupBatteryVoltage;
    BYTE batteryChemistry;
    BYTE padding[3];
};
static_assert(sizeof(SystemPowerStatusEx2) == 56);
static_assert(offsetof(SystemPowerStatusEx2, batteryTemperature) == 44);
static_assert(offsetof(SystemPowerStatusEx2, batteryChemistry) == 52);

inline constexpr BYTE AC_LINE_OFFLINE = 0;
inline constexpr BYTE AC_LINE_ONLINE = 1;
inline constexpr BYTE AC_LINE_BACKUP_POWER = 2;
inline constexpr BYTE AC_LINE_UNKNOWN = 255;
inline constexpr BYTE BATTERY_FLAG_HIGH = 0x01;
inline constexpr BYTE BATTERY_FLAG_LOW = 0x02;
inline constexpr BYTE BATTERY_FLAG_CRITICAL = 0x04;
inline constexpr BYTE BATTERY_FLAG_CHARGING = 0x08;
inline constexpr BYTE BATTERY_FLAG_NO_BATTERY = 0x80;
inline constexpr BYTE BATTERY_FLAG_UNKNOWN = 255;
inline constexpr BYTE BATTERY_PERCENTAGE_UNKNOWN = 255;
inline constexpr DWORD BATTERY_LIFE_UNKNOWN = 0xFFFFFFFF;
inline constexpr BYTE BATTERY_CHEMISTRY_LION = 4;

inline constexpr DWORD PPN_UNATTENDEDMODE = 3;

// Power notifications arrive on a point-to-point queue (platform/MessageQueues.h) as
// this record: @0 u32 message, @4 u32 flags, @8 u32 length of the name in bytes, @12 the
// state name, UTF-16 without terminator. 12 + length bytes in all.
inline constexpr DWORD PBT_TRANSITION = 0x00000001;
inline constexpr DWORD PBT_RESUME = 0x00000002;
inline constexpr DWORD POWER_NOTIFY_ALL = 0xFFFFFFFF;
inline constexpr DWORD POWER_STATE_ON = 0x00010000;
inline constexpr DWORD POWER_STATE_OFF = 0x00020000;
inline constexpr DWORD POWER_STATE_SUSPEND = 0x00200000;
inline constexpr DWORD POWER_STATE_UNATTENDED = 0x00400000;
inline constexpr size_t kPowerBroadcastHeaderSize = 12;

// Device power states and requirement flags.
inline constexpr int D0 = 0;
inline constexpr int D4 = 4;
inline constexpr DWORD POWER_NAME = 0x00000001;
inline constexpr DWORD POWER_FORCE = 0x00001000;

class Power {
public:
    virtual ~Power() = default;

    // Fills `status` (at least 56 bytes) and returns the bytes written; 0 on failure
    // with the last error set (a short buffer: ERROR_INSUFFICIENT_BUFFER).
    virtual DWORD GetSystemPowerStatusEx2(std::span<BYTE> status, bool update) = 0;

    // PPN_UNATTENDEDMODE with TRUE/FALSE: keep the system running with the screen off.
    virtual bool PowerPolicyNotify(DWORD message, DWORD data) = 0;

    // Registers a queue (a handle from MessageQueues::CreateMsgQueue) for notifications;
    // 0 on failure. The power manager writes PBT_* records into it.
    virtual HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags) = 0;
    virtual bool StopPowerNotifications(HANDLE notifications) = 0;

    // Only names the power manager knows get a handle; 0 otherwise (ERROR_FILE_NOT_FOUND).
    virtual HANDLE SetPowerRequirement(std::u16string_view device, int state, DWORD flags,
                                       std::u16string_view systemState, DWORD reserved) = 0;
    virtual DWORD ReleasePowerRequirement(HANDLE requirement) = 0;  // ERROR_SUCCESS or an error

    // Shell idle timers (flags 0x0F: all four) and the system idle timer.
    virtual void SHIdleTimerResetEx(DWORD flags) = 0;
    virtual void SystemIdleTimerReset() = 0;
};

}  // namespace platform
