#pragma once
// Adapter rebinding and protocol binding through the phone's NDIS driver ("NDS0:").
// Adapter and protocol names are 8-bit texts; each character is sent as one UTF-16
// unit. Every call opens the device, makes one request and closes it. Main thread only.
#include <string>

#include "platform/Types.h"

inline constexpr platform::DWORD kIoctlNdisRebindAdapter = 0x0017002E;
inline constexpr platform::DWORD kIoctlNdisBindProtocol = 0x00170032;
inline constexpr platform::DWORD kIoctlNdisUnbindProtocol = 0x00170036;

// False when "NDS0:" cannot be opened or refuses the request.
bool NdisControl(platform::DWORD code, const void* in, platform::DWORD inSize);

// Makes the stack re-read the adapter's settings.
bool NdisRebindAdapter(const std::string& adapter);
// An empty protocol binds (unbinds) every protocol of the adapter.
bool NdisBindProtocol(const std::string& adapter, const std::string& protocol);
bool NdisUnbindProtocol(const std::string& adapter, const std::string& protocol);
