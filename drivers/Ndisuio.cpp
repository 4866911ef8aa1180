/*
 * Opens "UIO1:" for reading and writing with no sharing, makes one OID request and closes the
 * handle whatever the outcome.
 */
#include "drivers/Ndisuio.h"

#include "platform/DeviceIo.h"
#include "platform/Platform.h"

bool NdisuioControl(platform::DWORD code, const void* input, platform::DWORD inputSize,
                    void* output, platform::DWORD* outputSize) {
    platform::DeviceIo* io = platform::IsInstalled() ? platform::Sys().deviceIo : nullptr;
    if (!io) return false;
    const platform::HANDLE uio = io->CreateFile(
        u"UIO1:", platform::GENERIC_READ | platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING);
    if (uio == platform::INVALID_HANDLE_VALUE) return false;
    // A null outputSize means an output capacity of 0, and that null is passed on as the
    // returned-bytes pointer.
    const platform::DWORD capacity = outputSize ? *outputSize : 0;
    const bool ok = io->DeviceIoControl(uio, code, input, inputSize, output, capacity, outputSize);
    io->CloseHandle(uio);
    return ok;
}
