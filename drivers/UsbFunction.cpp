/*
 * Finds the USB function device through the device search that coredll.dll exports by ordinal,
 * opens it read-only, and makes the client requests through UsbFnHandle, which uses the caller's
 * handle or opens and closes its own. Setting the client sends a zero-padded name buffer and
 * reading it fills one record. Enumeration needs a setup request first and then repeats the
 * enumerate request until the driver refuses or kMostClients records are gathered.
 */
#include "drivers/UsbFunction.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/DeviceIo.h"
#include "platform/Libraries.h"
#include "platform/Platform.h"

using platform::BYTE;
using platform::DWORD;
using platform::HANDLE;
using platform::INVALID_HANDLE_VALUE;

namespace {

constexpr size_t kDeviceNameUnits = 260;
// Each client enumeration is bounded, so a driver that never says "no more" cannot
// hold the user interface.
constexpr size_t kMostClients = 256;

platform::DeviceIo* Devices() {
    return platform::IsInstalled() ? platform::Sys().deviceIo : nullptr;
}

// Because std::find stops at the end of the range, a field filled without a zero yields all its
// units.
std::u16string Bounded(const char16_t* text, size_t units) {
    return std::u16string(text, std::find(text, text + units, u'\0'));
}

// The given handle, or one opened here and closed when this goes.
class UsbFnHandle {
public:
    // The invalid handle means none was given; owned_ is declared first and so initialised before
    // handle_, which depends on it, and an own open that fails leaves handle_ invalid and Valid
    // false.
    explicit UsbFnHandle(HANDLE given)
        : owned_(given == INVALID_HANDLE_VALUE), handle_(owned_ ? OpenUsbFn() : given) {}
    ~UsbFnHandle() {
        if (owned_ && handle_ != INVALID_HANDLE_VALUE) Devices()->CloseHandle(handle_);
    }
    UsbFnHandle(const UsbFnHandle&) = delete;
    UsbFnHandle& operator=(const UsbFnHandle&) = delete;

    // Also false without a device-I/O service, so Request is never made through a null Devices().
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && Devices(); }
    bool Request(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize) {
        // The returned byte count is dropped; callers see only success or failure.
        DWORD returned = 0;
        return Devices()->DeviceIoControl(handle_, code, in, inSize, out, outSize, &returned);
    }

private:
    bool owned_;
    HANDLE handle_;
};

}  // namespace

std::u16string UsbFnClientName(const TUsbFnClient& client) {
    return Bounded(client.Name, std::size(client.Name));
}

std::u16string UsbFnClientDescription(const TUsbFnClient& client) {
    return Bounded(client.Description, std::size(client.Description));
}

std::u16string GetUsbFnDeviceName() {
    platform::Libraries* libraries = platform::IsInstalled() ? platform::Sys().libraries : nullptr;
    if (!libraries) return {};
    const platform::HMODULE core = libraries->LoadLibrary(u"coredll.dll");
    if (!core) return {};
    std::u16string name;
    const auto* find = platform::ProcAs<platform::FindFirstDeviceFn>(
        libraries->GetProcAddress(core, platform::kOrdinalFindFirstDevice));
    if (find && *find) {
        std::vector<BYTE> info(platform::kDeviceInfoSize);
        const DWORD size = platform::kDeviceInfoSize;
        // The record's first DWORD is set to the record's own size before the search.
        std::memcpy(info.data(), &size, sizeof size);
        const HANDLE search = (*find)(platform::kDeviceSearchByClass, platform::kUsbFnDeviceClass,
                                      std::span<BYTE>(info));
        // Both the invalid handle and 0 count as no device found.
        if (search != INVALID_HANDLE_VALUE && search != 0) {
            // The name is read from kDeviceInfoNameOffset onward, at most 260 units and never past
            // the record.
            const size_t units = std::min(kDeviceNameUnits,
                                          (info.size() - platform::kDeviceInfoNameOffset) / 2);
            std::vector<char16_t> text(units);
            std::memcpy(text.data(), info.data() + platform::kDeviceInfoNameOffset, units * 2);
            name = Bounded(text.data(), units);
        }
    }
    // The library is freed on every path once it was loaded.
    libraries->FreeLibrary(core);
    return name;
}

HANDLE OpenUsbFn() {
    platform::DeviceIo* io = Devices();
    const std::u16string name = GetUsbFnDeviceName();
    // No open is tried when no device name was found.
    if (!io || name.empty()) return INVALID_HANDLE_VALUE;
    return io->CreateFile(name, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                          platform::OPEN_EXISTING);
}

bool SetUsbFnClient(const std::u16string& name, HANDLE handle) {
    if (name.size() > kUsbFnClientNameMax) return false;
    UsbFnHandle usb(handle);
    if (!usb.Valid()) return false;
    // The zeroed buffer pads the name with zero units, and the whole buffer is always sent.
    char16_t buffer[platform::kUfnClientNameBytes / 2] = {};
    std::copy(name.begin(), name.end(), buffer);
    return usb.Request(platform::IOCTL_UFN_CHANGE_CURRENT_CLIENT, buffer, sizeof buffer, nullptr, 0);
}

void GetUsbFnCurrentClient(TUsbFnClient* client, HANDLE handle) {
    *client = TUsbFnClient{};
    UsbFnHandle usb(handle);
    if (!usb.Valid()) return;
    // A local record receives the answer, so a failed request leaves the cleared client untouched.
    TUsbFnClient answer{};
    if (usb.Request(platform::IOCTL_UFN_GET_CURRENT_CLIENT, nullptr, 0, &answer, sizeof answer))
        *client = answer;
}

std::vector<TUsbFnClient> EnumUsbFnClients(HANDLE handle) {
    std::vector<TUsbFnClient> clients;
    UsbFnHandle usb(handle);
    if (!usb.Valid() ||
        !usb.Request(platform::IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS_SETUP, nullptr, 0, nullptr, 0))
        return clients;
    TUsbFnClient client{};
    while (clients.size() < kMostClients &&
           usb.Request(platform::IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS, nullptr, 0, &client,
                       sizeof client)) {
        clients.push_back(client);
        // Each record is cleared before the next request, so a driver that writes fewer bytes
        // leaves no text of the previous client.
        client = TUsbFnClient{};
    }
    return clients;
}

// Uses the default handle, so the device is opened and closed for this one request.
bool ResetUsbToRndis() { return SetUsbFnClient(u"RNDIS"); }
