#pragma once
// The phone's IP helper over the network model: present adapters for GetAdaptersInfo,
// up adapters (those with an interface index) for the interface and address tables.
// Faults: "GetAdaptersInfo", "GetIfTable", "GetIfEntry", "GetIpAddrTable",
// "GetAdapterIndex".
#include "platform/IpHelper.h"

namespace platform::sim::net {

class PhoneNetwork;

class SimIpHelper : public IpHelper {
public:
    explicit SimIpHelper(PhoneNetwork& network) : network_(network) {}

    DWORD GetAdaptersInfo(BYTE* buffer, DWORD* size) override;
    DWORD GetIfTable(BYTE* buffer, DWORD* size, bool order) override;
    DWORD GetIfEntry(std::span<BYTE> row) override;
    DWORD GetIpAddrTable(BYTE* buffer, DWORD* size, bool order) override;
    DWORD GetAdapterIndex(std::u16string_view name, DWORD* index) override;

private:
    DWORD Fail(DWORD error);

    PhoneNetwork& network_;
};

}  // namespace platform::sim::net
