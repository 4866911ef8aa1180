/*
 * Reads links and IPv4 addresses and adds or deletes addresses over rtnetlink with libmnl, and
 * reads sysfs facts for classifying links. Every request goes through Talk. Talk opens its own
 * socket, sends one message and runs the replies through a callback until libmnl reports the end.
 * Dumps collect LinkState or AddressState values into vectors. Address changes ask for an
 * acknowledgement, which ends the exchange. PrefixMask and MaskPrefix convert between prefix
 * lengths and host-order masks.
 */
#include "platform/host/Netlink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <libmnl/libmnl.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <memory>
#include <time.h>
#include <unistd.h>

namespace platform::host {
namespace {

namespace fs = std::filesystem;

// The deleter closes the socket on every return path of the functions that open one.
struct SocketCloser {
    void operator()(mnl_socket* s) const { mnl_socket_close(s); }
};
using Socket = std::unique_ptr<mnl_socket, SocketCloser>;

Socket OpenSocket(std::string* error) {
    Socket socket(mnl_socket_open(NETLINK_ROUTE));
    // MNL_SOCKET_AUTOPID lets the kernel choose the port id that replies are checked against.
    if (!socket || mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0) {
        if (error) *error = std::string("rtnetlink: ") + std::strerror(errno);
        return nullptr;
    }
    return socket;
}

// Sends one request and feeds every answer to `callback` until the kernel is done.
bool Talk(nlmsghdr* request, mnl_cb_t callback, void* data, std::string* error) {
    Socket socket = OpenSocket(error);
    if (!socket) return false;
    const unsigned portId = mnl_socket_get_portid(socket.get());
    if (mnl_socket_sendto(socket.get(), request, request->nlmsg_len) < 0) {
        if (error) *error = std::string("rtnetlink: ") + std::strerror(errno);
        return false;
    }
    // A buffer four times libmnl's suggested size lets one receive hold a larger batch of dump
    // messages.
    std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE * 4);
    for (;;) {
        const ssize_t n = mnl_socket_recvfrom(socket.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (error) *error = std::string("rtnetlink: ") + std::strerror(errno);
            return false;
        }
        // mnl_cb_run rejects replies whose sequence or port id differ. It returns MNL_CB_STOP on
        // the end of a dump or on a success acknowledgement, which is how a null callback still
        // finishes.
        const int result = mnl_cb_run(buffer.data(), static_cast<size_t>(n), request->nlmsg_seq, portId,
                                      callback, data);
        if (result == MNL_CB_STOP) return true;
        // libmnl sets errno from the kernel's error reply, for example EEXIST when NLM_F_EXCL
        // meets an address that already exists.
        if (result < 0) {
            if (error) *error = std::strerror(errno);
            return false;
        }
    }
}

int LinkAttribute(const nlattr* attr, void* data) {
    auto** table = static_cast<const nlattr**>(data);
    const int type = mnl_attr_get_type(attr);
    // Attribute types above IFLA_MAX are skipped, so the table index stays inside its IFLA_MAX + 1
    // slots.
    if (mnl_attr_type_valid(attr, IFLA_MAX) < 0) return MNL_CB_OK;
    table[type] = attr;
    return MNL_CB_OK;
}

int LinkMessage(const nlmsghdr* message, void* data) {
    auto* links = static_cast<std::vector<LinkState>*>(data);
    const auto* info = static_cast<const ifinfomsg*>(mnl_nlmsg_get_payload(message));
    const nlattr* table[IFLA_MAX + 1] = {};
    mnl_attr_parse(message, sizeof(*info), LinkAttribute, table);
    LinkState link;
    link.index = info->ifi_index;
    link.flags = info->ifi_flags;
    // Carrier comes from IFF_LOWER_UP in the link flags.
    link.carrier = (info->ifi_flags & IFF_LOWER_UP) != 0;
    link.loopback = info->ifi_type == ARPHRD_LOOPBACK;
    if (table[IFLA_IFNAME]) link.name = mnl_attr_get_str(table[IFLA_IFNAME]);
    if (table[IFLA_MTU]) link.mtu = mnl_attr_get_u32(table[IFLA_MTU]);
    if (table[IFLA_ADDRESS]) {
        // The copy is clamped to the size of the mac array, and macLength records how many bytes
        // are valid.
        const size_t length = std::min<size_t>(mnl_attr_get_payload_len(table[IFLA_ADDRESS]), link.mac.size());
        std::memcpy(link.mac.data(), mnl_attr_get_payload(table[IFLA_ADDRESS]), length);
        link.macLength = static_cast<int>(length);
    }
    // Counters are filled only when the attribute holds a whole rtnl_link_stats64; otherwise they
    // keep their defaults.
    if (table[IFLA_STATS64] && mnl_attr_get_payload_len(table[IFLA_STATS64]) >= sizeof(rtnl_link_stats64)) {
        rtnl_link_stats64 stats;
        std::memcpy(&stats, mnl_attr_get_payload(table[IFLA_STATS64]), sizeof stats);
        link.counters = {stats.rx_bytes,  stats.tx_bytes,   stats.rx_packets, stats.tx_packets, stats.rx_errors,
                         stats.tx_errors, stats.rx_dropped, stats.tx_dropped, stats.multicast};
    }
    links->push_back(std::move(link));
    return MNL_CB_OK;
}

int AddressAttribute(const nlattr* attr, void* data) {
    auto** table = static_cast<const nlattr**>(data);
    if (mnl_attr_type_valid(attr, IFA_MAX) < 0) return MNL_CB_OK;
    table[mnl_attr_get_type(attr)] = attr;
    return MNL_CB_OK;
}

int AddressMessage(const nlmsghdr* message, void* data) {
    auto* addresses = static_cast<std::vector<AddressState>*>(data);
    const auto* info = static_cast<const ifaddrmsg*>(mnl_nlmsg_get_payload(message));
    // Only IPv4 addresses are kept, even though the dump already asks for AF_INET.
    if (info->ifa_family != AF_INET) return MNL_CB_OK;
    const nlattr* table[IFA_MAX + 1] = {};
    mnl_attr_parse(message, sizeof(*info), AddressAttribute, table);
    // IFA_LOCAL is preferred because on point-to-point links IFA_ADDRESS holds the peer address.
    const nlattr* local = table[IFA_LOCAL] ? table[IFA_LOCAL] : table[IFA_ADDRESS];
    if (!local || mnl_attr_get_payload_len(local) < 4) return MNL_CB_OK;
    uint32_t network = 0;
    std::memcpy(&network, mnl_attr_get_payload(local), 4);
    // The address is stored in host byte order.
    addresses->push_back({static_cast<int>(info->ifa_index), ntohl(network), info->ifa_prefixlen});
    return MNL_CB_OK;
}

// Replies must echo this sequence number. Mixing the time with the pid varies it between calls and
// processes.
uint32_t Sequence() { return static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(getpid() << 16); }

bool ChangeAddress(uint16_t type, uint16_t flags, int index, uint32_t address, int prefix, std::string* error) {
    std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr* request = mnl_nlmsg_put_header(buffer.data());
    request->nlmsg_type = type;
    request->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | flags;
    request->nlmsg_seq = Sequence();
    auto* info = static_cast<ifaddrmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(ifaddrmsg)));
    info->ifa_family = AF_INET;
    info->ifa_prefixlen = static_cast<unsigned char>(prefix);
    info->ifa_index = static_cast<unsigned>(index);
    info->ifa_scope = RT_SCOPE_UNIVERSE;
    const uint32_t network = htonl(address);
    mnl_attr_put_u32(request, IFA_LOCAL, network);
    mnl_attr_put_u32(request, IFA_ADDRESS, network);
    if (prefix < 31) mnl_attr_put_u32(request, IFA_BROADCAST, htonl(address | ~PrefixMask(prefix)));
    return Talk(request, nullptr, nullptr, error);
}

