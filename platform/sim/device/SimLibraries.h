#pragma once
// The phone's run-time libraries: "ossvcs.dll" (wireless devices), "btdrt.dll"
// (Bluetooth PAN and connections), "BTHUTIL.dll" (Bluetooth radio mode) and
// "coredll.dll" (device manager search), each present or not as the device profile
// says. Other services add their own libraries with Add.
//
// Faults (Faults table): "LoadLibrary" and "LoadLibrary:<name>", "FreeLibrary",
// "GetProcAddress", "GetWirelessDevices",
// "ChangeRadioState", "PANSwitch" (status 31), "PANSwitchPending" (switches, answers
// 5023), "ListConnections" (raises a LibraryFault inside the call), "SetRadioMode",
// "GetRadioMode", "FindFirstDevice". Failing calls set the thread's last error.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Libraries.h"

namespace platform {
class Threads;
}

namespace platform::sim::device {

class DeviceWorld;

class SimLibraries : public Libraries {
public:
    SimLibraries(DeviceWorld& world, Threads& threads);
    ~SimLibraries() override;

    // Adds a library with its entries; `present` false keeps it off this phone.
    void Add(std::string name, std::map<DWORD, std::unique_ptr<ProcEntry>> byOrdinal,
             std::map<std::string, std::unique_ptr<ProcEntry>> byName, bool present = true);

    HMODULE LoadLibrary(std::u16string_view name) override;
    bool FreeLibrary(HMODULE module) override;
    FARPROC GetProcAddress(HMODULE module, DWORD ordinal) override;
    FARPROC GetProcAddress(HMODULE module, std::string_view name) override;

    // Wireless-device lists handed out and not yet freed.
    size_t OpenDeviceListsForTesting() const;

private:
    struct Library {
        std::string name;
        bool present = true;
        int references = 0;
        std::map<DWORD, std::unique_ptr<ProcEntry>> byOrdinal;
        std::map<std::string, std::unique_ptr<ProcEntry>> byName;
    };
    struct DeviceList;

    Library* FindLoaded(HMODULE module);
    void AddDeviceLibraries();
    DWORD ListDevices(WirelessDevice** list);
    DWORD ChangeRadioState(WirelessDevice* device, DWORD state, DWORD saveAction);
    void FreeDevices(WirelessDevice* list);
    DWORD ListConnections(DWORD capacity, std::span<BYTE> records, DWORD* count);
    HANDLE FindFirstDevice(DWORD searchType, std::u16string_view searchParam, std::span<BYTE> info);
    bool Fail(const char* call, LONG error);

    DeviceWorld& world_;
    Threads& threads_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Library>> libraries_;  // handle = index + kFirstHandle
    std::map<WirelessDevice*, std::unique_ptr<DeviceList>> lists_;
};

}  // namespace platform::sim::device
