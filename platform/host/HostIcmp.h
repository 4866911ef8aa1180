#pragma once
// Real ICMP echo and name resolution for the keep-alive on the host: a datagram ICMP
// socket (raw when datagram sockets are not allowed, as root), getaddrinfo for names.
// Both block the calling worker, within the engine's time-outs.
#include <mutex>
#include <set>

#include "platform/Icmp.h"
#include "platform/Resolver.h"

namespace platform {
class Threads;
}

namespace platform::host {

class HostIcmp : public Icmp {
public:
    explicit HostIcmp(Threads& threads) : threads_(threads) {}

    HANDLE IcmpCreateFile() override;
    bool IcmpCloseHandle(HANDLE icmp) override;
    DWORD IcmpSendEcho2(HANDLE icmp, DWORD destination, std::span<const BYTE> payload, std::span<BYTE> reply,
                        DWORD timeoutMs) override;

private:
    Threads& threads_;
    std::mutex mutex_;
    std::set<HANDLE> handles_;
    HANDLE next_ = 0x1C0001;
    uint16_t sequence_ = 0;
};

class HostResolver : public Resolver {
public:
    explicit HostResolver(Threads& threads) : threads_(threads) {}
    bool GetHostByName(std::string_view name, HostEntry* entry) override;

private:
    Threads& threads_;
};

}  // namespace platform::host