bool Dump(uint16_t type, size_t header, mnl_cb_t callback, void* data, std::string* error) {
    std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr* request = mnl_nlmsg_put_header(buffer.data());
    request->nlmsg_type = type;
    request->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request->nlmsg_seq = Sequence();
    // rtgenmsg's family byte is the first byte of both ifinfomsg and ifaddrmsg. Writing it sets
    // the family in the larger, zeroed header whose size is `header`.
    auto* family = static_cast<rtgenmsg*>(mnl_nlmsg_put_extra_header(request, header));
    // Address dumps ask for IPv4 only; link dumps ask for every family.
    family->rtgen_family = type == RTM_GETADDR ? AF_INET : AF_UNSPEC;
    return Talk(request, callback, data, error);
}

}  // namespace

// The clamps avoid a shift by 32, which is undefined behaviour. For example, 24 gives ~(0xFF) =
// 0xFFFFFF00.
uint32_t PrefixMask(int prefix) {
    if (prefix <= 0) return 0;
    if (prefix >= 32) return 0xFFFFFFFFu;
    return ~((1u << (32 - prefix)) - 1);
}

// Counts leading one bits and stops at the first zero, so 0xFFFFFF00 gives 24 and 0xFF00FF00 gives
// 8.
int MaskPrefix(uint32_t mask) {
    int n = 0;
    while (n < 32 && (mask & (0x80000000u >> n))) ++n;
    return n;
}

std::optional<std::vector<LinkState>> ReadLinks(std::string* error) {
    std::vector<LinkState> links;
    if (!Dump(RTM_GETLINK, sizeof(ifinfomsg), LinkMessage, &links, error)) return std::nullopt;
    return links;
}

std::optional<std::vector<AddressState>> ReadAddresses(std::string* error) {
    std::vector<AddressState> addresses;
    if (!Dump(RTM_GETADDR, sizeof(ifaddrmsg), AddressMessage, &addresses, error)) return std::nullopt;
    return addresses;
}

bool AddAddress(int index, uint32_t address, int prefix, std::string* error) {
    // NLM_F_EXCL makes adding an address that already exists fail instead of succeeding silently.
    return ChangeAddress(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, index, address, prefix, error);
}

bool DeleteAddress(int index, uint32_t address, int prefix, std::string* error) {
    return ChangeAddress(RTM_DELADDR, 0, index, address, prefix, error);
}

// Each sysfs lookup that fails counts as absent. A link is on USB when the resolved device path
// contains "/usb". The driver name is the last part of the driver symlink's target.
LinkFacts ReadLinkFacts(const LinkState& link) {
    LinkFacts facts;
    facts.name = link.name;
    facts.loopback = link.loopback;
    std::error_code ec;
    const fs::path base = fs::path("/sys/class/net") / link.name;
    facts.wireless = fs::exists(base / "wireless", ec) || fs::exists(base / "phy80211", ec);
    const fs::path device = base / "device";
    if (fs::exists(device, ec)) {
        facts.hasDevice = true;
        const std::string real = fs::canonical(device, ec).string();
        facts.usbParent = !ec && real.find("/usb") != std::string::npos;
        const fs::path driver = fs::read_symlink(device / "driver", ec);
        if (!ec) facts.driver = driver.filename().string();
    }
    return facts;
}

}  // namespace platform::host
