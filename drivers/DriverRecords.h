#pragma once
// The two byte records of the IPNAT driver ("NAT0:"), laid out as the driver fills them
// (little-endian, no pointers, the same on every host). Fields the program never reads
// are kept as reserved bytes so that the offsets stay where the driver puts them.
#include <cstddef>
#include <cstdint>

// Counters of one translating interface, and the sum over all of them.
struct TNATStatistics {
    uint32_t TotalMappings;
    uint32_t InboundMappings;
    uint64_t BytesPrivateToPublic;
    uint64_t BytesPublicToPrivate;
    uint64_t PacketsPrivateToPublic;
    uint64_t PacketsPublicToPrivate;
    uint64_t RejectedPrivateToPublic;
    uint64_t RejectedPublicToPrivate;
};
static_assert(offsetof(TNATStatistics, InboundMappings) == 4);
static_assert(offsetof(TNATStatistics, BytesPrivateToPublic) == 8);
static_assert(offsetof(TNATStatistics, BytesPublicToPrivate) == 16);
static_assert(offsetof(TNATStatistics, PacketsPrivateToPublic) == 24);
static_assert(offsetof(TNATStatistics, PacketsPublicToPrivate) == 32);
static_assert(offsetof(TNATStatistics, RejectedPrivateToPublic) == 40);
static_assert(offsetof(TNATStatistics, RejectedPublicToPrivate) == 48);
static_assert(sizeof(TNATStatistics) == 56);

// One step of the mapping walk: the caller sets Index, the driver answers with the
// mapping at that index. Addresses and ports are in network byte order, as stored.
struct TNATMapping {
    uint32_t Index;
    uint32_t MoreFollow;  // non-zero while the driver has mappings after this one
    uint8_t Reserved1[12];
    uint32_t Present;     // non-zero when the record holds a mapping
    uint8_t Reserved2[4];
    uint8_t Protocol;     // 6 TCP, 17 UDP
    uint8_t Reserved3[3];
    uint32_t PrivateAddress;
    uint16_t PrivatePort;
    uint8_t Reserved4[2];
    uint32_t PublicAddress;
    uint16_t PublicPort;
    uint8_t Reserved5[2];
    uint32_t RemoteAddress;
    uint16_t RemotePort;
    uint8_t Reserved6[2];
    uint8_t Direction;    // 0 inbound, 1 outbound
    uint8_t Reserved7[7];
};
static_assert(offsetof(TNATMapping, MoreFollow) == 4);
static_assert(offsetof(TNATMapping, Present) == 20);
static_assert(offsetof(TNATMapping, Protocol) == 28);
static_assert(offsetof(TNATMapping, PrivateAddress) == 32);
static_assert(offsetof(TNATMapping, PrivatePort) == 36);
static_assert(offsetof(TNATMapping, PublicAddress) == 40);
static_assert(offsetof(TNATMapping, PublicPort) == 44);
static_assert(offsetof(TNATMapping, RemoteAddress) == 48);
static_assert(offsetof(TNATMapping, RemotePort) == 52);
static_assert(offsetof(TNATMapping, Direction) == 56);
static_assert(sizeof(TNATMapping) == 64);
