#pragma once
// Wireless zero configuration ("wzcsapi.dll", resolved by name at run time):
// WZCQueryInterface reports an adapter's current SSID and media state;
// WZCDeleteIntfObj frees what a query allocated into the entry.
#include <cstddef>

#include "platform/Types.h"

namespace platform {

struct RAW_DATA {
    DWORD dwDataLen;
    BYTE* pData;
};
static_assert(sizeof(RAW_DATA) == 16);

// Interface entry, 88 bytes, 64-bit layout:
//   @0 wszGuid (UTF-16 adapter name, set by the caller), @8 wszDescr, @16 ulMediaState
//   (0 connected, 1 disconnected), @20 ulMediaType, @24 ulPhysicalMediaType,
//   @28 nInfraMode (0 ad-hoc, 1 infrastructure), @32 nAuthMode, @36 nWepStatus
//   (0 WEP on, 1 off), @40 dwCtlFlags, @44 dwCapabilities, @48 rdSSID (u32 length,
//   4 bytes padding, pointer), @64 rdBSSID (same), @80 ulSignalQuality, @84 reserved.
// The caller zeroes the entry; the query fills what the out mask names and allocates
// the SSID, BSSID and description, which WZCDeleteIntfObj frees.
struct INTF_ENTRY {
    const char16_t* wszGuid;
    char16_t* wszDescr;
    DWORD ulMediaState;
    DWORD ulMediaType;
    DWORD ulPhysicalMediaType;
    int32_t nInfraMode;
    int32_t nAuthMode;
    int32_t nWepStatus;
    DWORD dwCtlFlags;
    DWORD dwCapabilities;
    RAW_DATA rdSSID;
    RAW_DATA rdBSSID;
    DWORD ulSignalQuality;
    DWORD reserved;
};
static_assert(offsetof(INTF_ENTRY, ulMediaState) == 16);
static_assert(offsetof(INTF_ENTRY, rdSSID) == 48);
static_assert(offsetof(INTF_ENTRY, rdBSSID) == 64);
static_assert(sizeof(INTF_ENTRY) == 88);

inline constexpr DWORD INTF_ALL = 0x7FFFFFFF;
inline constexpr DWORD INTF_MEDIASTATE = 0x00020000;
inline constexpr DWORD INTF_INFRAMODE = 0x00080000;
inline constexpr DWORD INTF_WEPSTATUS = 0x00200000;
inline constexpr DWORD INTF_SSID = 0x01000000;
inline constexpr DWORD INTF_BSSID = 0x02000000;
inline constexpr DWORD INTF_DESCR = 0x00010000;

// Entries of "wzcsapi.dll" by name: "WZCQueryInterface", "WZCDeleteIntfObj".
// Query: (server name or null, in mask, entry, out mask) → 0 or an error number.
using WZCQueryInterfaceFn = DWORD(const char16_t* server, DWORD inFlags, INTF_ENTRY* entry,
                                  DWORD* outFlags);
using WZCDeleteIntfObjFn = void(INTF_ENTRY* entry);

}  // namespace platform
