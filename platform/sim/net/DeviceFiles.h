#pragma once
// The phone's stream-device dispatcher: devices are registered by name with a handler
// object, and CreateFile / DeviceIoControl / CloseHandle reach them by handle. The
// network registers "NAT0:", "IPD0:" and "NDS0:"; other services add theirs
// ("UIO1:", "DPT0:", the USB function device) the same way.
//
// Faults: "<device>Open" (e.g. "NAT0:Open") fails an open; "<device><call>" fails a
// control call, where <call> is the handler's CallName for the code (e.g.
// "NAT0:SetNATEnabled"). Failing calls set the thread's last error.
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/DeviceIo.h"

namespace platform {
class Threads;
}

namespace platform::sim {
class Faults;
}

namespace platform::sim::net {

class DeviceHandler {
public:
    virtual ~DeviceHandler() = default;
    // A handle was opened (after the share check); ERROR_SUCCESS or an error that
    // refuses the open. Per-handle state is kept by the handler under `handle`.
    virtual DWORD Open(HANDLE handle, DWORD access, DWORD share) { return ERROR_SUCCESS; }
    virtual void Close(HANDLE handle) {}
    // ERROR_SUCCESS with *returned bytes written into `out`, or an error. `out` is
    // exactly the caller's buffer; nothing may be written beyond it.
    virtual DWORD Control(HANDLE handle, DWORD code, std::span<const BYTE> in,
                          std::span<BYTE> out, DWORD* returned) = 0;
    // Name of the call for the fault table; default "0x%08X".
    virtual std::string CallName(DWORD code) const;
};

class DeviceFiles : public DeviceIo {
public:
    DeviceFiles(Faults& faults, Threads* threads);

    // `name` like u"NAT0:"; replaces an earlier registration of that name.
    void RegisterDevice(std::u16string_view name, std::shared_ptr<DeviceHandler> handler);
    void UnregisterDevice(std::u16string_view name);

    HANDLE CreateFile(std::u16string_view name, DWORD access, DWORD share,
                      DWORD creation) override;
    bool DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out,
                         DWORD outSize, DWORD* returned) override;
    bool CloseHandle(HANDLE device) override;

    size_t OpenCountForTesting(std::u16string_view name) const;

    // Handles of this dispatcher start here, apart from the other handle tables.
    static constexpr HANDLE kFirstHandle = 0x40000000;

private:
    struct Open {
        std::u16string device;  // folded name
        std::shared_ptr<DeviceHandler> handler;
        DWORD share = 0;
    };
    bool Fail(DWORD error);

    Faults& faults_;
    Threads* threads_;
    mutable std::mutex mutex_;
    std::map<std::u16string, std::shared_ptr<DeviceHandler>> devices_;
    std::map<HANDLE, Open> opens_;
    HANDLE next_ = kFirstHandle;
};

}  // namespace platform::sim::net
