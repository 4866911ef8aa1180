/*
 * Dumps the kernel's IPv4 connection tracking table and keeps the TCP and UDP entries that involve
 * the client subnet. ReadNatConnections opens a handle, registers OnEntry with a DumpState that
 * holds the subnet and the output vector, and runs one dump query. OnEntry converts each entry's
 * addresses and ports to host order and lets ToNatConnection decide the direction and fill the
 * record.
 */
#include "platform/host/Conntrack.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <libnetfilter_conntrack/libnetfilter_conntrack.h>

namespace platform::host {
namespace {

struct DumpState {
    uint32_t subnet;
    uint32_t mask;
    std::vector<NatConnection>* out;
};

int OnEntry(enum nf_conntrack_msg_type, struct nf_conntrack* ct, void* data) {
    auto* state = static_cast<DumpState*>(data);
    if (nfct_get_attr_u8(ct, ATTR_L3PROTO) != AF_INET) return NFCT_CB_CONTINUE;
    ConntrackTuple t;
    t.protocol = nfct_get_attr_u8(ct, ATTR_L4PROTO);
    // The view's records carry TCP and UDP only.
    if (t.protocol != IPPROTO_TCP && t.protocol != IPPROTO_UDP) return NFCT_CB_CONTINUE;
    // Addresses and ports arrive in network order, while the subnet test works in host order, so
    // they are converted first.
    t.origSrc = ntohl(nfct_get_attr_u32(ct, ATTR_ORIG_IPV4_SRC));
    t.origDst = ntohl(nfct_get_attr_u32(ct, ATTR_ORIG_IPV4_DST));
    t.replySrc = ntohl(nfct_get_attr_u32(ct, ATTR_REPL_IPV4_SRC));
    t.replyDst = ntohl(nfct_get_attr_u32(ct, ATTR_REPL_IPV4_DST));
    {
        t.origSport = ntohs(nfct_get_attr_u16(ct, ATTR_ORIG_PORT_SRC));
        t.origDport = ntohs(nfct_get_attr_u16(ct, ATTR_ORIG_PORT_DST));
        t.replySport = ntohs(nfct_get_attr_u16(ct, ATTR_REPL_PORT_SRC));
        t.replyDport = ntohs(nfct_get_attr_u16(ct, ATTR_REPL_PORT_DST));
    }
    if (auto connection = ToNatConnection(t, state->subnet, state->mask)) state->out->push_back(*connection);
    return NFCT_CB_CONTINUE;
}

}  // namespace

std::optional<NatConnection> ToNatConnection(const ConntrackTuple& t, uint32_t subnet, uint32_t mask) {
    // With a zero mask nothing counts as inside, so every tuple is dropped.
    auto inside = [&](uint32_t address) { return mask != 0 && (address & mask) == (subnet & mask); };
    NatConnection c;
    c.protocol = t.protocol;
    if (inside(t.origSrc) && !inside(t.origDst)) {
        // A client opened it: after translation the remote answers to the public side.
        c.privateAddress = t.origSrc;
        c.privatePort = t.origSport;
        c.remoteAddress = t.origDst;
        c.remotePort = t.origDport;
        c.publicAddress = t.replyDst;
        c.publicPort = t.replyDport;
        return c;
    }
    // Here the original destination is the public side, and the reply source shows the client the
    // connection was forwarded to; a connection between two clients matches neither case.
    if (!inside(t.origSrc) && inside(t.replySrc) && !inside(t.origDst)) {
        // Opened from outside to the public side and sent on to a client.
        c.inbound = true;
        c.privateAddress = t.replySrc;
        c.privatePort = t.replySport;
        c.publicAddress = t.origDst;
        c.publicPort = t.origDport;
        c.remoteAddress = t.origSrc;
        c.remotePort = t.origSport;
        return c;
    }
    return std::nullopt;
}

std::optional<std::vector<NatConnection>> ReadNatConnections(uint32_t subnet, uint32_t mask, std::string* error) {
    nfct_handle* handle = nfct_open(CONNTRACK, 0);
    if (!handle) {
        if (error) *error = std::string("conntrack: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<NatConnection> out;
    DumpState state{subnet, mask, &out};
    nfct_callback_register(handle, NFCT_T_ALL, OnEntry, &state);
    uint32_t family = AF_INET;
    const int rc = nfct_query(handle, NFCT_Q_DUMP, &family);
    // errno is saved before nfct_close, which may change it.
    const int saved = errno;
    nfct_close(handle);
    if (rc < 0) {
        if (error) *error = std::string("conntrack: ") + std::strerror(saved);
        return std::nullopt;
    }
    return out;
}

}  // namespace platform::host
