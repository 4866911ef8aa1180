#pragma once
// ICMP echo. The phone answers only while it has a data connection. An echo to a
// loopback address goes through the host's network stack; every other address is
// answered by the simulated internet (RemoteHosts), and nothing leaves this machine.
//
// Real echo: the host may refuse datagram ICMP sockets (net.ipv4.ping_group_range) —
// then a raw socket is tried, which needs CAP_NET_RAW; when neither is allowed the echo
// fails with IP_GENERAL_FAILURE and a clear line in the log, never a time-out.
// Round-trip times are host time: the echo really travels.
//
// Faults: "IcmpCreateFile", "IcmpSendEcho2" (IP_GENERAL_FAILURE), "IcmpSendEcho2:Timeout"
// (answers 11010 at once), "IcmpCloseHandle".
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "platform/Icmp.h"
#include "platform/sim/device/LoopbackGate.h"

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
    // What was offered to the real network.
    const LoopbackGate& RealNetworkForTesting() const { return gate_; }

private:
    int OpenSocket(bool* raw);
    DWORD RemoteEcho(DWORD destination, std::span<const BYTE> payload, std::span<BYTE> reply, DWORD timeoutMs);
    DWORD RealEcho(DWORD destination, std::span<const BYTE> payload, std::span<BYTE> reply, DWORD timeoutMs);
    void Log(const std::string& line);

    DeviceWorld& world_;
    Threads& threads_;
    LogSink log_;
    LoopbackGate gate_;
    std::mutex mutex_;
    std::set<HANDLE> handles_;
    HANDLE next_ = 0x1C000;
    uint16_t sequence_ = 0;
    bool allowDatagram_ = true;
    bool allowRaw_ = true;
};

}  // namespace platform::sim::device
