#pragma once
// The DTPT device ("DPT0:"), switched on while a USB target is shared. With no handle
// given the device is opened for the one request and closed again; a given handle stays
// open. On failure the thread's last error is that of the failed open or request, for
// the caller's log line. Main thread only.
#include <optional>

#include "platform/Types.h"

bool EnableDTPT(platform::HANDLE handle = platform::INVALID_HANDLE_VALUE);
bool DisableDTPT(platform::HANDLE handle = platform::INVALID_HANDLE_VALUE);
// Whether DTPT is on; nothing when the driver cannot tell (then the caller cannot give
// back what was there and keeps to switching it on at the stop).
std::optional<bool> QueryDTPT(platform::HANDLE handle = platform::INVALID_HANDLE_VALUE);
