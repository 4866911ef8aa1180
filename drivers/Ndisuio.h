#pragma once
// Driver queries and settings by OID through NDISUIO ("UIO1:"), for the vendor Wi-Fi
// handling. The record formats are the caller's (platform/DeviceRecords.h). The device is
// opened for the one request and closed again. Main thread only.
#include "platform/Types.h"

// `outputSize` gives the output capacity and receives the bytes returned.
bool NdisuioControl(platform::DWORD code, const void* input, platform::DWORD inputSize,
                    void* output, platform::DWORD* outputSize);
