#pragma once
// The connection manager: data connections by destination network, a waitable
// handle per requested connection, status codes and the status message posted to the
// caller's window.
//
// Records are fixed for a 64-bit host (documented below). Any thread may call; the
// status message is posted through the platform's message loop.
#include <cstddef>

#include "platform/Types.h"

namespace platform {

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// CONNMGR_CONNECTIONINFO, 64 bytes:
//   @0 cbSize (must be 64), @4 dwParams, @8 dwFlags, @12 dwPriority, @16 bExclusive,
//   @20 bDisabled, @24 guidDestNet (16), @40 hWnd (32-bit window handle value),
//   @44 uMsg, @48 lParam (32-bit), @52 ulMaxCost, @56 ulMinRcvBw, @60 ulMaxConnLatency.
// The phone's original has a pointer-sized window and parameter; this host keeps them
// 32 bits wide so that the record stays 64 bytes (window handles of the simulated loop
// fit in 32 bits).
struct CONNMGR_CONNECTIONINFO {
    DWORD cbSize;
    DWORD dwParams;
    DWORD dwFlags;
    DWORD dwPriority;
    DWORD bExclusive;
    DWORD bDisabled;
    GUID guidDestNet;
    DWORD hWnd;
    UINT uMsg;
    DWORD lParam;
    DWORD ulMaxCost;
    DWORD ulMinRcvBw;
    DWORD ulMaxConnLatency;
};
static_assert(offsetof(CONNMGR_CONNECTIONINFO, guidDestNet) == 24);
static_assert(offsetof(CONNMGR_CONNECTIONINFO, hWnd) == 40);
static_assert(sizeof(CONNMGR_CONNECTIONINFO) == 64);

inline constexpr DWORD CONNMGR_PARAM_GUIDDESTNET = 0x1;
inline constexpr DWORD CONNMGR_FLAG_SUSPEND_AWARE = 0x10;
inline constexpr DWORD CONNMGR_PRIORITY_USERINTERACTIVE = 0x8000;

inline constexpr DWORD CONNMGR_STATUS_UNKNOWN = 0x00;
inline constexpr DWORD CONNMGR_STATUS_CONNECTED = 0x10;
inline constexpr DWORD CONNMGR_STATUS_SUSPENDED = 0x11;
inline constexpr DWORD CONNMGR_STATUS_DISCONNECTED = 0x20;
inline constexpr DWORD CONNMGR_STATUS_CONNECTIONFAILED = 0x21;
inline constexpr DWORD CONNMGR_STATUS_CONNECTIONCANCELED = 0x22;
inline constexpr DWORD CONNMGR_STATUS_CONNECTIONLINKFAILED = 0x2A;
inline constexpr DWORD CONNMGR_STATUS_WAITINGCONNECTION = 0x40;
inline constexpr DWORD CONNMGR_STATUS_WAITINGDISCONNECTION = 0x80;

// Message the connection manager posts on every status change: wParam = status,
// lParam = the record's lParam (44440 as the program sets it).
inline constexpr UINT kConnMgrStatusMessage = 44440;

// One entry of ConnMgrQueryDetailedStatus (96 bytes), 64-bit layout:
//   @0 cbSize (96), @4 dwParams (mask of valid fields), @8 dwType, @12 dwSubtype,
//   @16 dwFlags, @20 dwSecure, @24 guidDestNet, @40 guidSourceNet,
//   @56 szDescription (pointer to UTF-16), @64 szAdapterName (pointer to UTF-16),
//   @72 dwConnectionStatus, @76 dwSignalQuality, @80 LastConnectTime (100 ns units
//   since 1601), @88 pNext (pointer to the next entry, null at the end).
// Texts and entries live inside the caller's buffer.
struct CONNMGR_CONNECTION_DETAILED_STATUS {
    DWORD cbSize;
    DWORD dwParams;
    DWORD dwType;
    DWORD dwSubtype;
    DWORD dwFlags;
    DWORD dwSecure;
    GUID guidDestNet;
    GUID guidSourceNet;
    const char16_t* szDescription;
    const char16_t* szAdapterName;
    DWORD dwConnectionStatus;
    DWORD dwSignalQuality;
    uint64_t LastConnectTime;
    CONNMGR_CONNECTION_DETAILED_STATUS* pNext;
};
static_assert(offsetof(CONNMGR_CONNECTION_DETAILED_STATUS, szDescription) == 56);
static_assert(offsetof(CONNMGR_CONNECTION_DETAILED_STATUS, pNext) == 88);
static_assert(sizeof(CONNMGR_CONNECTION_DETAILED_STATUS) == 96);

inline constexpr DWORD CONNMGRDETAILEDSTATUS_PARAM_TYPE = 0x1;
inline constexpr DWORD CONNMGRDETAILEDSTATUS_PARAM_DESTNET = 0x4;
inline constexpr DWORD CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION = 0x20;
inline constexpr DWORD CONNMGRDETAILEDSTATUS_PARAM_ADAPTERNAME = 0x80;
inline constexpr DWORD CONNMGR_TYPE_CELLULAR = 1;

inline constexpr HRESULT E_INSUFFICIENT_BUFFER_HR = static_cast<HRESULT>(0x8007007A);
inline constexpr HRESULT E_HANDLE_HR = static_cast<HRESULT>(0x80070006);

class ConnMgr {
public:
    virtual ~ConnMgr() = default;

    // S_OK and a handle that is signalled (auto-reset) at every status change; a refused
    // request fails (E_FAIL) and gives no handle. E_INVALIDARG for a record whose cbSize
    // is not 64 or whose destination is unknown.
    virtual HRESULT ConnMgrEstablishConnection(const CONNMGR_CONNECTIONINFO* info,
                                               HANDLE* connection) = 0;
    virtual HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status) = 0;
    // Closes the handle; the line goes down when no one holds it. `cacheMs` 0: at once.
    virtual HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cacheMs) = 0;
    // Fills `buffer` with a chain of entries, one per known connection; *size holds the
    // capacity on entry and the bytes needed on return.
    virtual HRESULT ConnMgrQueryDetailedStatus(BYTE* buffer, DWORD* size) = 0;
};

}  // namespace platform
