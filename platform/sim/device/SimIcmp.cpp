/*
 * Simulates the Windows ICMP echo API for the phone. Handles are values kept in a set.
 * IcmpSendEcho2 checks the handle, the buffer sizes, injected faults and the data connection. It
 * then sends non-loopback destinations to RemoteHosts, which answers at once, and loopback
 * destinations through LoopbackGate to a real ICMP socket. Both paths write an IcmpEchoReply
 * record followed by the echoed data into the caller's buffer, and charge the traffic to
 * DeviceWorld. One mutex guards the handle set, the next handle, the sequence counter and the
 * socket-kind switches.
 */
#include "platform/sim/device/SimIcmp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/device/RemoteHosts.h"

namespace platform::sim::device {
namespace {

// This is the Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded
// with zero, carries are folded back in, and the result is inverted.
uint16_t Checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size & 1) sum += static_cast<uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Closes the descriptor when it goes out of scope, so every return in RealEcho releases the
// socket.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

SimIcmp::SimIcmp(DeviceWorld& world, Threads& threads, LogSink log)
    : world_(world), threads_(threads), log_(std::move(log)) {}

void SimIcmp::Log(const std::string& line) {
    if (log_) {
        log_(line);
    } else {
        // Without a log sink, lines go to stderr.
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void SimIcmp::SetSocketKindsForTesting(bool datagram, bool raw) {
    std::lock_guard lock(mutex_);
    allowDatagram_ = datagram;
    allowRaw_ = raw;
}

HANDLE SimIcmp::IcmpCreateFile() {
    if (world_.FaultTable().ShouldFail("IcmpCreateFile")) {
        threads_.SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(mutex_);
    // Each call takes the next value of next_ and records it in the set, so IcmpCloseHandle and
    // IcmpSendEcho2 can reject handles that are not in it.
    const HANDLE handle = next_++;
    handles_.insert(handle);
    return handle;
}

bool SimIcmp::IcmpCloseHandle(HANDLE icmp) {
    if (world_.FaultTable().ShouldFail("IcmpCloseHandle")) {
        threads_.SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    std::lock_guard lock(mutex_);
    // An unknown handle, or one closed before, fails with ERROR_INVALID_HANDLE.
    if (handles_.erase(icmp) == 0) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

int SimIcmp::OpenSocket(bool* raw) {
    bool datagram, rawAllowed;
    {
        std::lock_guard lock(mutex_);
        datagram = allowDatagram_;
        rawAllowed = allowRaw_;
    }
    // Tries a datagram ICMP socket first, then a raw one. A kind switched off for testing records
    // EACCES or EPERM as the error to report.
    int fd = datagram ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP) : -1;
    if (fd >= 0) {
        *raw = false;
        return fd;
    }
    const int datagramError = datagram ? errno : EACCES;
    fd = rawAllowed ? ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP) : -1;
    if (fd >= 0) {
        *raw = true;
        return fd;
    }
    const int rawError = rawAllowed ? errno : EPERM;
    Log(std::string("ICMP: the host allows neither datagram ICMP sockets (") + std::strerror(datagramError) +
        "; see net.ipv4.ping_group_range) nor raw sockets (" + std::strerror(rawError) +
        "; needs CAP_NET_RAW): echo not sent");
    return -1;
}

DWORD SimIcmp::IcmpSendEcho2(HANDLE icmp, DWORD destination, std::span<const BYTE> payload,
                             std::span<BYTE> reply, DWORD timeoutMs) {
    {
        std::lock_guard lock(mutex_);
        if (!handles_.count(icmp)) {
            threads_.SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    // The reply buffer must hold the record, the echoed payload and 8 more bytes; for example, a
    // 32-byte payload needs sizeof(IcmpEchoReply) + 40. A payload over 65500 bytes is also
    // reported as IP_BUF_TOO_SMALL.
    if (payload.size() > 65500 || reply.size() < sizeof(IcmpEchoReply) + payload.size() + 8) {
        threads_.SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    // Injected faults are checked before the data connection: general failure first, then
    // time-out.
    if (world_.FaultTable().ShouldFail("IcmpSendEcho2")) {
        threads_.SetLastError(IP_GENERAL_FAILURE);
        return 0;
    }
    if (world_.FaultTable().ShouldFail("IcmpSendEcho2:Timeout")) {
        threads_.SetLastError(IP_REQ_TIMED_OUT);
        return 0;
    }
    if (!world_.DataConnectionUp()) {
        threads_.SetLastError(IP_DEST_NET_UNREACHABLE);
        return 0;
    }
    // Only loopback destinations reach the real network.
    if (!LoopbackGate::IsLoopback(destination)) return RemoteEcho(destination, payload, reply, timeoutMs);
    return RealEcho(destination, payload, reply, timeoutMs);
}

// Written as the host's stack would write it: the reply record, then the echoed data.
DWORD SimIcmp::RemoteEcho(DWORD destination, std::span<const BYTE> payload, std::span<BYTE> reply,
                          DWORD timeoutMs) {
    // 28 is the 20-byte IP header plus the 8-byte ICMP header. The request is charged before it is
    // known whether an answer comes.
    world_.AddOwnTraffic(0, 28 + payload.size());
    const DWORD roundTrip = RemoteHosts::RoundTripMs(destination);
    // A time-out shorter than the round trip fails at once; for example, a 45 ms round trip with a
    // 40 ms time-out gives IP_REQ_TIMED_OUT.
    if (!RemoteHosts::Answers(destination) || roundTrip > timeoutMs) {
        threads_.SetLastError(IP_REQ_TIMED_OUT);
        return 0;
    }
    world_.AddOwnTraffic(28 + payload.size(), 0);
    IcmpEchoReply answer{};
    answer.address = destination;
    answer.status = 0;
    answer.roundTripTime = roundTrip;
    answer.dataSize = static_cast<WORD>(payload.size());
    BYTE* data = reply.data() + sizeof(IcmpEchoReply);
    if (!payload.empty()) std::memcpy(data, payload.data(), payload.size());
    // The data pointer points into the caller's own buffer, right after the record.
    answer.data = data;
    answer.ttl = RemoteHosts::EchoTtl(destination);
    std::memcpy(reply.data(), &answer, sizeof answer);
    return 1;
}

DWORD SimIcmp::RealEcho(DWORD destination, std::span<const BYTE> payload, std::span<BYTE> reply,
                        DWORD timeoutMs) {
    // A refused address is counted by the gate and reported as a general failure.
    if (!gate_.Admit(destination)) {
        threads_.SetLastError(IP_GENERAL_FAILURE);
        return 0;
    }
    bool raw = false;
    Socket socket(OpenSocket(&raw));
    if (socket.fd() < 0) {
        threads_.SetLastError(IP_GENERAL_FAILURE);
        return 0;
    }
    uint16_t sequence;
    {
        std::lock_guard lock(mutex_);
        // The sequence advances once per real echo under the mutex, and wraps from 65535 to 0.
        sequence = ++sequence_;
    }
    const uint16_t identifier = static_cast<uint16_t>(::getpid() ^ 0x5A5A);
    std::vector<uint8_t> request(8 + payload.size());
    request[0] = ICMP_ECHO;
    request[4] = static_cast<uint8_t>(identifier >> 8);
    request[5] = static_cast<uint8_t>(identifier);
    request[6] = static_cast<uint8_t>(sequence >> 8);
    request[7] = static_cast<uint8_t>(sequence);
    if (!payload.empty()) std::memcpy(request.data() + 8, payload.data(), payload.size());
    // The checksum is computed while bytes 2 and 3 are still zero, since the vector is
    // zero-initialized.
    const uint16_t sum = Checksum(request.data(), request.size());
    request[2] = static_cast<uint8_t>(sum >> 8);
    request[3] = static_cast<uint8_t>(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;  // already network order
    const auto start = std::chrono::steady_clock::now();
    if (::sendto(socket.fd(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        threads_.SetLastError(errno == ENETUNREACH ? IP_DEST_NET_UNREACHABLE : IP_GENERAL_FAILURE);
        return 0;
    }
    world_.AddOwnTraffic(0, 28 + payload.size());
    // The deadline counts from before sendto, so the send's own time uses up part of the time-out.
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> packet(65536);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd waiting{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        // An interrupted poll is retried with the remaining time recomputed.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got = ::recvfrom(socket.fd(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got <= 0) continue;
        size_t offset = 0;
        uint8_t ttl = 64;
        if (raw) {
            // Raw sockets deliver the IP header too; every ICMP packet of the host arrives.
            if (got < 20) continue;
            // The low nibble of the first byte gives the IP header length in 32-bit words, so 0x45
            // gives an offset of 20. Byte 8 of the IP header is the TTL.
            offset = static_cast<size_t>(packet[0] & 0x0F) * 4;
            ttl = packet[8];
            if (static_cast<size_t>(got) < offset + 8) continue;
        } else if (got < 8) {
            continue;
        }
        const uint8_t* icmpReply = packet.data() + offset;
        if (icmpReply[0] != ICMP_ECHOREPLY) continue;
        const uint16_t replySequence = static_cast<uint16_t>(icmpReply[6] << 8 | icmpReply[7]);
        const uint16_t replyIdentifier = static_cast<uint16_t>(icmpReply[4] << 8 | icmpReply[5]);
        // Linux datagram ICMP sockets set their own identifier, so only raw replies are matched on
        // it.
        if (replySequence != sequence || (raw && replyIdentifier != identifier)) continue;
        // Replies from any other source are ignored.
        if (from.sin_addr.s_addr != destination) continue;

        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The echoed data is capped at the payload size, so a longer reply never overruns the
        // buffer checked earlier.
        const size_t dataSize = std::min<size_t>(static_cast<size_t>(got) - offset - 8, payload.size());
        world_.AddOwnTraffic(28 + dataSize, 0);
        IcmpEchoReply answer{};
        answer.address = from.sin_addr.s_addr;
        answer.status = 0;
        answer.roundTripTime = static_cast<DWORD>(elapsed.count());
        answer.dataSize = static_cast<WORD>(dataSize);
        BYTE* data = reply.data() + sizeof(IcmpEchoReply);
        std::memcpy(data, icmpReply + 8, dataSize);
        answer.data = data;
        answer.ttl = ttl;
        std::memcpy(reply.data(), &answer, sizeof answer);
        return 1;
    }
    // Reached when the deadline passes or poll fails.
    threads_.SetLastError(IP_REQ_TIMED_OUT);
    return 0;
}

}  // namespace platform::sim::device
