/*
 * Runs connection sharing on the host. SetNat(true) reads the ConnectionSharing registry settings,
 * maps the public and private engine names to Linux links, and takes the private link's address as
 * router and its subnet. It then records and loads the nftables table, starts dnsmasq when DHCP is
 * enabled and snapshots the private link's counters. Tick, driven by the owner's timer while
 * sharing is on, reloads a table another program removed, applies port-mapping changes as
 * differences, restarts a dead DHCP server and mirrors the lease file into the registry's
 * Addresses key in both directions. Totals and Connections answer the engine's NAT queries, the
 * connection list cached under viewMutex_.
 */
#include "platform/host/HostSharing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/HostLinks.h"
#include "platform/host/KernelRecords.h"
#include "platform/host/Nftables.h"
#include "platform/sim/net/RegistryAccess.h"

namespace platform::host {
namespace {

using platform::sim::net::RegistryAccess;

constexpr const char* kSharingKey = "Comm\\ConnectionSharing";
constexpr const char* kAddressesKey = "Comm\\ConnectionSharing\\Addresses";
constexpr const char* kLastLeaseKey = "Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress";
// The Unix epoch as a FILETIME, in 100-nanosecond units since 1601; lease expiry seconds are added
// to it after multiplying by 10^7.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

// `ok` only tells whether the file opened; an unopened file yields empty text.
std::string ReadText(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file is truncated first, and success means the stream is still good after the flush.
bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

HostSharing::HostSharing(Registry& registry, HostLinks& links, KernelRecordFile& records, Nftables& nft,
                         std::string runFolder)
    : registry_(registry), links_(links), records_(records), nft_(nft), run_(std::move(runFolder)) {}

HostSharing::~HostSharing() {
    if (on_) SetNat(false, nullptr);
}

std::string HostSharing::Path(const char* file) const { return run_ + "/" + file; }

void HostSharing::Notice(HostNotice::Kind kind, const std::string& text) {
    if (sink_) sink_({kind, text});
}

// Missing values default to translation on, DHCP and DNS proxy off, hosts 32 to 254 (each clamped
// to 1..254) and a lease of 1440 minutes, raised to 1 when 0. An absent or unparsable
// InternalExposedHost leaves exposedHost at 0.
HostSharing::Config HostSharing::ReadConfig(Registry& registry) {
    RegistryAccess reg(registry);
    Config c;
    c.publicEngine = reg.ReadString(kSharingKey, "PublicInterface").value_or("");
    c.privateEngine = reg.ReadString(kSharingKey, "PrivateInterface").value_or("");
    c.translate = reg.ReadDword(kSharingKey, "EnableAddressTranslation").value_or(1) != 0;
    c.dhcp = reg.ReadDword(kSharingKey, "EnableDhcpAllocator").value_or(0) != 0;
    c.dnsProxy = reg.ReadDword(kSharingKey, "EnableDNSProxy").value_or(0) != 0;
    c.firstHost = std::clamp<uint32_t>(reg.ReadDword(kSharingKey, "DhcpAllocationStartRange").value_or(32), 1, 254);
    c.lastHost = std::clamp<uint32_t>(reg.ReadDword(kSharingKey, "DhcpAllocationEndRange").value_or(254), 1, 254);
    c.leaseMinutes = std::max<uint32_t>(reg.ReadDword(kSharingKey, "DHCPLeaseTime").value_or(1440), 1);
    c.domain = reg.ReadString("Comm\\Tcpip\\parms", "DNSDomain").value_or("");
    if (auto host = reg.ReadString(kSharingKey, "InternalExposedHost")) c.exposedHost = ParseAddress(*host).value_or(0);
    c.exposeLastLease = reg.ReadDword(kLastLeaseKey, "IsEnabled").value_or(0) == 1;
    const std::string servers = std::string(kSharingKey) + "\\Servers";
    for (const std::string& name : reg.SubKeys(servers)) {
        const std::string key = servers + "\\" + name;
        if (reg.ReadDword(key, "IsEnabled").value_or(0) != 1) continue;
        auto port = reg.ReadDword(key, "Port");
        auto internalPort = reg.ReadDword(key, "InternalPort");
        auto internal = ParseAddress(reg.ReadString(key, "InternalName").value_or(""));
        // An entry that cannot be used is skipped, as the phone's own service does.
        if (!port || !internalPort || !internal || *port == 0 || *port > 65535 || *internalPort == 0 ||
            *internalPort > 65535 || *internal == 0)
            continue;
        PortMapping m;
        // Protocol numbers: "UDP" in any case gives 17, and anything else, or no value, gives 6
        // for TCP.
        m.protocol = EqualNoCase(reg.ReadString(key, "Protocol").value_or("TCP"), "UDP") ? 17 : 6;
        m.port = static_cast<uint16_t>(*port);
        m.internalPort = static_cast<uint16_t>(*internalPort);
        m.address = *internal;
        // Two entries for one public port: the first one holds it.
        if (std::none_of(c.mappings.begin(), c.mappings.end(),
                         [&](const PortMapping& o) { return o.protocol == m.protocol && o.port == m.port; }))
            c.mappings.push_back(m);
    }
    // Sorting makes the list independent of registry subkey order, so SyncMappings can compare it
    // with loaded_ by plain equality.
    std::sort(c.mappings.begin(), c.mappings.end());
    return c;
}

// Only "nameserver" lines count, and the first three usable addresses in file order are kept.
std::vector<uint32_t> HostSharing::UpstreamDns() {
    std::vector<uint32_t> servers;
    std::ifstream in("/etc/resolv.conf");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key != "nameserver") continue;
        auto address = ParseAddress(value);
        // A resolver on the host's loopback is no use to clients.
        if (address && (*address >> 24) != 127 && servers.size() < 3) servers.push_back(*address);
    }
    return servers;
}

// The settings are read again on each call, so this follows the registry now rather than the
// running session; an engine name with no host link is left out, giving zero to two names.
std::vector<std::string> HostSharing::SessionLinks() const {
    std::vector<std::string> names;
    const Config c = ReadConfig(registry_);
    for (const std::string& engine : {c.publicEngine, c.privateEngine})
        if (auto link = links_.ByEngineName(engine)) names.push_back(link->state.name);
    return names;
}

// The exposed host is the last lease when exposeLastLease is set, else the configured address. The
// table record is written before nftables runs, so a kill in between still leaves a record for
// PutBack; loaded_ changes only after a successful load.
bool HostSharing::LoadTable(std::string* error) {
    NatRules rules;
    rules.publicLink = publicLink_;
    rules.privateLink = privateLink_;
    rules.subnet = subnet_;
    rules.mask = mask_;
    rules.translate = config_.translate;
    rules.mappings = config_.mappings;
    rules.exposedHost = config_.exposeLastLease ? lastLease_ : config_.exposedHost;
    const std::string script = TableScript(rules);
    if (script.empty()) {
        if (error) *error = "the session's links cannot be named in a table (" + publicLink_ + ", " + privateLink_ + ")";
        return false;
    }
    const KernelRecord record = TableRecord();
    if (!records_.Add(record, error)) return false;
    std::string why;
    if (!nft_.Run(script, &why)) {
        if (error) *error = "nftables refused the table inet zelvanet: " + why;
        return false;
    }
    loaded_ = config_.mappings;
    return true;
}

// Turning off stops the server and deletes the table if present; the table record is removed only
// when that worked, so a failed delete keeps the record for a later PutBack. on_ and loaded_ are
// reset either way.
bool HostSharing::SetNat(bool on, std::string* error) {
    if (!on) {
        StopServer();
        bool ok = true;
        if (nft_.TableExists()) {
            std::string why;
            ok = nft_.Run(DeleteTableScript(), &why);
            if (!ok && error) *error = "the table inet zelvanet cannot be deleted: " + why;
        }
        if (ok) records_.Remove(TableRecord(), nullptr);
        on_ = false;
        loaded_.clear();
        return ok;
    }
    // Turning on a running session does nothing and succeeds.
    if (on_) return true;
    // Every failed start undoes what was done so far: the server, the table and its record.
    auto fail = [&](const std::string& why) {
        StopServer();
        if (nft_.TableExists()) nft_.Run(DeleteTableScript(), nullptr);
        records_.Remove(TableRecord(), nullptr);
        if (error) *error = why;
        return false;
    };
    config_ = ReadConfig(registry_);
    links_.Refresh();
    auto pub = links_.ByEngineName(config_.publicEngine);
    auto priv = links_.ByEngineName(config_.privateEngine);
    if (!pub || !priv)
        return fail("the session's interfaces (" + config_.publicEngine + ", " + config_.privateEngine +
                    ") are not both on this host");
    publicLink_ = pub->state.name;
    privateLink_ = priv->state.name;
    publicIndex_ = pub->state.index;
    privateIndex_ = priv->state.index;
    int prefix = 0;
    router_ = links_.AddedAddress(privateLink_, &prefix);
    if (router_ == 0 && !priv->addresses.empty()) {
        router_ = priv->addresses.front().address;
        prefix = priv->addresses.front().prefix;
    }
    if (router_ == 0) return fail(privateLink_ + " has no address to share from");
    mask_ = PrefixMask(prefix);
    subnet_ = router_ & mask_;
    std::string why;
    if (!LoadTable(&why)) return fail(why);
    if (auto ruleset = nft_.List("list ruleset", nullptr)) {
        for (const std::string& chain : ForeignForwardDrops(*ruleset))
            Notice(HostNotice::Kind::Warning, "the chain " + chain +
                                                  " drops forwarded traffic by default; clients may reach nothing "
                                                  "unless it accepts traffic between " +
                                                  privateLink_ + " and " + publicLink_);
    }
    if (config_.dhcp && !StartServer(&why)) return fail(why);
    const LinkCounters& c = priv->state.counters;
    // The private link's counters at start are the base from which Totals counts the session's
    // traffic.
    base_ = {c.rxBytes, c.txBytes, c.rxPackets, c.txPackets, c.rxDropped, c.txDropped};
    targetLost_ = false;
    leaseFileBad_ = false;
    on_ = true;
    return true;
}

bool HostSharing::StartServer(std::string* error) {
    const std::string program = DhcpServerProcess::FindProgram();
    if (program.empty()) {
        if (error) *error = "no DHCP server: dnsmasq is not installed (Debian package dnsmasq-base)";
        return false;
    }
    DhcpServerSettings s;
    s.link = privateLink_;
    s.routerAddress = router_;
    s.mask = mask_;
    s.firstHost = config_.firstHost;
    s.lastHost = config_.lastHost;
    s.leaseMinutes = config_.leaseMinutes;
    s.dnsProxy = config_.dnsProxy;
    s.upstreamDns = UpstreamDns();
    s.domain = config_.domain;
    s.leaseFile = Path("leases");
    s.pidFile = Path("dhcp-server.pid");
    const std::string text = DhcpServerConfigText(s, error);
    if (text.empty()) return false;
    if (!WriteText(Path("dhcp-server.conf"), text)) {
        if (error) *error = Path("dhcp-server.conf") + ": cannot be written";
        return false;
    }
    // The config is written before the start since dnsmasq reads it only then.
    if (!server_.Start(program, Path("dhcp-server.conf"), s.pidFile, Path("dhcp-server.err"), error)) return false;
    // A kill between the start and this record leaves nothing: the server ends with us.
    records_.Add({KernelRecord::Kind::Allocator, "", "", server_.Pid(), server_.StartTime()}, nullptr);
    return true;
}

void HostSharing::StopServer() {
    // The record is built before Stop, from the same pid and start time StartServer recorded, so
    // Remove finds a matching entry.
    const KernelRecord record{KernelRecord::Kind::Allocator, "", "", server_.Pid(), server_.StartTime()};
    server_.Stop();
    records_.Remove(record, nullptr);
}

void HostSharing::RemoveLease(uint32_t address) {
    // dnsmasq reads its lease file only when it starts.
    StopServer();
    // When the lease file cannot be parsed it is left as it is, and the server is started again
    // anyway; a failed restart is only reported.
    bool ok = false;
    const std::string text = ReadText(Path("leases"), &ok);
    if (auto leases = ParseLeaseFile(text, nullptr)) {
        leases->erase(std::remove_if(leases->begin(), leases->end(),
                                     [&](const DhcpLease& l) { return l.address == address; }),
                      leases->end());
        WriteText(Path("leases"), LeaseFileText(*leases));
    }
    std::string why;
    if (!StartServer(&why)) Notice(HostNotice::Kind::Error, why);
}

// Mirrors leases both ways using written_, the addresses this object put under the Addresses key.
// An unreadable or unparsable lease file warns once until it reads again and leaves the registry
// untouched. A written key the engine deleted while the lease still stands drops the lease from
// dnsmasq; a key whose lease is gone is deleted.
void HostSharing::SyncLeases() {
    bool readable = false;
    const std::string text = ReadText(Path("leases"), &readable);
    std::string why;
    auto leases = readable ? ParseLeaseFile(text, &why) : std::nullopt;
    if (!leases) {
        if (!leaseFileBad_)
            Notice(HostNotice::Kind::Warning, "the lease file " + Path("leases") + " cannot be read" +
                                                  (why.empty() ? std::string() : ": " + why) +
                                                  "; the DHCP view keeps what it showed");
        leaseFileBad_ = true;
        return;
    }
    leaseFileBad_ = false;
    RegistryAccess reg(registry_);
    // A key this program wrote that is gone: the DHCP view removed the lease.
    for (auto it = written_.begin(); it != written_.end();) {
        const std::string key = std::string(kAddressesKey) + "\\" + FormatAddress(*it);
        const bool leased = std::any_of(leases->begin(), leases->end(), [&](const DhcpLease& l) { return l.address == *it; });
        if (!reg.KeyExists(key)) {
            if (leased) RemoveLease(*it);
            it = written_.erase(it);
        } else if (!leased) {
            reg.DeleteKey(key);  // expired or released
            it = written_.erase(it);
        } else {
            ++it;
        }
    }
    for (const DhcpLease& lease : *leases) {
        if (written_.count(lease.address)) continue;
        const std::string key = std::string(kAddressesKey) + "\\" + FormatAddress(lease.address);
        // Expires is a little-endian FILETIME; an expiry of 0 becomes the largest positive value,
        // and for example 1 second after the epoch gives 116444736010000000.
        const uint64_t fileTime = lease.expires == 0 ? 0x7FFFFFFFFFFFFFFFull : kUnixEpochFileTime + lease.expires * 10000000ull;
        uint8_t expires[8];
        for (int i = 0; i < 8; ++i) expires[i] = static_cast<uint8_t>(fileTime >> (8 * i));
        reg.WriteBinary(key, "Expires", expires, sizeof expires);
        reg.WriteString(key, "DeviceName", lease.hostName);
        reg.WriteBinary(key, "HardwareAddress", lease.mac.data(), lease.mac.size());
        written_.insert(lease.address);
        // The last new lease in file order becomes the exposed host, and with exposeLastLease the
        // table is reloaded to point at it.
        lastLease_ = lease.address;
        if (config_.exposeLastLease) {
            reg.WriteString(kLastLeaseKey, "InternalName", FormatAddress(lease.address));
            std::string error;
            if (!LoadTable(&error)) Notice(HostNotice::Kind::Error, error);
        }
    }
}

// Only the differences are sent to nftables; on failure loaded_ stays unchanged, so the next Tick
// compares against it again.
void HostSharing::SyncMappings() {
    const std::vector<PortMapping> wanted = ReadConfig(registry_).mappings;
    if (wanted == loaded_) return;
    std::vector<PortMapping> gone, added;
    for (const PortMapping& m : loaded_)
        if (std::find(wanted.begin(), wanted.end(), m) == wanted.end()) gone.push_back(m);
    for (const PortMapping& m : wanted)
        if (std::find(loaded_.begin(), loaded_.end(), m) == loaded_.end()) added.push_back(m);
    std::string why;
    if ((!gone.empty() && !nft_.Run(DeleteMappingsScript(gone), &why)) ||
        (!added.empty() && !nft_.Run(AddMappingsScript(added), &why))) {
        Notice(HostNotice::Kind::Error, "a port mapping could not be changed: " + why);
        return;
    }
    loaded_ = wanted;
    config_.mappings = wanted;
}

// While the private link is missing, every tick stops here and the notice is given once, until the
// next SetNat(true) clears targetLost_. A dead DHCP server is restarted on every tick it is found
// dead.
void HostSharing::Tick() {
    if (!on_) return;
    links_.Refresh();
    if (!links_.ByLinuxName(privateLink_)) {
        if (!targetLost_)
            Notice(HostNotice::Kind::TargetLost, "the interface " + privateLink_ + " went away during the session");
        targetLost_ = true;
        return;
    }
    if (!nft_.TableExists()) {
        Notice(HostNotice::Kind::Warning, "the table inet zelvanet was removed by another program; it is put back");
        std::string why;
        if (!LoadTable(&why)) Notice(HostNotice::Kind::Error, why);
    }
    SyncMappings();
    if (config_.dhcp) {
        if (!server_.Running()) {
            Notice(HostNotice::Kind::Error, "the DHCP server ended; it is started again");
            StopServer();
            std::string why;
            if (!StartServer(&why)) Notice(HostNotice::Kind::Error, why);
        }
        SyncLeases();
    }
}

// Only the public link's index, with translation on, gets totals, which are built from the private
// link's counters. Client traffic received there counts as outbound. A counter below its base, as
// after a reset, is taken as is: base 1000 and now 400 gives 400.
std::optional<NatTotals> HostSharing::Totals(int ifIndex) {
    if (!on_ || !config_.translate || ifIndex != publicIndex_) return std::nullopt;
    links_.Refresh();
    auto priv = links_.ByIndex(privateIndex_);
    NatTotals t;
    const std::vector<NatConnection> connections = Connections(true);
    t.mappings = static_cast<uint32_t>(connections.size());
    t.inbound = static_cast<uint32_t>(std::count_if(connections.begin(), connections.end(),
                                                    [](const NatConnection& c) { return c.inbound; }));
    if (priv) {
        const LinkCounters& c = priv->state.counters;
        auto since = [](uint64_t now, uint64_t base) { return now >= base ? now - base : now; };
        t.bytesOut = since(c.rxBytes, base_.rxBytes);
        t.bytesIn = since(c.txBytes, base_.txBytes);
        t.packetsOut = since(c.rxPackets, base_.rxPackets);
        t.packetsIn = since(c.txPackets, base_.txPackets);
        t.rejectedOut = since(c.rxDropped, base_.rxDropped);
        t.rejectedIn = since(c.txDropped, base_.txDropped);
    }
    return t;
}

// The count is filled in even when the index is out of range, so a caller can learn the size with
// any index.
std::optional<NatConnection> HostSharing::ConnectionAt(size_t index, bool refresh, size_t* count) {
    if (refresh) Connections(true);
    std::lock_guard lock(viewMutex_);
    if (count) *count = view_.size();
    if (index >= view_.size()) return std::nullopt;
    return view_[index];
}

// A refresh replaces the cached view; when sharing is off or reading fails the view becomes empty.
// The caller gets a copy taken under the lock.
std::vector<NatConnection> HostSharing::Connections(bool refresh) {
    std::lock_guard lock(viewMutex_);
    if (refresh) {
        view_.clear();
        if (on_) {
            if (auto connections = ReadNatConnections(subnet_, mask_, nullptr)) view_ = std::move(*connections);
        }
    }
    return view_;
}

}  // namespace platform::host
