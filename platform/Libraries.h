#pragma once
// Run-time libraries resolved by ordinal or by name, as the phone's loader gives them.
//
// An entry is a typed callable, not a raw code address: ProcAs<Signature>(entry) gives
// the callable when the entry has that signature and null otherwise, so a caller that
// asks for the wrong shape never jumps anywhere. The ordinals and the byte records the
// entries exchange are the phone's own and never change.
//
// Records are fixed for a 64-bit host; each layout is documented where it is declared.
// A fault raised inside a library call (the phone's structured exception) arrives as a
// platform::LibraryFault exception; callers that the OS would protect with a handler
// catch it.
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "platform/Types.h"

namespace platform {

using HMODULE = uintptr_t;

// The base of every entry; entries live as long as their library stays loaded.
struct ProcEntry {
    virtual ~ProcEntry() = default;
};
using FARPROC = const ProcEntry*;

template <class Signature>
struct TypedProc final : ProcEntry {
    explicit TypedProc(std::function<Signature> f) : fn(std::move(f)) {}
    std::function<Signature> fn;
};

template <class Signature>
const std::function<Signature>* ProcAs(FARPROC entry) {
    auto* typed = dynamic_cast<const TypedProc<Signature>*>(entry);
    return typed ? &typed->fn : nullptr;
}

class LibraryFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Libraries {
public:
    virtual ~Libraries() = default;
    // 0 when the library is not on this phone (last error ERROR_MOD_NOT_FOUND).
    // Loading twice gives the same handle and needs two frees.
    virtual HMODULE LoadLibrary(std::u16string_view name) = 0;
    virtual bool FreeLibrary(HMODULE module) = 0;
    // Null when the library has no such entry (last error ERROR_PROC_NOT_FOUND).
    virtual FARPROC GetProcAddress(HMODULE module, DWORD ordinal) = 0;
    virtual FARPROC GetProcAddress(HMODULE module, std::string_view name) = 0;
};

inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;

// ---- "ossvcs.dll": wireless devices -------------------------------------------------
//
// Wireless-device record, 64-bit layout (32 bytes):
//   @0  pointer  device name, UTF-16, zero-terminated
//   @8  u32      state: 1 on, 0 off
//   @12 u32      reserved (0)
//   @16 u32      kind: 1 Wi-Fi, 2 phone, 3 Bluetooth
//   @20 u32      reserved (0)
//   @24 pointer  next record, null at the end
// The 32-bit original has the next pointer at @20; on this host it moves to @24 so
// that it is naturally aligned. The list and its names belong to the library and are
// given back with the free entry.
struct WirelessDevice {
    const char16_t* name;
    DWORD state;
    DWORD reserved1;
    DWORD kind;
    DWORD reserved2;
    WirelessDevice* next;
};
static_assert(offsetof(WirelessDevice, state) == 8);
static_assert(offsetof(WirelessDevice, kind) == 16);
static_assert(offsetof(WirelessDevice, next) == 24);
static_assert(sizeof(WirelessDevice) == 32);

inline constexpr DWORD kRadioKindWifi = 1;
inline constexpr DWORD kRadioKindPhone = 2;
inline constexpr DWORD kRadioKindBluetooth = 3;

inline constexpr DWORD kOrdinalListDevices = 276;       // (WirelessDevice** list, DWORD 0) → 0 ok
inline constexpr DWORD kOrdinalChangeRadioState = 273;  // (record, state, save action) → 0 ok
inline constexpr DWORD kOrdinalFreeDevices = 280;       // (list)
using ListDevicesFn = DWORD(WirelessDevice** list, DWORD flags);
using ChangeRadioStateFn = DWORD(WirelessDevice* device, DWORD state, DWORD saveAction);
using FreeDevicesFn = void(WirelessDevice* list);

// ---- "btdrt.dll": Bluetooth stack ---------------------------------------------------
inline constexpr DWORD kOrdinalPanSwitch = 3;        // (BYTE 1 on / 0 off) → status
inline constexpr DWORD kOrdinalListConnections = 18;  // (capacity, records, &count) → 0 ok
inline constexpr DWORD kPanStatusPending = 5023;      // counts as success, like 0
inline constexpr size_t kBtConnectionRecordSize = 32;
using PanSwitchFn = DWORD(BYTE on);
// Records are 32 bytes each; at most min(capacity, records.size() / 32) are written.
// Record layout: @0 u64 remote address (low 6 bytes), @8 u32 link handle, @12 u32 role
// (0 master, 1 slave), @16 16 bytes of the remote name in 8-bit text, zero-padded.
using ListConnectionsFn = DWORD(DWORD capacity, std::span<BYTE> records, DWORD* count);

// ---- "BTHUTIL.dll": radio mode --------------------------------------------------------
inline constexpr DWORD kOrdinalSetRadioMode = 1;  // (DWORD mode) → 0 ok
inline constexpr DWORD kOrdinalGetRadioMode = 2;  // (DWORD* mode) → 0 ok
inline constexpr DWORD kBthModeOff = 0;
inline constexpr DWORD kBthModeConnectable = 1;
inline constexpr DWORD kBthModeDiscoverable = 2;
using SetRadioModeFn = DWORD(DWORD mode);
using GetRadioModeFn = DWORD(DWORD* mode);

// ---- "coredll.dll": device manager search --------------------------------------------
//
// FindFirstDevice (ordinal 1872): (search type, search parameter, information record).
// Search type 3 = by device class; the parameter is the class GUID as a braced text.
// Information record, 1584 bytes:
//   @0    u32      size; the caller sets it to 1584 (anything smaller is refused with
//                  ERROR_INVALID_PARAMETER and nothing is written)
//   @4    u32      reserved
//   @8    u64      device handle (nonzero)
//   @16   u64      parent handle (0)
//   @24   520 B    legacy name "XXXn:" UTF-16, zero-terminated (260 units)
//   @544  520 B    bus name, UTF-16, zero-terminated (260 units)
//   @1064 520 B    device name, UTF-16, zero-terminated (260 units)
// Result: a nonzero search handle (this phone keeps no search state, so it needs no
// closing), or INVALID_HANDLE_VALUE with the last error ERROR_NO_MORE_ITEMS when no device
// matches (ERROR_INVALID_PARAMETER for a short record or an unknown search type).
inline constexpr DWORD kOrdinalFindFirstDevice = 1872;
inline constexpr DWORD kDeviceSearchByClass = 3;
inline constexpr size_t kDeviceInfoSize = 1584;
inline constexpr size_t kDeviceInfoLegacyNameOffset = 24;
inline constexpr size_t kDeviceInfoBusNameOffset = 544;
inline constexpr size_t kDeviceInfoNameOffset = 1064;
inline constexpr std::u16string_view kUsbFnDeviceClass = u"{E2BDC372-598F-4619-BC50-54B3F7848D35}";
using FindFirstDeviceFn = HANDLE(DWORD searchType, std::u16string_view searchParam,
                                 std::span<BYTE> info);

}  // namespace platform
