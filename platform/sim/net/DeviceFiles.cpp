/*
 * Dispatches stream-device calls through two maps: folded device name to handler, and handle to
 * the open's device, handler and share mode. CreateFile checks the name, the fault table and share
 * conflicts, then reserves a handle under the mutex. It calls the handler's Open outside the mutex
 * and undoes the reservation if Open refuses. DeviceIoControl and CloseHandle look the handle up
 * under the mutex and call the handler outside it. The shared_ptr copy they hold keeps a handler
 * alive even if it is unregistered mid-call.
 */
#include "platform/sim/net/DeviceFiles.h"

#include <cstdio>

#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/Faults.h"

namespace platform::sim::net {
namespace {

// Trailing zero units are dropped and ASCII letters upper-cased, so u"nat0:" with a terminating
// zero and u"NAT0:" name the same device; nothing else is normalized.
std::u16string Fold(std::u16string_view name) {
    while (!name.empty() && name.back() == 0) name.remove_suffix(1);
    std::u16string out(name);
    for (auto& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

}  // namespace

std::string DeviceHandler::CallName(DWORD code) const {
    char text[16];
    // Eight hex digits plus "0x" and the terminator fit in the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

DeviceFiles::DeviceFiles(Faults& faults, Threads* threads) : faults_(faults), threads_(threads) {}

bool DeviceFiles::Fail(DWORD error) {
    // With no Threads, the error is reported only through the return value.
    if (threads_) threads_->SetLastError(error);
    return false;
}

void DeviceFiles::RegisterDevice(std::u16string_view name, std::shared_ptr<DeviceHandler> handler) {
    std::lock_guard lock(mutex_);
    devices_[Fold(name)] = std::move(handler);
}

void DeviceFiles::UnregisterDevice(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    devices_.erase(Fold(name));
}

HANDLE DeviceFiles::CreateFile(std::u16string_view name, DWORD access, DWORD share,
                               DWORD creation) {
    std::u16string device = Fold(name);
    std::shared_ptr<DeviceHandler> handler;
    HANDLE handle = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(device);
        if (it == devices_.end()) {
            Fail(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        if (faults_.ShouldFail(Narrow(device) + "Open")) {
            Fail(ERROR_GEN_FAILURE);
            return INVALID_HANDLE_VALUE;
        }
        // An open with share mode 0 is exclusive: a new open fails if either it or any existing
        // open of the device has share 0. Two opens with nonzero share modes coexist, and `access`
        // plays no part.
        for (const auto& [h, open] : opens_) {
            if (open.device == device && (open.share == 0 || share == 0)) {
                Fail(ERROR_SHARING_VIOLATION);
                return INVALID_HANDLE_VALUE;
            }
        }
        handler = it->second;
        // Handles count up from kFirstHandle and are not reused.
        handle = next_++;
        // Recorded before the handler's Open runs, so a concurrent opener already sees it in the
        // share check.
        opens_[handle] = Open{device, handler, share};
    }
    DWORD rc = handler->Open(handle, access, share);
    if (rc != ERROR_SUCCESS) {
        std::lock_guard lock(mutex_);
        // Removes the reservation; a refused open gets no Close call.
        opens_.erase(handle);
        Fail(rc);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

bool DeviceFiles::DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize,
                                  void* out, DWORD outSize, DWORD* returned) {
    // Cleared up front so every failure path leaves 0.
    if (returned) *returned = 0;
    std::shared_ptr<DeviceHandler> handler;
    std::u16string name;
    {
        std::lock_guard lock(mutex_);
        auto it = opens_.find(device);
        if (it == opens_.end()) return Fail(ERROR_INVALID_HANDLE);
        handler = it->second.handler;
        name = it->second.device;
    }
    // Checked after the handle lookup, so a bad handle reports ERROR_INVALID_HANDLE even with bad
    // buffers.
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0))
        return Fail(ERROR_INVALID_PARAMETER);
    // The fault name joins the folded device and the call name, e.g. "NAT0:" + "SetNATEnabled".
    if (faults_.ShouldFail(Narrow(name) + handler->CallName(code))) return Fail(ERROR_GEN_FAILURE);
    DWORD written = 0;
    DWORD rc = handler->Control(device, code, {static_cast<const BYTE*>(in), inSize},
                                {static_cast<BYTE*>(out), outSize}, &written);
    if (rc != ERROR_SUCCESS) return Fail(rc);
    if (returned) *returned = written;
    return true;
}

bool DeviceFiles::CloseHandle(HANDLE device) {
    std::shared_ptr<DeviceHandler> handler;
    {
        std::lock_guard lock(mutex_);
        auto it = opens_.find(device);
        if (it == opens_.end()) return Fail(ERROR_INVALID_HANDLE);
        handler = it->second.handler;
        // Erased before the handler's Close, so the handle is already invalid to other threads
        // while Close runs.
        opens_.erase(it);
    }
    handler->Close(device);
    return true;
}

size_t DeviceFiles::OpenCountForTesting(std::u16string_view name) const {
    std::lock_guard lock(mutex_);
    std::u16string device = Fold(name);
    size_t n = 0;
    for (const auto& [h, open] : opens_)
        if (open.device == device) ++n;
    return n;
}

}  // namespace platform::sim::net
