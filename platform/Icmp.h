#pragma once
// ICMP echo, as the IP helper gives it. Calls block the calling thread (a worker).
#include <cstddef>
#include <span>

#include "platform/Types.h"

namespace platform {

inline constexpr LONG IP_BUF_TOO_SMALL = 11001;
inline constexpr LONG IP_DEST_NET_UNREACHABLE = 11002;
inline constexpr LONG IP_DEST_HOST_UNREACHABLE = 11003;
inline constexpr LONG IP_GENERAL_FAILURE = 11050;
// IP_REQ_TIMED_OUT (11010) is in platform/Types.h.

// Echo reply, 64-bit layout (40 bytes):
//   @0  u32 address of the answering host (network order)   @4  u32 status (0 = success)
//   @8  u32 round-trip time, ms                              @12 u16 data size
//   @14 u16 reserved                                         @16 pointer to the echoed data
//   @24 u8 TTL  @25 u8 TOS  @26 u8 flags  @27 u8 options size
//   @32 pointer to the options
// The echoed data follows the reply inside the caller's buffer.
struct IcmpEchoReply {
    DWORD address;
    DWORD status;
    DWORD roundTripTime;
    WORD dataSize;
    WORD reserved;
    const void* data;
    BYTE ttl;
    BYTE tos;
    BYTE flags;
    BYTE optionsSize;
    const BYTE* optionsData;
};
static_assert(sizeof(IcmpEchoReply) == 40);
static_assert(offsetof(IcmpEchoReply, data) == 16);
static_assert(offsetof(IcmpEchoReply, ttl) == 24);

class Icmp {
public:
    virtual ~Icmp() = default;
    // INVALID_HANDLE_VALUE on failure.
    virtual HANDLE IcmpCreateFile() = 0;
    virtual bool IcmpCloseHandle(HANDLE icmp) = 0;
    // Synchronous form (no event, no callback). `destination` in network order. Returns the
    // number of replies written into `reply` (0 on failure, last error 11010 when no
    // answer came in time). `reply` must hold a reply, the payload and 8 more bytes.
    virtual DWORD IcmpSendEcho2(HANDLE icmp, DWORD destination, std::span<const BYTE> payload,
                                std::span<BYTE> reply, DWORD timeoutMs) = 0;
};

}  // namespace platform
