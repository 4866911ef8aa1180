#pragma once
// The IP helper over the host's links (HostLinks): each presented link is an adapter
// under the name the engine knows, with its index, MAC, first IPv4 address, state and
// counters (the kernel's 64-bit counters, cut to the rows' 32 bits, which wrap).
// Links that are administratively down are not in the tables.
#include "platform/IpHelper.h"

namespace platform {
class Threads;
}

namespace platform::host {

class HostLinks;

class HostIpHelper : public IpHelper {
public:
    HostIpHelper(HostLinks& links, Threads* threads) : links_(links), threads_(threads) {}

    DWORD GetAdaptersInfo(BYTE* buffer, DWORD* size) override;
    DWORD GetIfTable(BYTE* buffer, DWORD* size, bool order) override;
    DWORD GetIfEntry(std::span<BYTE> row) override;
    DWORD GetIpAddrTable(BYTE* buffer, DWORD* size, bool order) override;
    DWORD GetAdapterIndex(std::u16string_view name, DWORD* index) override;

private:
    DWORD Fail(DWORD error);
    HostLinks& links_;
    Threads* threads_;
};

}  // namespace platform::host
