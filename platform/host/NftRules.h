#pragma once
// The program's whole nftables state as text: one table, `inet zelvanet`, that is loaded
// in one transaction and deleted whole. Port mappings and the exposed host's ports are
// elements of one map, so adding a mapping is one element and not a reload.
//
// Names and addresses are checked before they go into a script: a link name that is not
// a plain interface name makes the builder refuse (empty text), so nothing from the
// registry can add a statement of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

inline constexpr const char* kTableFamily = "inet";
inline constexpr const char* kTableName = "zelvanet";

// Addresses in host order: 10.0.0.1 is 0x0A000001.
struct PortMapping {
    uint8_t protocol = 6;  // 6 TCP, 17 UDP
    uint16_t port = 0;     // on the public side
    uint32_t address = 0;  // the client's
    uint16_t internalPort = 0;
    bool operator==(const PortMapping&) const = default;
    bool operator<(const PortMapping& o) const {
        return protocol != o.protocol ? protocol < o.protocol : port < o.port;
    }
};

struct NatRules {
    std::string publicLink;   // Linux name of the source (uplink)
    std::string privateLink;  // Linux name of the target (clients)
    uint32_t subnet = 0;      // the clients' subnet and its mask
    uint32_t mask = 0;
    bool translate = true;    // false: plain routing, no masquerade
    std::vector<PortMapping> mappings;
    uint32_t exposedHost = 0;  // 0: none; else every other inbound connection goes there
};

// A Linux interface name: 1 to 15 bytes of letters, digits and "-_.@:" only.
bool IsPlainLinkName(std::string_view name);
std::string FormatAddress(uint32_t address);

// "add table …; delete table …; table … { … }": creates or replaces the table in one
// transaction. Empty when a link name is not plain or a mapping is not usable.
std::string TableScript(const NatRules& rules);
std::string DeleteTableScript();
// One command adding (or deleting) these mappings' elements; empty for none.
std::string AddMappingsScript(const std::vector<PortMapping>& mappings);
std::string DeleteMappingsScript(const std::vector<PortMapping>& mappings);

// Chains of other tables on the forward hook whose policy drops ("ip filter FORWARD"),
// read from `nft list ruleset` text. Packets this program forwards also pass them.
std::vector<std::string> ForeignForwardDrops(std::string_view ruleset);

}  // namespace platform::host
