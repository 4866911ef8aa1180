#pragma once
// The DHCP server's configuration from the connection-sharing values, and its lease file.
//
// The server (dnsmasq, a child process) is bound to the target link only, answers at once
// (no ping before an offer), is authoritative on the subnet, and serves no DNS of its own
// unless the settings ask for the DNS proxy: with DNS port 0 a port 53 that is taken
// elsewhere on the host does not matter.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

struct DhcpServerSettings {
    std::string link;            // Linux name of the target
    uint32_t routerAddress = 0;  // the target's own address (host order)
    uint32_t mask = 0;
    uint32_t firstHost = 32;     // host numbers of the range, as the registry keeps them
    uint32_t lastHost = 254;
    uint32_t leaseMinutes = 1440;
    bool dnsProxy = false;                // clients ask the router, which answers on port 53
    std::vector<uint32_t> upstreamDns;    // handed to clients when there is no proxy
    std::string domain;
    std::string leaseFile;
    std::string pidFile;
};

// The configuration file's text; empty when the settings cannot make a server (a link
// name that is not plain, no address, or a range with no address in the subnet).
std::string DhcpServerConfigText(const DhcpServerSettings& settings, std::string* why);

struct DhcpLease {
    uint64_t expires = 0;  // seconds since 1970; 0 = infinite
    std::array<uint8_t, 6> mac{};
    uint32_t address = 0;
    std::string hostName;  // empty when the client gave none
};

// Reads the server's lease file ("EXPIRY MAC ADDRESS NAME CLIENT-ID" per line). A line
// that is not a lease makes the whole file unreadable: nullopt with the line in `why`.
std::optional<std::vector<DhcpLease>> ParseLeaseFile(std::string_view text, std::string* why);
std::string LeaseFileText(const std::vector<DhcpLease>& leases);

std::optional<uint32_t> ParseAddress(std::string_view text);

}  // namespace platform::host
