#pragma once
// Wireless zero configuration over the network model: the Wi-Fi adapter is connected
// (media state 0) while it is up and serves an ad-hoc network (WifiNetworks::Current)
// and the connection filter does not exclude ad-hoc networks; the SSID is that
// network's. Faults: "WZCQueryInterface".
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Libraries.h"
#include "platform/Wzc.h"

namespace platform::sim::net {

class PhoneNetwork;

class SimWzc {
public:
    explicit SimWzc(PhoneNetwork& network) : network_(network) {}

    DWORD QueryInterface(const char16_t* server, DWORD inFlags, INTF_ENTRY* entry, DWORD* outFlags);
    void DeleteIntfObj(INTF_ENTRY* entry);

    // The library's entries by name, for the phone's library table.
    std::map<std::string, std::unique_ptr<ProcEntry>> Entries();
    size_t AllocationsForTesting() const;

private:
    BYTE* Keep(std::vector<BYTE> bytes);
    void Free(const void* data);

    PhoneNetwork& network_;
    mutable std::mutex mutex_;
    std::map<const void*, std::unique_ptr<std::vector<BYTE>>> allocations_;
};

}  // namespace platform::sim::net
