/*
 * Sends ICMP echo requests and resolves host names for the engine. HostIcmp handles are counter
 * values kept in a set under mutex_. Each send opens its own socket, builds a request with a fresh
 * sequence number, and polls until a matching reply arrives or the deadline passes. The reply
 * record is written first, with the echoed data after it, into the caller's buffer. Errors reach
 * the caller through threads_.SetLastError, and HostResolver uses getaddrinfo for IPv4 only.
 */
#include "platform/host/HostIcmp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/Threads.h"

namespace platform::host {
namespace {

// Internet checksum: big-endian 16-bit words summed, an odd last byte padded with a zero low byte,
// carries folded back in, then inverted. It is taken while the checksum field is still zero.
uint16_t Checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size & 1) sum += static_cast<uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

class Socket {
public:
    // Tries a datagram ICMP socket first and falls back to a raw one; raw_ records which, because
    // a raw socket delivers the IP header too. fd_ stays -1 when both fail.
    Socket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ < 0) {
            fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            raw_ = fd_ >= 0;
        }
    }
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    bool raw() const { return raw_; }

private:
    int fd_ = -1;
    bool raw_ = false;
};

}  // namespace

HANDLE HostIcmp::IcmpCreateFile() {
    std::lock_guard lock(mutex_);
    const HANDLE handle = next_++;
    handles_.insert(handle);
    return handle;
}

// An unknown or already closed handle gives ERROR_INVALID_HANDLE.
bool HostIcmp::IcmpCloseHandle(HANDLE icmp) {
    std::lock_guard lock(mutex_);
    if (handles_.erase(icmp) == 0) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

DWORD HostIcmp::IcmpSendEcho2(HANDLE icmp, DWORD destination, std::span<const BYTE> payload, std::span<BYTE> reply,
                              DWORD timeoutMs) {
    uint16_t sequence;
    {
        std::lock_guard lock(mutex_);
        if (!handles_.count(icmp)) {
            threads_.SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        // Taken under the lock so concurrent sends use different sequence numbers.
        sequence = ++sequence_;
    }
    // The reply buffer must hold the record plus the payload plus 8 bytes: a 32-byte payload needs
    // sizeof(IcmpEchoReply) + 40.
    if (payload.size() > 65500 || reply.size() < sizeof(IcmpEchoReply) + payload.size() + 8) {
        threads_.SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    Socket socket;
    if (socket.fd() < 0) {
        threads_.SetLastError(IP_GENERAL_FAILURE);
        return 0;
    }
    // Checked in replies only on a raw socket; datagram replies are matched on sequence alone.
    const uint16_t identifier = static_cast<uint16_t>(::getpid() ^ 0x5A5A);
    std::vector<uint8_t> request(8 + payload.size());
    request[0] = ICMP_ECHO;
    request[4] = static_cast<uint8_t>(identifier >> 8);
    request[5] = static_cast<uint8_t>(identifier);
    request[6] = static_cast<uint8_t>(sequence >> 8);
    request[7] = static_cast<uint8_t>(sequence);
    if (!payload.empty()) std::memcpy(request.data() + 8, payload.data(), payload.size());
    const uint16_t sum = Checksum(request.data(), request.size());
    request[2] = static_cast<uint8_t>(sum >> 8);
    request[3] = static_cast<uint8_t>(sum);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // destination is used as given, so it must already be in network byte order.
    to.sin_addr.s_addr = destination;
    const auto start = std::chrono::steady_clock::now();
    if (::sendto(socket.fd(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        threads_.SetLastError(errno == ENETUNREACH ? IP_DEST_NET_UNREACHABLE : IP_GENERAL_FAILURE);
        return 0;
    }
    // The deadline counts from before the send; a timeout of 0 skips the wait and reports
    // IP_REQ_TIMED_OUT.
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> packet(65536);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd waiting{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got =
            ::recvfrom(socket.fd(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got <= 0) continue;
        size_t offset = 0;
        // A datagram socket shows no IP header, so 64 is reported as the TTL; a raw socket reads
        // it from byte 8 of the header.
        uint8_t ttl = 64;
        if (socket.raw()) {
            // Raw sockets deliver the IP header too, and every ICMP packet of the host.
            if (got < 20) continue;
            // Header length in 32-bit words: 0x45 gives 20 bytes.
            offset = static_cast<size_t>(packet[0] & 0x0F) * 4;
            ttl = packet[8];
            if (static_cast<size_t>(got) < offset + 8) continue;
        } else if (got < 8) {
            continue;
        }
        const uint8_t* answer = packet.data() + offset;
        if (answer[0] != ICMP_ECHOREPLY) continue;
        const uint16_t replySequence = static_cast<uint16_t>(answer[6] << 8 | answer[7]);
        const uint16_t replyIdentifier = static_cast<uint16_t>(answer[4] << 8 | answer[5]);
        if (replySequence != sequence || (socket.raw() && replyIdentifier != identifier)) continue;
        if (from.sin_addr.s_addr != destination) continue;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Trimmed to the payload size, which the size check above already fits in the buffer.
        const size_t dataSize = std::min<size_t>(static_cast<size_t>(got) - offset - 8, payload.size());
        IcmpEchoReply record{};
        record.address = from.sin_addr.s_addr;
        record.roundTripTime = static_cast<DWORD>(elapsed.count());
        record.dataSize = static_cast<WORD>(dataSize);
        BYTE* data = reply.data() + sizeof(IcmpEchoReply);
        std::memcpy(data, answer + 8, dataSize);
        record.data = data;
        record.ttl = ttl;
        std::memcpy(reply.data(), &record, sizeof record);
        return 1;
    }
    threads_.SetLastError(IP_REQ_TIMED_OUT);
    return 0;
}

// An empty name fails without a lookup. SOCK_STREAM keeps getaddrinfo to one result per address,
// and duplicate addresses are dropped, keeping first-seen order. Each address is 4 bytes in
// network order. A null entry just tests whether the name resolves.
bool HostResolver::GetHostByName(std::string_view name, HostEntry* entry) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string text(name);
    if (text.empty() || getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found) {
        threads_.SetLastError(WSAHOST_NOT_FOUND);
        return false;
    }
    HostEntry result;
    result.name = text;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        const std::string bytes(reinterpret_cast<const char*>(&in->sin_addr.s_addr), 4);
        bool seen = false;
        for (const std::string& b : result.addresses) seen = seen || b == bytes;
        if (!seen) result.addresses.push_back(bytes);
    }
    freeaddrinfo(found);
    if (entry) *entry = std::move(result);
    return true;
}

}  // namespace platform::host
