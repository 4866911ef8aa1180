#pragma once
// Byte records and control codes of the device drivers outside IP: the NDISUIO OID
// request, DTPT and the USB function driver. Layouts are fixed for a 64-bit host and
// checked by the drivers against the sizes the caller gives.
#include <cstddef>

#include "platform/Types.h"

namespace platform {

// ---- "UIO1:" (NDISUIO) ---------------------------------------------------------------
inline constexpr DWORD IOCTL_NDISUIO_QUERY_OID_VALUE = 0x00120804;
inline constexpr DWORD IOCTL_NDISUIO_SET_OID_VALUE = 0x00120814;
inline constexpr DWORD OID_802_11_POWER_MODE = 0x0D010216;
inline constexpr DWORD kPowerModeCAM = 0;
inline constexpr DWORD kPowerModeMaxSave = 1;
inline constexpr DWORD kPowerModeFastSave = 2;

// OID request record. The 32-bit original is 12 bytes (OID, device-name pointer, data);
// on this host the pointer is 8 bytes wide and aligned, so the record is 24 bytes:
//   @0  u32      OID
//   @4  u32      reserved (0)
//   @8  pointer  adapter name (FullName), UTF-16, zero-terminated; null or "" for none
//   @16 u32      data: for the power mode 0 CAM, 1 MAXSave, 2 FastSave
//   @20 u32      reserved (0)
// Input = output = the record; both sizes must be at least 24 (ERROR_INSUFFICIENT_BUFFER).
struct NdisuioOidRecord {
    DWORD oid;
    DWORD reserved1;
    const char16_t* deviceName;
    DWORD data;
    DWORD reserved2;
};
static_assert(offsetof(NdisuioOidRecord, deviceName) == 8);
static_assert(offsetof(NdisuioOidRecord, data) == 16);
static_assert(sizeof(NdisuioOidRecord) == 24);

// ---- "DPT0:" (DTPT) ------------------------------------------------------------------
// Input: exactly 12 bytes, u32 6, u32 0, u32 1 (enable) or 0 (disable); no output.
inline constexpr DWORD IOCTL_DTPT_CONTROL = 6678;
inline constexpr size_t kDtptRequestSize = 12;
// The current state, so that what a session switches can be given back: no input; output
// one u32, 1 on, 0 off. A driver without it answers ERROR_NOT_SUPPORTED.
inline constexpr DWORD IOCTL_DTPT_STATE = 6679;

// ---- USB function driver -------------------------------------------------------------
inline constexpr DWORD IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS_SETUP = 0x00220004;
inline constexpr DWORD IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS = 0x00220008;
inline constexpr DWORD IOCTL_UFN_GET_CURRENT_CLIENT = 0x0022000C;
inline constexpr DWORD IOCTL_UFN_CHANGE_CURRENT_CLIENT = 0x00220010;
// Client record, 756 bytes: @0 name UTF-16 zero-terminated (256 bytes, at most 127
// characters), @256 description UTF-16 zero-terminated (500 bytes).
inline constexpr size_t kUfnClientRecordSize = 756;
inline constexpr size_t kUfnClientNameBytes = 256;
inline constexpr size_t kUfnClientDescriptionOffset = 256;
inline constexpr size_t kUfnClientDescriptionBytes = 500;

}  // namespace platform
