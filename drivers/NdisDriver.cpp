/*
 * Builds each NDIS request as a run of zero-terminated UTF-16 names and hands it to NdisControl,
 * which opens "NDS0:", makes the one request with no output and closes the handle again. The
 * rebind sends the adapter name alone; bind and unbind send the adapter name followed, when one is
 * given, by the protocol name.
 */
#include "drivers/NdisDriver.h"

#include "platform/DeviceIo.h"
#include "platform/Platform.h"
#include "platform/Text.h"

using platform::DWORD;
using platform::HANDLE;

namespace {

constexpr char kNdisDevice[] = "NDS0:";

// Each character one UTF-16 unit, and one zero unit appended.
std::u16string Units(const std::string& text) { return platform::Widen(text) + u'\0'; }

// The byte count covers every unit, the appended zero included: a bind of adapter "AB" with no
// protocol becomes "AB\0" plus the final zero, 4 units or 8 bytes.
bool Send(DWORD code, const std::u16string& units) {
    return NdisControl(code, units.data(), static_cast<DWORD>(units.size() * sizeof(char16_t)));
}

// An empty protocol adds nothing, so the request ends in two zero units; with a protocol the list
// is adapter, zero, protocol, zero, then the final zero.
std::string AdapterAndProtocol(const std::string& adapter, const std::string& protocol) {
    std::string text = adapter + '\0';
    if (!protocol.empty()) text += protocol + '\0';
    return text;
}

}  // namespace

bool NdisControl(DWORD code, const void* in, DWORD inSize) {
    // Without installed platform services or a device-I/O service the call fails before any open.
    platform::DeviceIo* io = platform::IsInstalled() ? platform::Sys().deviceIo : nullptr;
    if (!io) return false;
    const HANDLE ndis =
        io->CreateFile(Units(kNdisDevice), 0xF0000000,
                       platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, platform::OPEN_EXISTING);
    if (ndis == platform::INVALID_HANDLE_VALUE) return false;
    const bool ok = io->DeviceIoControl(ndis, code, in, inSize, nullptr, 0, nullptr) != 0;
    io->CloseHandle(ndis);
    return ok;
}

bool NdisRebindAdapter(const std::string& adapter) {
    return Send(kIoctlNdisRebindAdapter, Units(adapter));
}

bool NdisBindProtocol(const std::string& adapter, const std::string& protocol) {
    return Send(kIoctlNdisBindProtocol, Units(AdapterAndProtocol(adapter, protocol)));
}

bool NdisUnbindProtocol(const std::string& adapter, const std::string& protocol) {
    return Send(kIoctlNdisUnbindProtocol, Units(AdapterAndProtocol(adapter, protocol)));
}
