/*
 * Turns NatRules and port mappings into nft script text, and reads `nft list ruleset` output back.
 * TableScript builds the whole table, while AddMappingsScript and DeleteMappingsScript change only
 * elements of its `ports` map. All three return empty text to refuse. Usable, Element and Key keep
 * the element form they share the same in each of them.
 */
#include "platform/host/NftRules.h"

#include <sstream>

namespace platform::host {
namespace {

// A mapping is usable only with protocol 6 or 17 and a nonzero public port, internal port and
// address; one unusable mapping makes a builder refuse the whole script.
bool Usable(const PortMapping& m) {
    return (m.protocol == 6 || m.protocol == 17) && m.port != 0 && m.internalPort != 0 &&
           m.address != 0;
}

std::string Element(const PortMapping& m) {
    return std::string(m.protocol == 17 ? "udp" : "tcp") + " . " + std::to_string(m.port) + " : " +
           FormatAddress(m.address) + " . " + std::to_string(m.internalPort);
}

std::string Key(const PortMapping& m) {
    return std::string(m.protocol == 17 ? "udp" : "tcp") + " . " + std::to_string(m.port);
}

// Counts leading one bits up to the first zero: 0xFFFFFF00 gives 24, 0xFF00FF00 gives 8 and 0
// gives 0.
int PrefixLength(uint32_t mask) {
    int n = 0;
    while (n < 32 && (mask & (0x80000000u >> n))) ++n;
    return n;
}

// The index-th whitespace-separated word, or empty when the line has fewer: index 2 of "table inet
// filter {" is "filter".
std::string Words(std::string_view line, size_t index) {
    std::istringstream in{std::string(line)};
    std::string word;
    for (size_t i = 0; i <= index && in >> word; ++i) {
        if (i == index) return word;
    }
    return {};
}

}  // namespace

bool IsPlainLinkName(std::string_view name) {
    // Names are written into scripts inside double quotes, so only the characters below may
    // appear; "." and ".." are refused on their own.
    if (name.empty() || name.size() > 15 || name == "." || name == "..") return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || c == '.' || c == '@' || c == ':';
        if (!ok) return false;
    }
    return true;
}

std::string FormatAddress(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

std::string TableScript(const NatRules& r) {
    if (!IsPlainLinkName(r.publicLink) || !IsPlainLinkName(r.privateLink)) return {};
    for (const PortMapping& m : r.mappings)
        if (!Usable(m)) return {};
    const std::string table = std::string(kTableFamily) + " " + kTableName;
    const std::string up = "\"" + r.publicLink + "\"";
    const std::string down = "\"" + r.privateLink + "\"";
    const std::string subnet = FormatAddress(r.subnet & r.mask) + "/" + std::to_string(PrefixLength(r.mask));
    std::ostringstream s;
    // The add gives the delete a table to remove even on first load, so the same script creates or
    // replaces the table within one transaction.
    s << "add table " << table << "\n"
      << "delete table " << table << "\n"
      << "table " << table << " {\n"
      << "\tmap ports {\n"
      << "\t\ttype inet_proto . inet_service : ipv4_addr . inet_service\n";
    if (!r.mappings.empty()) {
        s << "\t\telements = { ";
        for (size_t i = 0; i < r.mappings.size(); ++i) s << (i ? ", " : "") << Element(r.mappings[i]);
        s << " }\n";
    }
    s << "\t}\n"
      << "\tchain prerouting {\n"
      << "\t\ttype nat hook prerouting priority dstnat; policy accept;\n";
    if (r.translate) {
        s << "\t\tiifname " << up << " meta l4proto { tcp, udp } dnat ip to meta l4proto . th dport map @ports\n";
        // Placed after the map rule: ports found in the map are translated there, and only the
        // other inbound connections fall through to the exposed host.
        if (r.exposedHost != 0)
            s << "\t\tiifname " << up << " meta l4proto { tcp, udp } dnat ip to " << FormatAddress(r.exposedHost)
              << "\n";
    }
    s << "\t}\n"
      << "\tchain postrouting {\n"
      << "\t\ttype nat hook postrouting priority srcnat; policy accept;\n";
    if (r.translate) s << "\t\toifname " << up << " ip saddr " << subnet << " masquerade\n";
    s << "\t}\n"
      << "\tchain forward {\n"
      << "\t\ttype filter hook forward priority filter; policy accept;\n"
      << "\t\tiifname " << down << " oifname " << up << " accept\n";
    // When translating, inbound traffic to the clients passes only as replies or as connections
    // that prerouting translated; everything else is dropped.
    if (r.translate) {
        s << "\t\tiifname " << up << " oifname " << down << " ct state established,related accept\n"
          << "\t\tiifname " << up << " oifname " << down << " ct status dnat accept\n"
          << "\t\tiifname " << up << " oifname " << down << " drop\n";
    } else {
        s << "\t\tiifname " << up << " oifname " << down << " accept\n";
    }
    s << "\t}\n"
      << "}\n";
    return s.str();
}

std::string DeleteTableScript() {
    return std::string("delete table ") + kTableFamily + " " + kTableName + "\n";
}

std::string AddMappingsScript(const std::vector<PortMapping>& mappings) {
    std::string list;
    for (const PortMapping& m : mappings) {
        if (!Usable(m)) return {};
        list += (list.empty() ? "" : ", ") + Element(m);
    }
    if (list.empty()) return {};
    return std::string("add element ") + kTableFamily + " " + kTableName + " ports { " + list + " }\n";
}

std::string DeleteMappingsScript(const std::vector<PortMapping>& mappings) {
    std::string list;
    // Deletion needs only the key, and mappings are not checked with Usable here.
    for (const PortMapping& m : mappings) list += (list.empty() ? "" : ", ") + Key(m);
    if (list.empty()) return {};
    return std::string("delete element ") + kTableFamily + " " + kTableName + " ports { " + list + " }\n";
}

// Tracks the current table and chain line by line. A chain counts once it shows "hook forward" and
// then "policy drop", on the same line or a later one, outside this program's table; each chain is
// listed once. For example, "table ip filter", "chain FORWARD" and a forward-hook line with policy
// drop give "ip filter FORWARD".
std::vector<std::string> ForeignForwardDrops(std::string_view ruleset) {
    std::vector<std::string> found;
    std::string table, chain;
    bool forward = false;
    std::istringstream in{std::string(ruleset)};
    for (std::string line; std::getline(in, line);) {
        const std::string first = Words(line, 0);
        if (first == "table") {
            table = Words(line, 1) + " " + Words(line, 2);
            chain.clear();
            forward = false;
        } else if (first == "chain") {
            chain = Words(line, 1);
            forward = false;
        } else if (line.find("hook forward") != std::string::npos) {
            forward = true;
        }
        if (forward && !chain.empty() && line.find("policy drop") != std::string::npos &&
            table != std::string(kTableFamily) + " " + kTableName) {
            found.push_back(table + " " + chain);
            forward = false;
        }
    }
    return found;
}

}  // namespace platform::host
