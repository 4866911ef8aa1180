/*
 * Simulates connection sharing on the phone: DHCP leases for simulated clients, NAT mappings, and
 * the traffic and statistics these produce. Each step is driven by Advance with the current phone
 * time and the elapsed milliseconds. Configuration is read from the ConnectionSharing and IPNAT
 * registry keys only when NAT is switched on, so later registry edits take effect at the next
 * switch-on. Leases are mirrored as registry keys under Addresses, and deleting such a key from
 * outside drops the lease at the next step. The public accessors take the network's lock, while
 * Advance and its helpers take none and use the network's Locked accessors.
 */
#include "platform/sim/net/SharingService.h"

#include <algorithm>

#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/WifiNetworks.h"

namespace platform::sim::net {
namespace {

constexpr const char* kSharingKey = "Comm\\ConnectionSharing";
constexpr const char* kAddressesKey = "Comm\\ConnectionSharing\\Addresses";
constexpr const char* kLastDhcpKey = "Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress";
constexpr const char* kIpNatKey = "Comm\\IPNAT";
// 2026-01-01 00:00 UTC in 100 ns units since 1601-01-01.
constexpr uint64_t kPhoneEpochFileTime = 134116992000000000ull;
// Bounds that keep a long virtual run small.
constexpr size_t kMaxFlowsPerClient = 12;
constexpr size_t kMaxMappings = 4096;

// Builds the registry key for one lease, named under Addresses by FormatIPv4 of the address.
std::string AddressKey(uint32_t address) {
    return std::string(kAddressesKey) + "\\" + FormatIPv4(address);
}

// Compares ASCII letters without regard to case; strings of different lengths never match.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

SharingService::SharingService(PhoneNetwork& network) : network_(network) {}

// Converts phone milliseconds to 100 ns units after the phone epoch. For example, 1500 ms adds
// 15,000,000 to the epoch value.
uint64_t SharingService::FileTimeOf(uint64_t phoneMs) {
    return kPhoneEpochFileTime + phoneMs * 10000;
}

void SharingService::SetNatEnabled(bool on) {
    std::lock_guard lock(network_.Lock());
    // The world-changed notice is sent only after the new state has been applied.
    ApplyNatState(on);
    network_.WorldChanged();
}

void SharingService::ApplyNatState(bool on) {
    std::lock_guard lock(network_.Lock());
    network_.Advance();
    // Only a switch from off to on rereads the configuration and restarts the schedules. The
    // phone's own flows may start at once and inbound traffic after 3 s, and per-client schedules
    // and carries are cleared.
    if (on && !nat_) {
        ReadConfig();
        uint64_t now = network_.PhoneTime();
        nextPhoneFlow_ = now;
        nextInbound_ = now + 3000;
        runs_.clear();
    }
    // Switching off drops every mapping but keeps the leases.
    if (!on) mappings_.clear();
    nat_ = on;
}

void SharingService::ReadConfig() {
    RegistryAccess reg(network_.RegistryService());
    SharingConfig c;
    c.publicName = reg.ReadString(kSharingKey, "PublicInterface").value_or("");
    c.privateName = reg.ReadString(kSharingKey, "PrivateInterface").value_or("");
    // When a value is missing, address translation defaults to on and the DHCP allocator defaults
    // to off; the remaining fields keep their SharingConfig defaults.
    c.translate = reg.ReadDword(kSharingKey, "EnableAddressTranslation").value_or(1) != 0;
    c.dhcp = reg.ReadDword(kSharingKey, "EnableDhcpAllocator").value_or(0) != 0;
    c.rangeStart = reg.ReadDword(kSharingKey, "DhcpAllocationStartRange").value_or(c.rangeStart);
    c.rangeEnd = reg.ReadDword(kSharingKey, "DhcpAllocationEndRange").value_or(c.rangeEnd);
    c.leaseMinutes = reg.ReadDword(kSharingKey, "DHCPLeaseTime").value_or(c.leaseMinutes);
    // A lease time of zero is raised to one minute so that a lease never expires at the moment it
    // is granted.
    if (c.leaseMinutes == 0) c.leaseMinutes = 1;
    // Host numbers outside 1..254 cannot be leased; an inverted range leases nothing.
    c.rangeStart = std::clamp<DWORD>(c.rangeStart, 1, 254);
    c.rangeEnd = std::clamp<DWORD>(c.rangeEnd, 1, 254);
    if (auto host = reg.ReadString(kSharingKey, "InternalExposedHost"))
        c.exposedHost = ParseIPv4(*host).value_or(0);
    c.exposeLastDhcp = reg.ReadDword(kLastDhcpKey, "IsEnabled").value_or(0) == 1;
    std::string servers = std::string(kSharingKey) + "\\Servers";
    for (const auto& name : reg.SubKeys(servers)) {
        std::string key = servers + "\\" + name;
        // Only servers whose IsEnabled is exactly 1 are used. A Protocol of "UDP" in any case
        // gives 17, and every other value, including a missing one, gives 6.
        if (reg.ReadDword(key, "IsEnabled").value_or(0) != 1) continue;
        PortForward forward;
        forward.name = name;
        std::string protocol = reg.ReadString(key, "Protocol").value_or("TCP");
        forward.protocol = EqualNoCase(protocol, "UDP") ? 17 : 6;
        auto port = reg.ReadDword(key, "Port");
        auto internalPort = reg.ReadDword(key, "InternalPort");
        auto internal = ParseIPv4(reg.ReadString(key, "InternalName").value_or(""));
        // An entry the service cannot use is skipped, as the OS does.
        if (!port || !internalPort || !internal || *port == 0 || *port > 65535 ||
            *internalPort == 0 || *internalPort > 65535)
            continue;
        forward.port = static_cast<uint16_t>(*port);
        forward.internalPort = static_cast<uint16_t>(*internalPort);
        forward.internalAddress = *internal;
        c.servers.push_back(forward);
    }
    c.tcpTimeout = reg.ReadDword(kIpNatKey, "TcpTimeoutSeconds").value_or(c.tcpTimeout);
    c.udpTimeout = reg.ReadDword(kIpNatKey, "UdpTimeoutSeconds").value_or(c.udpTimeout);
    c.portsStart = reg.ReadDword(kIpNatKey, "ReservedPortsStart").value_or(c.portsStart);
    c.portsEnd = reg.ReadDword(kIpNatKey, "ReservedPortsEnd").value_or(c.portsEnd);
    // An unusable reserved range falls back to 1025..3000. This ensures portsEnd >= portsStart,
    // which the modulo in RunPhoneTraffic depends on.
    if (c.portsStart == 0 || c.portsStart > 65535 || c.portsEnd < c.portsStart ||
        c.portsEnd > 65535) {
        c.portsStart = 1025;
        c.portsEnd = 3000;
    }
    config_ = c;
    // Port handout restarts at the start of the range each time the configuration is read.
    nextPort_ = static_cast<uint16_t>(c.portsStart);
}

std::optional<AdapterState> SharingService::Resolve(const std::string& name) {
    // An empty name from a missing registry value resolves to no adapter, so the feature that
    // needs that adapter stays idle.
    if (name.empty()) return std::nullopt;
    bool numeric = std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    for (const auto& adapter : network_.Adapters()) {
        if (!adapter.up) continue;
        std::string bare = adapter.spec.busName;
        // Strips leading brace-prefixed components of the bus name, so "{x}\\WLAN1" also matches
        // "WLAN1".
        while (!bare.empty() && bare[0] == '{' && bare.find('\\') != std::string::npos)
            bare = bare.substr(bare.find('\\') + 1);
        // Only adapters that are up are considered, and the first match wins. A purely numeric
        // name of up to nine digits is also compared with the interface index written in decimal.
        if (EqualNoCase(adapter.spec.name, name) || EqualNoCase(adapter.spec.busName, name) ||
            EqualNoCase(bare, name) ||
            (numeric && name.size() < 10 && std::to_string(adapter.ifIndex) == name))
            return adapter;
    }
    return std::nullopt;
}

std::optional<NatStatistics> SharingService::Statistics(DWORD ifIndex) {
    std::lock_guard lock(network_.Lock());
    network_.Advance();
    // Statistics exist only for the public adapter while NAT and translation are both on. The
    // mapping counts are computed live, and the other figures accumulate in stats_.
    if (!nat_ || !config_.translate) return std::nullopt;
    auto pub = Resolve(config_.publicName);
    if (!pub || pub->ifIndex != ifIndex) return std::nullopt;
    NatStatistics out = stats_;
    out.totalMappings = static_cast<uint32_t>(mappings_.size());
    out.inboundMappings = static_cast<uint32_t>(
        std::count_if(mappings_.begin(), mappings_.end(), [](const NatMapping& m) { return m.inbound; }));
    return out;
}

bool SharingService::NatEnabled() const {
    std::lock_guard lock(network_.Lock());
    return nat_;
}

SharingConfig SharingService::Config() const {
    std::lock_guard lock(network_.Lock());
    return config_;
}

std::vector<NatMapping> SharingService::MappingsSnapshot() const {
    std::lock_guard lock(network_.Lock());
    return mappings_;
}

void SharingService::AddMappingForTesting(const NatMapping& mapping) {
    std::lock_guard lock(network_.Lock());
    mappings_.push_back(mapping);
}

std::vector<Lease> SharingService::Leases() const {
    std::lock_guard lock(network_.Lock());
    std::vector<Lease> out;
    for (const auto& [address, lease] : leases_) out.push_back(lease);
    return out;
}

// Forgets the client's mappings, schedule and traffic record but leaves its lease in place, unlike
// ShutOut.
void SharingService::OnClientLeft(const std::string& client) {
    std::erase_if(mappings_, [&](const NatMapping& m) { return m.client == client; });
    runs_.erase(client);
    traffic_.Forget(client);
}

// Removes everything a blocked client holds: its mappings, each of its leases together with the
// lease's registry key, and its address.
void SharingService::ShutOut(ClientState& client) {
    std::erase_if(mappings_, [&](const NatMapping& m) { return m.client == client.name; });
    for (auto it = leases_.begin(); it != leases_.end();) {
        if (it->second.client != client.name) {
            ++it;
            continue;
        }
        RegistryAccess(network_.RegistryService()).DeleteKey(AddressKey(it->first));
        it = leases_.erase(it);
    }
    client.address = 0;
}

void SharingService::CheckLeases(uint64_t now) {
    RegistryAccess reg(network_.RegistryService());
    auto& clients = network_.ClientsLocked();
    for (auto it = leases_.begin(); it != leases_.end();) {
        // A lease whose key was deleted from outside is dropped without touching the client, which
        // keeps using its address until it renews. An expired lease has its key removed, and the
        // client's address is cleared if the client still holds that address.
        bool deleted = !reg.KeyExists(AddressKey(it->first));
        bool expired = it->second.expires <= now;
        if (!deleted && !expired) {
            ++it;
            continue;
        }
        if (expired && !deleted) reg.DeleteKey(AddressKey(it->first));
        if (expired) {
            for (auto& client : clients)
                if (client.name == it->second.client && client.address == it->first) client.address = 0;
        }
        it = leases_.erase(it);
    }
}

void SharingService::Allocate(ClientState& client, const AdapterState& priv, uint64_t now) {
    uint32_t subnet = priv.ip.address & priv.ip.mask;
    auto inSubnet = [&](uint32_t host) { return (host & ~priv.ip.mask) == host; };
    uint32_t chosen = 0;
    // Renewal keeps the address when it is still free or still the client's.
    if (client.address != 0 && (client.address & priv.ip.mask) == subnet) {
        auto it = leases_.find(client.address);
        DWORD host = client.address & ~priv.ip.mask;
        if ((it == leases_.end() || it->second.client == client.name) && host >= config_.rangeStart &&
            host <= config_.rangeEnd && client.address != priv.ip.address)
            chosen = client.address;
    }
    // Scans the range from its lowest host upward and skips the phone's own address and any
    // address already leased. The first host that no longer fits the subnet ends the scan.
    for (DWORD host = config_.rangeStart; chosen == 0 && host <= config_.rangeEnd; ++host) {
        if (!inSubnet(host)) break;
        uint32_t candidate = subnet | host;
        if (candidate == priv.ip.address || leases_.count(candidate)) continue;
        chosen = candidate;
    }
    if (chosen == 0) return;  // range exhausted: the client stays without an address
    Lease lease;
    lease.client = client.name;
    lease.address = chosen;
    lease.mac = client.mac;
    // The lease runs for leaseMinutes, and renewal is scheduled at half that time. For example, 60
    // minutes gives expiry after 3,600,000 ms and renewal after 1,800,000 ms.
    lease.expires = now + uint64_t(config_.leaseMinutes) * 60000;
    leases_[chosen] = lease;
    client.address = chosen;
    runs_[client.name].renewAt = now + uint64_t(config_.leaseMinutes) * 30000;

    RegistryAccess reg(network_.RegistryService());
    std::string key = AddressKey(chosen);
    uint64_t fileTime = FileTimeOf(lease.expires);
    uint8_t expires[8];
    // Stores the expiry as the eight little-endian bytes of its FILETIME value.
    for (int i = 0; i < 8; ++i) expires[i] = static_cast<uint8_t>(fileTime >> (8 * i));
    reg.WriteBinary(key, "Expires", expires, sizeof expires);
    reg.WriteString(key, "DeviceName", client.name);
    reg.WriteBinary(key, "HardwareAddress", client.mac.data(), client.mac.size());
    lastLeased_ = chosen;
    if (config_.exposeLastDhcp) reg.WriteString(kLastDhcpKey, "InternalName", FormatIPv4(chosen));
}

uint16_t SharingService::NextPublicPort() {
    // Hands out ports round-robin across the reserved range. With 1025..3000, the port after 3000
    // is 1025.
    uint16_t port = nextPort_;
    nextPort_ = nextPort_ >= config_.portsEnd ? static_cast<uint16_t>(config_.portsStart)
                                              : static_cast<uint16_t>(nextPort_ + 1);
    return port;
}

uint32_t SharingService::RandomRemote() {
    // Public addresses only (no private, loopback or multicast blocks).
    static const uint32_t kBlocks[] = {0x5DB8D800, 0x8EFA0000, 0x68100000, 0x97650000, 0xD83AC000};
    // Picks one of five base values by r modulo the table size and places 16 bits taken from r
    // above bit 8 into the low half.
    uint32_t r = network_.NextRandom();
    return kBlocks[r % std::size(kBlocks)] | ((r >> 8) & 0xFFFF);
}

void SharingService::RunClientTraffic(ClientState& client, const AdapterState& pub,
                                      const AdapterState& priv, uint64_t now, uint64_t elapsed) {
    ClientRun& run = runs_[client.name];
    // Rate times elapsed milliseconds gives thousandths of a byte, and the remainder carries over
    // to the next step. For example, rate 1500 over 333 ms gives 499,500, which is 499 bytes with
    // a carry of 500.
    uint64_t milli = uint64_t(client.rate) * elapsed + run.carry;
    uint64_t bytes = milli / 1000;
    run.carry = milli % 1000;
    if (!network_.Forwarding()) {
        // Nothing routes the client's packets: the phone drops them.
        if (bytes == 0) return;
        // A tenth of the traffic, and at least one byte, counts as sent by the client and
        // discarded. Packets are counted as 576-byte units rounded up.
        uint64_t up = std::max<uint64_t>(bytes / 10, 1);
        network_.AddTraffic(priv.spec.name, up, 0);
        if (auto* a = network_.FindAdapterLocked(priv.spec.name)) a->counters.inDiscards += (up + 575) / 576;
        stats_.rejectedOut += (up + 575) / 576;
        return;
    }
    size_t open = std::count_if(mappings_.begin(), mappings_.end(),
                                [&](const NatMapping& m) { return m.client == client.name; });
    if (config_.translate && now >= run.nextFlow && open < kMaxFlowsPerClient &&
        mappings_.size() < kMaxMappings) {
        uint32_t r = network_.NextRandom();
        NatMapping m;
        m.client = client.name;
        // About 70% of flows are TCP, using private ports 49152..65151. TCP flows reach port 80
        // for a third of draws and 443 otherwise, and UDP flows reach port 53. Only TCP flows get
        // a fixed end between 2 and 32 s from now.
        m.protocol = (r % 10) < 7 ? 6 : 17;
        m.privateAddress = client.address;
        m.privatePort = static_cast<uint16_t>(49152 + (r >> 4) % 16000);
        m.publicAddress = pub.ip.address;
        m.publicPort = NextPublicPort();
        m.remoteAddress = RandomRemote();
        m.remotePort = m.protocol == 6 ? ((r >> 20) % 3 == 0 ? 80 : 443) : 53;
        m.lastUse = now;
        m.end = m.protocol == 6 ? now + 2000 + network_.NextRandom() % 30000 : 0;
        mappings_.push_back(m);
        run.nextFlow = now + 1000 + network_.NextRandom() % 4000;
    }
    if (bytes == 0) return;
    // Four fifths of the bytes go down and the rest go up; for example, 100 bytes split into 80
    // down and 20 up. The two adapters count the same bytes in opposite directions.
    uint64_t down = bytes * 4 / 5, up = bytes - down;
    // Traffic refreshes every mapping the client holds, which keeps them from reaching the idle
    // timeout.
    for (auto& m : mappings_)
        if (m.client == client.name) m.lastUse = now;
    network_.AddTraffic(priv.spec.name, up, down);
    network_.AddTraffic(pub.spec.name, down, up);
    traffic_.Count(client.name, up, down, now);
    stats_.bytesOut += up;
    stats_.bytesIn += down;
    stats_.packetsOut += (up + 575) / 576;
    stats_.packetsIn += (down + 575) / 576;
}

void SharingService::RunPhoneTraffic(const AdapterState& pub, uint64_t now) {
    // Flows owned by the phone have an empty client. At most four of them are open at once, and
    // the next attempt is scheduled 5..15 s ahead even when the limit is reached.
    if (now < nextPhoneFlow_ || mappings_.size() >= kMaxMappings) return;
    size_t open = std::count_if(mappings_.begin(), mappings_.end(),
                                [](const NatMapping& m) { return m.client.empty(); });
    nextPhoneFlow_ = now + 5000 + network_.NextRandom() % 10000;
    if (open >= 4) return;
    uint32_t r = network_.NextRandom();
    NatMapping m;
    m.protocol = r % 2 ? 6 : 17;
    m.privateAddress = pub.ip.address;
    // The phone's flows use a port inside the reserved range, with the same port number on both
    // sides.
    m.privatePort = static_cast<uint16_t>(config_.portsStart + r % (config_.portsEnd - config_.portsStart + 1));
    m.publicAddress = m.privateAddress;
    m.publicPort = m.privatePort;
    m.remoteAddress = RandomRemote();
    m.remotePort = m.protocol == 6 ? 443 : 123;
    m.lastUse = now;
    m.end = m.protocol == 6 ? now + 1000 + r % 5000 : 0;
    mappings_.push_back(m);
}

void SharingService::RunInbound(const AdapterState& pub, uint64_t now, uint64_t elapsed) {
    if (now < nextInbound_) return;
    // An inbound event is scheduled every 4..12 s. When servers are configured, half of the draws
    // go to one of them.
    nextInbound_ = now + 4000 + network_.NextRandom() % 8000;
    uint32_t r = network_.NextRandom();
    uint32_t remote = RandomRemote();
    auto addInbound = [&](uint8_t protocol, uint16_t publicPort, uint32_t internal,
                          uint16_t internalPort, const std::string& owner) {
        NatMapping m;
        m.inbound = true;
        m.client = owner;
        m.protocol = protocol;
        m.privateAddress = internal;
        m.privatePort = internalPort;
        m.publicAddress = pub.ip.address;
        m.publicPort = publicPort;
        m.remoteAddress = remote;
        m.remotePort = static_cast<uint16_t>(1024 + r % 60000);
        m.lastUse = now;
        m.end = protocol == 6 ? now + 3000 + r % 10000 : 0;
        mappings_.push_back(m);
        stats_.packetsIn += 1;
        stats_.bytesIn += 60;
    };
    if (!config_.servers.empty() && r % 2 == 0) {
        const auto& s = config_.servers[(r >> 1) % config_.servers.size()];
        addInbound(s.protocol, s.port, s.internalAddress, s.internalPort, "inbound:" + s.name);
        return;
    }
    // The exposed host is the configured InternalExposedHost. If none is set and exposeLastDhcp is
    // on, the most recently leased address is used instead.
    uint32_t exposed = config_.exposedHost != 0        ? config_.exposedHost
                       : config_.exposeLastDhcp && lastLeased_ ? lastLeased_
                                                               : 0;
    uint16_t port = static_cast<uint16_t>(1 + (r >> 3) % 65535);
    if (exposed != 0 && network_.Forwarding()) {
        addInbound(r % 3 ? 6 : 17, port, exposed, port, "inbound:exposed");
    } else {
        // Unsolicited traffic with nowhere to go.
        stats_.rejectedIn += 1;
    }
}

void SharingService::ExpireMappings(uint64_t now) {
    uint64_t tcp = uint64_t(config_.tcpTimeout) * 1000;
    uint64_t udp = uint64_t(config_.udpTimeout) * 1000;
    std::erase_if(mappings_, [&](const NatMapping& m) {
        // A TCP mapping ends at its fixed end time or after tcpTimeout seconds of idleness, while
        // UDP mappings end only when idle. For example, a tcpTimeout of 60 removes a TCP mapping
        // that has been unused for 60,000 ms.
        if (m.protocol == 6) return (m.end != 0 && now >= m.end) || now - m.lastUse >= tcp;
        return now - m.lastUse >= udp;
    });
}

bool SharingService::Associated(const ClientState& client, const AdapterState& priv,
                                const std::optional<AdhocNetwork>& served) {
    // Clients of a private adapter that is not Wi-Fi always count as connected.
    if (priv.spec.kind != AdapterKind::Wifi) return true;
    // A Wi-Fi client needs the phone's ad-hoc network, and its key when it has one.
    if (!served) return false;
    // The client's key digest is compared only when the served network's encryption field is 0 and
    // the network holds a digest.
    if (served->encryption != 0 || served->keyDigest.empty()) return true;
    return client.keyDigest == served->keyDigest;
}

void SharingService::Advance(uint64_t now, uint64_t elapsed) {
    if (!nat_) return;
    auto priv = Resolve(config_.privateName);
    auto pub = Resolve(config_.publicName);
    CheckLeases(now);
    traffic_.ReadBlocks(network_.RegistryService());
    // The network the Wi-Fi target serves, read once for all clients.
    std::optional<AdhocNetwork> served;
    if (priv && priv->spec.kind == AdapterKind::Wifi) {
        WifiNetworks wifi(network_.RegistryService());
        // When the filter reads 1, no network is served, so every Wi-Fi client is skipped.
        if (wifi.Filter() != 1) served = wifi.Current();
    }
    auto& clients = network_.ClientsLocked();
    for (auto& client : clients) {
        // A client with no adapter named attaches to any private adapter, while a named one must
        // match the adapter's name or bus name.
        if (!priv || (!client.adapter.empty() && !EqualNoCase(client.adapter, priv->spec.name) &&
                      !EqualNoCase(client.adapter, priv->spec.busName)))
            continue;
        if (!Associated(client, *priv, served)) continue;
        traffic_.Seen(client.name, now);
        if (traffic_.Blocked(client.mac)) {
            ShutOut(client);
            continue;
        }
        ClientRun& run = runs_[client.name];
        // A client whose lease was forgotten keeps using its address until it renews.
        bool needsLease = client.address == 0 || now >= run.renewAt ||
                          (client.address & priv->ip.mask) != (priv->ip.address & priv->ip.mask);
        // Leases are handed out only when DHCP is on and the private adapter has both an address
        // and a mask.
        if (config_.dhcp && priv->ip.address != 0 && priv->ip.mask != 0 && needsLease)
            Allocate(client, *priv, now);
        // Client traffic runs only when the client has an address and the public adapter has one
        // as well.
        if (client.address == 0 || !pub || pub->ip.address == 0) continue;
        RunClientTraffic(client, *pub, *priv, now, elapsed);
    }
    if (pub && pub->ip.address != 0 && config_.translate) {
        RunPhoneTraffic(*pub, now);
        RunInbound(*pub, now, elapsed);
    }
    // Expiry runs last, so mappings created or used during this step are checked against the
    // current time.
    ExpireMappings(now);
}

}  // namespace platform::sim::net
