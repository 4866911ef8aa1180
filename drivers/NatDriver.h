#pragma once
// Address translation and IP forwarding through the phone's IPNAT driver ("NAT0:") and
// IP driver ("IPD0:"). Each control call opens its device, makes one request and closes
// it again with the device-file service's CloseHandle. Main thread only.
//
// "NAT0:" admits one handle at a time. A handle taken with OpenNATDevice is known here
// until CloseDevice gives it back, and while it is held every NATControl request goes
// through it instead of failing to open a second one: switching translation off at a
// stop must never fail because a view keeps the device open.
#include <functional>

#include "drivers/DriverRecords.h"
#include "platform/Types.h"

inline constexpr platform::DWORD kIoctlNatSetEnabled = 0x00128074;
inline constexpr platform::DWORD kIoctlNatInterfaceStatistics = 0x00128024;
inline constexpr platform::DWORD kIoctlNatEnumMapping = 0x00128028;
inline constexpr platform::DWORD kIoctlIpForwardingOn = 0x00128084;
inline constexpr platform::DWORD kIoctlIpForwardingOff = 0x00128088;

// The invalid handle when the device cannot be opened.
platform::HANDLE OpenNATDevice();
platform::HANDLE OpenIPDevice();
// True when the handle was invalid or has been closed.
bool CloseDevice(platform::HANDLE device);

// One request; `inOutSize` (may be null: no output) gives the output capacity and
// receives the bytes returned. False when the device cannot be opened or refuses.
bool NATControl(platform::DWORD code, const void* in, platform::DWORD inSize, void* out,
                platform::DWORD* inOutSize);
bool IPControl(platform::DWORD code, const void* in, platform::DWORD inSize, void* out,
               platform::DWORD* inOutSize);

bool SetNATEnabled(bool on);
bool SetForwardingEnabled(bool on);

// The statistics of every adapter that translates, summed; adapters that do not are
// skipped. The sum is kept for 10 seconds, because the status panel refreshes more
// often and each query costs one driver call per adapter.
TNATStatistics GetNATTotals();
// Forgets the kept sum, so that the next GetNATTotals asks the driver.
void ResetNATTotals();

// One step of the walk on a handle the caller holds.
bool EnumNATMapping(platform::HANDLE nat, const TNATMapping& in, TNATMapping* out);
// The whole walk: `visit` sees every record that holds a mapping, in driver order.
// Uses the handle held through OpenNATDevice when there is one; otherwise opens the
// device for the walk and closes it right after. False when no handle could be had.
bool WalkNATMappings(const std::function<void(const TNATMapping&)>& visit);
