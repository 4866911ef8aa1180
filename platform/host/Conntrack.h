#pragma once
// The kernel's connection tracking table through libnetfilter_conntrack, limited to the
// connections of one subnet (the clients'), in the shape the NAT view reads: the client's
// address and port, the public ones after translation, the remote ones.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::host {

struct NatConnection {
    uint8_t protocol = 0;  // 6, 17, 1
    uint32_t privateAddress = 0;
    uint16_t privatePort = 0;
    uint32_t publicAddress = 0;
    uint16_t publicPort = 0;
    uint32_t remoteAddress = 0;
    uint16_t remotePort = 0;
    bool inbound = false;  // opened from outside (a port mapping or the exposed host)
};

struct ConntrackTuple {
    uint8_t protocol = 0;
    uint32_t origSrc = 0, origDst = 0, replySrc = 0, replyDst = 0;
    uint16_t origSport = 0, origDport = 0, replySport = 0, replyDport = 0;
};

// A tracked connection as the NAT view sees it, or nullopt when neither end is in the
// subnet. Pure: the tests feed it tuples.
std::optional<NatConnection> ToNatConnection(const ConntrackTuple& t, uint32_t subnet, uint32_t mask);

std::optional<std::vector<NatConnection>> ReadNatConnections(uint32_t subnet, uint32_t mask,
                                                             std::string* error);

}  // namespace platform::host
