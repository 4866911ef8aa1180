#pragma once
// Stream devices ("NAT0:", "IPD0:", "NDS0:", ...) opened by name and driven with
// control codes and byte records, as the OS's CreateFile / DeviceIoControl give them.
//
// Contract: names compare without letter case; trailing zero units are ignored (callers
// widen 8-bit names with one zero unit). Opens follow the share mode: a handle opened
// with share 0 excludes every other open of the device until it is closed, and no
// device can be opened with share 0 while another handle is open
// (ERROR_SHARING_VIOLATION). Buffers are checked against their sizes; a device never
// writes past `outSize`. A failing call returns INVALID_HANDLE_VALUE / false and sets
// the thread's last error. Any thread may call.
#include <string_view>

#include "platform/Types.h"

namespace platform {

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD FILE_SHARE_READ = 1;
inline constexpr DWORD FILE_SHARE_WRITE = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr LONG ERROR_SHARING_VIOLATION = 32;

constexpr DWORD CtlCode(DWORD deviceType, DWORD function, DWORD method, DWORD access) {
    return deviceType << 16 | access << 14 | function << 2 | method;
}

class DeviceIo {
public:
    virtual ~DeviceIo() = default;

    virtual HANDLE CreateFile(std::u16string_view name, DWORD access, DWORD share,
                              DWORD creation) = 0;
    // `returned` may be null; it receives the bytes written to `out`.
    virtual bool DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize,
                                 void* out, DWORD outSize, DWORD* returned) = 0;
    virtual bool CloseHandle(HANDLE device) = 0;
};

}  // namespace platform
