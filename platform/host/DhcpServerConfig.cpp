/*
 * Writes the DHCP server's configuration text from connection-sharing settings, and reads and
 * writes its lease file. DhcpServerConfigText checks the settings, clamps the host range into the
 * subnet and emits one option per line. ParseLeaseFile checks each line with Number, ParseMac,
 * ParseAddress and PlainHostName and rejects the whole file at the first bad line. LeaseFileText
 * writes the same line format back.
 */
#include "platform/host/DhcpServerConfig.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/host/NftRules.h"

namespace platform::host {
namespace {

// Accepts only a whole unsigned decimal: empty text, a sign, trailing characters or a value beyond
// 64 bits give nullopt.
std::optional<uint64_t> Number(std::string_view text) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Expects exactly six two-digit hex bytes separated by colons, such as 00:1a:2b:3c:4d:5e; hex
// digits may be upper or lower case.
bool ParseMac(std::string_view text, std::array<uint8_t, 6>* mac) {
    if (text.size() != 17) return false;
    for (size_t i = 0; i < 6; ++i) {
        if (i > 0 && text[i * 3 - 1] != ':') return false;
        unsigned value = 0;
        auto [end, ec] = std::from_chars(text.data() + i * 3, text.data() + i * 3 + 2, value, 16);
        if (ec != std::errc() || end != text.data() + i * 3 + 2) return false;
        (*mac)[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// Host names go into the registry and the views: printable, no spaces.
bool PlainHostName(std::string_view name) {
    if (name.size() > 63) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 127; });
}

}  // namespace

std::optional<uint32_t> ParseAddress(std::string_view text) {
    uint32_t address = 0;
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = part < 3 ? text.find('.', start) : text.size();
        if (dot == std::string_view::npos || dot == start || dot - start > 3) return std::nullopt;
        auto value = Number(text.substr(start, dot - start));
        if (!value || *value > 255) return std::nullopt;
        address = address << 8 | static_cast<uint32_t>(*value);
        start = dot + 1;
    }
    return address;
}

std::string DhcpServerConfigText(const DhcpServerSettings& s, std::string* why) {
    auto refuse = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::string();
    };
    if (!IsPlainLinkName(s.link)) return refuse("the target's name \"" + s.link + "\" is no interface name");
    if (s.routerAddress == 0 || s.mask == 0) return refuse("the target " + s.link + " has no address");
    const uint32_t subnet = s.routerAddress & s.mask;
    const uint32_t hostMask = ~s.mask;
    const uint32_t first = std::max<uint32_t>(s.firstHost, 1);
    const uint32_t last = std::min<uint32_t>(s.lastHost, hostMask - 1);
    if (first > last || first > hostMask - 1)
        return refuse("the address range " + std::to_string(s.firstHost) + "-" + std::to_string(s.lastHost) +
                      " has no address in " + FormatAddress(subnet) + "/" + FormatAddress(s.mask));
    // An empty path, or a newline that would start an extra configuration line, refuses the whole
    // configuration.
    for (const std::string* path : {&s.leaseFile, &s.pidFile})
        if (path->empty() || path->find('\n') != std::string::npos) return refuse("no run folder");
    std::ostringstream c;
    // port=0 turns off the server's own DNS; a lease time below 2 minutes is raised to 2.
    c << "# Written by zelvanet for one session; replaced at the next.\n"
      << "interface=" << s.link << "\n"
      << "bind-interfaces\n"
      << "except-interface=lo\n"
      << "no-hosts\n"
      << "no-resolv\n"
      << "port=" << (s.dnsProxy ? 53 : 0) << "\n"
      << "dhcp-authoritative\n"
      << "no-ping\n"
      << "dhcp-range=" << FormatAddress(subnet | first) << "," << FormatAddress(subnet | last) << ","
      << FormatAddress(s.mask) << "," << std::max<uint32_t>(s.leaseMinutes, 2) << "m\n"
      << "dhcp-option=option:router," << FormatAddress(s.routerAddress) << "\n";
    // With the proxy, clients use the router for DNS and the upstream servers become forwarders.
    // Without it, clients get the upstream list directly, or no DNS option when the list is empty.
    if (s.dnsProxy) {
        c << "dhcp-option=option:dns-server," << FormatAddress(s.routerAddress) << "\n";
        for (uint32_t server : s.upstreamDns) c << "server=" << FormatAddress(server) << "\n";
    } else if (!s.upstreamDns.empty()) {
        c << "dhcp-option=option:dns-server";
        for (uint32_t server : s.upstreamDns) c << "," << FormatAddress(server);
        c << "\n";
    }
    const bool plainDomain = !s.domain.empty() && std::all_of(s.domain.begin(), s.domain.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
               ch == '-';
    });
    // A domain with other characters is left out rather than refused.
    if (plainDomain) c << "domain=" << s.domain << "\n";
    c << "dhcp-leasefile=" << s.leaseFile << "\n"
      << "pid-file=" << s.pidFile << "\n";
    return c.str();
}

std::optional<std::vector<DhcpLease>> ParseLeaseFile(std::string_view text, std::string* why) {
    std::vector<DhcpLease> leases;
    std::istringstream in{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Blank lines are skipped but still counted, so the number in `why` matches the line in
        // the file.
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string expiry, mac, address, name;
        words >> expiry >> mac >> address >> name;
        // dnsmasq writes a "duid" line for DHCPv6; it is no lease of ours.
        if (expiry == "duid") continue;
        DhcpLease lease;
        auto expires = Number(expiry);
        auto ip = ParseAddress(address);
        if (!expires || !ParseMac(mac, &lease.mac) || !ip || name.empty() || !PlainHostName(name)) {
            if (why) *why = "line " + std::to_string(number) + " is not a lease";
            return std::nullopt;
        }
        lease.expires = *expires;
        lease.address = *ip;
        // "*" stands for no host name, as LeaseFileText writes it; the fifth field, the client id,
        // is never read.
        lease.hostName = name == "*" ? std::string() : name;
        leases.push_back(lease);
    }
    return leases;
}

std::string LeaseFileText(const std::vector<DhcpLease>& leases) {
    std::string text;
    char mac[18];
    for (const DhcpLease& l : leases) {
        std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", l.mac[0], l.mac[1], l.mac[2], l.mac[3],
                      l.mac[4], l.mac[5]);
        text += std::to_string(l.expires) + " " + mac + " " + FormatAddress(l.address) + " " +
                (l.hostName.empty() ? "*" : l.hostName) + " *\n";
    }
    return text;
}

}  // namespace platform::host
