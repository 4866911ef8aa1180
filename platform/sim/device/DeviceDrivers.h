#pragma once
// The device services' stream drivers, registered on the phone's device dispatcher:
// "UIO1:" (802.11 power mode per Wi-Fi adapter by OID), "DPT0:" (DTPT on/off, state) and the
// USB function device (its name comes from the profile, e.g. "UFN1:"; client list,
// current client, change of client). Records: platform/DeviceRecords.h.
//
// Faults (through the dispatcher): "UIO1:QueryOid", "UIO1:SetOid", "DPT0:DTPT", "DPT0:State",
// "<usb>StartEnum", "<usb>NextClient", "<usb>CurrentClient", "<usb>SetClient", and
// "<device>Open" for the opens.
#include <map>
#include <mutex>

#include "platform/sim/net/DeviceFiles.h"

namespace platform::sim::device {

class DeviceWorld;

class UioDriver : public net::DeviceHandler {
public:
    explicit UioDriver(DeviceWorld& world) : world_(world) {}
    DWORD Control(HANDLE handle, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                  DWORD* returned) override;
    std::string CallName(DWORD code) const override;

private:
    DeviceWorld& world_;
};

class DtptDriver : public net::DeviceHandler {
public:
    explicit DtptDriver(DeviceWorld& world) : world_(world) {}
    DWORD Control(HANDLE handle, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                  DWORD* returned) override;
    std::string CallName(DWORD code) const override;

private:
    DeviceWorld& world_;
};

class UsbFnDriver : public net::DeviceHandler {
public:
    explicit UsbFnDriver(DeviceWorld& world) : world_(world) {}
    DWORD Open(HANDLE handle, DWORD access, DWORD share) override;
    void Close(HANDLE handle) override;
    DWORD Control(HANDLE handle, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                  DWORD* returned) override;
    std::string CallName(DWORD code) const override;

private:
    DeviceWorld& world_;
    std::mutex mutex_;
    std::map<HANDLE, int> enumeration_;  // next client index; -1 before the setup request
};

}  // namespace platform::sim::device
