/*
 * Switches the DTPT device on or off and reads its state through device control requests. Each
 * call either uses the handle the caller passes or, when given INVALID_HANDLE_VALUE, opens "DPT0:"
 * for just that request and closes it again. On a failed request the thread's last error is kept
 * as the request left it.
 */
#include "drivers/Dtpt.h"

#include <optional>

#include "platform/DeviceIo.h"
#include "platform/DeviceRecords.h"
#include "platform/Platform.h"
#include "platform/Threads.h"

using platform::DWORD;
using platform::HANDLE;
using platform::INVALID_HANDLE_VALUE;

namespace {

HANDLE OpenDtpt(platform::DeviceIo& io) {
    return io.CreateFile(u"DPT0:", 0xF0000000, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                         platform::OPEN_EXISTING);
}

bool SwitchDtpt(bool on, HANDLE given) {
    platform::DeviceIo* io = platform::IsInstalled() ? platform::Sys().deviceIo : nullptr;
    if (!io) return false;
    // INVALID_HANDLE_VALUE as the argument means "open one for this call", and only such a handle
    // is closed here.
    const bool owned = given == INVALID_HANDLE_VALUE;
    const HANDLE dtpt = owned ? OpenDtpt(*io) : given;
    if (dtpt == INVALID_HANDLE_VALUE) return false;
    const DWORD request[3] = {6, 0, on ? 1u : 0u};
    static_assert(sizeof request == platform::kDtptRequestSize);
    const bool ok = io->DeviceIoControl(dtpt, platform::IOCTL_DTPT_CONTROL, request, sizeof request,
                                        nullptr, 0, nullptr);
    if (owned) {
        // The caller logs the request's error; closing must not replace it.
        platform::Threads* threads = platform::Sys().threads;
        const DWORD error = threads ? threads->GetLastError() : 0;
        io->CloseHandle(dtpt);
        // Restored only on failure; a successful request leaves whatever error CloseHandle set.
        if (threads && !ok) threads->SetLastError(error);
    }
    return ok;
}

}  // namespace

bool EnableDTPT(HANDLE handle) { return SwitchDtpt(true, handle); }

bool DisableDTPT(HANDLE handle) { return SwitchDtpt(false, handle); }

std::optional<bool> QueryDTPT(HANDLE handle) {
    platform::DeviceIo* io = platform::IsInstalled() ? platform::Sys().deviceIo : nullptr;
    if (!io) return std::nullopt;
    const bool owned = handle == INVALID_HANDLE_VALUE;
    const HANDLE dtpt = owned ? OpenDtpt(*io) : handle;
    // Both a failed open and an invalid given handle answer nothing.
    if (dtpt == INVALID_HANDLE_VALUE) return std::nullopt;
    DWORD state = 0;
    DWORD returned = 0;
    const bool ok = io->DeviceIoControl(dtpt, platform::IOCTL_DTPT_STATE, nullptr, 0, &state, sizeof state,
                                        &returned);
    // Closed before the result is checked, so an owned handle is released on every path.
    if (owned) io->CloseHandle(dtpt);
    // The driver must report exactly one DWORD; a shorter answer counts as unknown.
    if (!ok || returned != sizeof state) return std::nullopt;
    // Only 1 reads as on; any other value reads as off.
    return state == 1;
}
