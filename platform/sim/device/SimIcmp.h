#pragma once
// ICMP echo through the host's network stack. The phone answers only while it has a
// data connection. The host may refuse datagram ICMP sockets (net.ipv4.ping_group_range)
// — then a raw socket is tried, which needs CAP_NET_RAW; when neither is allowed the
// echo fails with IP_GENERAL_FAILURE and a clear line in the log, never a time-out.
// Round-trip times are host time: the echo really travels.
//
// Faults: "IcmpCreateFile", "IcmpSendEcho2" (IP_GENERAL_FAILURE), "IcmpSendEcho2:Timeout"
// (answers 11010 at once), "IcmpCloseHandle".
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "platform/Icmp.h"

namespace platform {
class Threads;
}

namespace platform::sim::device {

class DeviceWorld;

class SimIcmp : public Icmp {
public:
    using LogSink = std::function<void(const std::string& line)>;

    SimIcmp(DeviceWorld& world, Threads& threads, LogSink log = {});

    HANDLE IcmpCreateFile() override;
    bool IcmpCloseHandle(HANDLE icmp) override;
    DWORD IcmpSendEcho2(HANDLE icmp, DWORD destination, std::span<const BYTE> payload,
                        std::span<BYTE> reply, DWORD timeoutMs) override;

    // Which socket kinds the host is taken to allow (both by default: the host decides).
    void SetSocketKindsForTesting(bool datagram, bool raw);

private:
    int OpenSocket(bool* raw);
    void Log(const std::string& line);

    DeviceWorld& world_;
    Threads& threads_;
    LogSink log_;
    std::mutex mutex_;
    std::set<HANDLE> handles_;
    HANDLE next_ = 0x1C000;
    uint16_t sequence_ = 0;
    bool allowDatagram_ = true;
    bool allowRaw_ = true;
};

}  // namespace platform::sim::device
