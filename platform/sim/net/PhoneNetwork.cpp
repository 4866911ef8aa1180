#include "platform/sim/net/PhoneNetwork.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Threads.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/Faults.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SharingService.h"
#include "platform/sim/net/WifiNetworks.h"
#include "platform/sim/net/WorldStore.h"

namespace platform::sim::net {
namespace {

constexpr const char* kKindNames[] = {"cellular", "wimax", "wifi", "usb", "bluetooth", "other"};
constexpr const char* kKindWords[] = {"Cellular", "WiMAX", "Wifi", "USB", "Bluetooth", "Other"};
constexpr const char* kPresenceNames[] = {"always", "wifi-radio", "usb-rndis",
                                          "bt-pan", "cellular", "manual"};
constexpr const char* kPhoneStatusKey = "System\\State\\Phone";
constexpr DWORD kRoamingBit = 0x200;
// Large clock jumps are simulated in steps so that flows, leases and time-outs interleave.
constexpr DWORD kStepMs = 1000;
constexpr uint64_t kMaxSteps = 100000;

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string item = Trim(text.substr(start, comma - start));
        if (!item.empty()) out.push_back(item);
        start = comma + 1;
    }
    return out;
}

std::optional<DWORD> ParseNumber(std::string_view text) {
    DWORD value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "a.b.c.d/prefix" into address and mask.
bool ParseCidr(std::string_view text, uint32_t* address, uint32_t* mask) {
    auto slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    auto addr = ParseIPv4(text.substr(0, slash));
    auto prefix = ParseNumber(text.substr(slash + 1));
    if (!addr || !prefix || *prefix > 32) return false;
    *address = *addr;
    *mask = *prefix == 0 ? 0 : ~uint32_t(0) << (32 - *prefix);
    return true;
}

MacAddress DerivedMac(std::string_view name) {
    // Locally administered, stable per name.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return {0x02, 0x5A, uint8_t(hash >> 24), uint8_t(hash >> 16), uint8_t(hash >> 8),
            uint8_t(hash)};
}

std::string TcpipPath(std::string_view adapter) {
    return "Comm\\" + std::string(adapter) + "\\Parms\\TCPIP";
}

uint32_t FirstAddress(RegistryAccess& reg, const std::string& path, const char* value) {
    auto texts = reg.ReadStrings(path, value);
    if (!texts || texts->empty()) return 0;
    return ParseIPv4(Trim((*texts)[0])).value_or(0);
}

}  // namespace

const char* AdapterKindName(AdapterKind kind) {
    return kKindNames[static_cast<size_t>(kind)];
}

const char* PresenceName(Presence presence) {
    return kPresenceNames[static_cast<size_t>(presence)];
}

const char* CellNetworkName(CellNetwork state) {
    switch (state) {
        case CellNetwork::Up: return "up";
        case CellNetwork::Down: return "down";
        case CellNetwork::Refuse: return "refuse";
    }
    return "up";
}

std::optional<AdapterKind> ParseAdapterKind(std::string_view text) {
    std::string key = Lower(Trim(text));
    for (size_t i = 0; i < std::size(kKindNames); ++i)
        if (key == kKindNames[i]) return static_cast<AdapterKind>(i);
    return std::nullopt;
}

std::optional<Presence> ParsePresence(std::string_view text) {
    std::string key = Lower(Trim(text));
    for (size_t i = 0; i < std::size(kPresenceNames); ++i)
        if (key == kPresenceNames[i]) return static_cast<Presence>(i);
    return std::nullopt;
}

std::string FormatMac(const MacAddress& mac) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i) out.push_back(':');
        out.push_back(hex[mac[i] >> 4]);
        out.push_back(hex[mac[i] & 15]);
    }
    return out;
}

std::optional<MacAddress> ParseMac(std::string_view text) {
    std::string t = Trim(text);
    if (t.size() != 17) return std::nullopt;
    MacAddress mac{};
    for (size_t i = 0; i < 6; ++i) {
        if (i > 0 && t[i * 3 - 1] != ':' && t[i * 3 - 1] != '-') return std::nullopt;
        unsigned value = 0;
        auto [end, ec] = std::from_chars(t.data() + i * 3, t.data() + i * 3 + 2, value, 16);
        if (ec != std::errc() || end != t.data() + i * 3 + 2) return std::nullopt;
        mac[i] = static_cast<uint8_t>(value);
    }
    return mac;
}

std::string FormatIPv4(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::optional<uint32_t> ParseIPv4(std::string_view text) {
    uint32_t out = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        size_t dot = part < 3 ? text.find('.', pos) : text.size();
        if (dot == std::string_view::npos || dot == pos || dot - pos > 3) return std::nullopt;
        auto value = ParseNumber(text.substr(pos, dot - pos));
        if (!value || *value > 255) return std::nullopt;
        out = out << 8 | *value;
        pos = dot + 1;
    }
    return out;
}

PhoneNetwork::PhoneNetwork(Registry& registry, Clock& clock, Faults& faults,
                           std::string databasePath, uint32_t seed, bool durable)
    : registry_(registry), clock_(clock), faults_(faults), random_(seed ? seed : 1) {
    if (!databasePath.empty()) {
        store_ = std::make_unique<WorldStore>(databasePath, durable);
        if (!store_->ok()) store_.reset();
    }
    sharing_ = std::make_unique<SharingService>(*this);
    lastTick_ = clock_.GetTickCount();
}

PhoneNetwork::~PhoneNetwork() { StopPolling(); }

bool PhoneNetwork::ParseProfile(std::string_view text, std::vector<AdapterSpec>* adapters,
                                CellularSpec* cellular, std::string* error) {
    IniFile ini;
    if (!ini.Parse(text, error)) return false;
    return ParseProfile(ini, adapters, cellular, error);
}

bool PhoneNetwork::ParseProfile(const IniFile& ini, std::vector<AdapterSpec>* adapters,
                                CellularSpec* cellular, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
    std::vector<std::string> order;
    for (const auto& section : ini.Sections()) {
        std::string name = Trim(section.name);
        if (Lower(name).rfind("adapter ", 0) == 0) {
            name = "adapter " + Trim(std::string_view(name).substr(8));
            order.push_back(name);
        }
        auto& entries = sections[Lower(name)];
        for (const auto& [key, value] : section.entries)
            entries.emplace_back(Lower(Trim(key)), Trim(value));
    }
    auto findSection = [&](std::string_view name)
        -> const std::vector<std::pair<std::string, std::string>>* {
        auto it = sections.find(Lower(name));
        return it == sections.end() ? nullptr : &it->second;
    };

    std::vector<AdapterSpec> specs;
    std::vector<std::string> names;
    if (auto* list = findSection("adapters")) {
        for (auto& [key, value] : *list)
            if (key == "list") names = SplitList(value);
    }
    for (const auto& name : names) {
        if (name.find('\\') != std::string::npos)
            return fail("adapter name must not contain a backslash: " + name);
        auto* values = findSection("adapter " + name);
        if (!values) return fail("missing section [adapter " + name + "]");
        AdapterSpec spec;
        spec.name = name;
        spec.busName = name;
        spec.mac = DerivedMac(name);
        bool registrySet = false;
        std::string description;
        for (auto& [key, value] : *values) {
            if (key == "kind") {
                auto kind = ParseAdapterKind(value);
                if (!kind) return fail("unknown adapter kind: " + value);
                spec.kind = *kind;
            } else if (key == "bus") {
                spec.busName = value;
            } else if (key == "description") {
                description = value;
            } else if (key == "mac") {
                auto mac = ParseMac(value);
                if (!mac) return fail("bad mac: " + value);
                spec.mac = *mac;
            } else if (key == "presence") {
                auto presence = ParsePresence(value);
                if (!presence) return fail("unknown presence: " + value);
                spec.presence = *presence;
            } else if (key == "speed" || key == "mtu") {
                auto number = ParseNumber(value);
                if (!number) return fail("bad number: " + value);
                (key == "speed" ? spec.speed : spec.mtu) = *number;
            } else if (key == "registry") {
                registrySet = true;
                spec.registryKey = Lower(value) == "yes" || value == "1" || Lower(value) == "true";
            } else if (key == "ip") {
                std::string lower = Lower(value);
                if (lower == "dhcp") {
                    spec.ip.dhcp = true;
                } else if (lower.rfind("dhcp ", 0) == 0) {
                    // "dhcp a.b.c.d/prefix": what the other end's DHCP server hands out.
                    spec.ip.dhcp = true;
                    if (!ParseCidr(Trim(std::string_view(value).substr(5)), &spec.ip.address,
                                   &spec.ip.mask))
                        return fail("bad ip: " + value);
                } else {
                    spec.ip.dhcp = false;
                    if (!ParseCidr(value, &spec.ip.address, &spec.ip.mask))
                        return fail("bad ip: " + value);
                }
            } else if (key == "gateway") {
                auto addr = ParseIPv4(value);
                if (!addr) return fail("bad gateway: " + value);
                spec.ip.gateway = *addr;
            } else if (key == "dns") {
                for (const auto& item : SplitList(value)) {
                    auto addr = ParseIPv4(item);
                    if (!addr) return fail("bad dns: " + item);
                    spec.ip.dns.push_back(*addr);
                }
            } else if (key == "bindings") {
                spec.bindings = SplitList(value);
            } else {
                return fail("unknown adapter key: " + key);
            }
        }
        if (spec.kind == AdapterKind::Cellular) {
            spec.presence = Presence::Cellular;
            if (!registrySet) spec.registryKey = false;
        }
        spec.description = description.empty() ? kKindWords[static_cast<size_t>(spec.kind)]
                                                : description;
        specs.push_back(std::move(spec));
    }
    for (const auto& section : order) {
        std::string name = section.substr(8);
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return EqualNoCase(n, name); }))
            return fail("adapter not in [adapters] list: " + name);
    }

    CellularSpec cell;
    if (auto* values = findSection("cellular")) {
        for (auto& [key, value] : *values) {
            if (key == "address") {
                if (!ParseCidr(value, &cell.address, &cell.mask)) return fail("bad address: " + value);
                continue;
            }
            auto number = ParseNumber(value);
            if (!number) return fail("bad number: " + value);
            if (key == "connect-delay") cell.connectDelayMs = *number;
            else if (key == "phone-rate") cell.phoneRate = *number;
            else return fail("unknown cellular key: " + key);
        }
    }
    if (adapters) *adapters = std::move(specs);
    if (cellular) *cellular = cell;
    return true;
}

bool PhoneNetwork::Configure(std::string_view profileText, std::string* error) {
    IniFile ini;
    if (!ini.Parse(profileText, error)) return false;
    return Configure(ini, error);
}

bool PhoneNetwork::Configure(const IniFile& profile, std::string* error) {
    std::vector<AdapterSpec> specs;
    CellularSpec cell;
    if (!ParseProfile(profile, &specs, &cell, error)) return false;
    {
        std::lock_guard lock(mutex_);
        Advance();
        cellular_ = cell;
        adapters_.clear();
        for (auto& spec : specs) {
            EnsureRegistryKeysLocked(spec);
            AdapterState state;
            state.spec = spec;
            state.bindings = spec.bindings;
            state.ip = spec.ip;
            adapters_.push_back(std::move(state));
        }
        for (auto& adapter : adapters_) UpdatePresenceLocked(adapter);
        if (store_) {
            bool fresh = store_->ReadAdapters().empty() && store_->ReadWorld().empty();
            if (fresh) {
                SaveWorldLocked();
            } else {
                LoadWorldLocked();
            }
            store_->ChangedByOthers();
        }
    }
    Notify();
    return true;
}

void PhoneNetwork::EnsureRegistryKeysLocked(const AdapterSpec& spec) {
    if (!spec.registryKey) return;
    RegistryAccess reg(registry_);
    std::string path = TcpipPath(spec.name);
    if (reg.KeyExists(path)) return;
    reg.WriteDword(path, "EnableDHCP", spec.ip.dhcp ? 1 : 0);
    if (!spec.ip.dhcp) {
        reg.WriteMultiString(path, "IpAddress", {FormatIPv4(spec.ip.address)});
        reg.WriteMultiString(path, "SubnetMask", {FormatIPv4(spec.ip.mask)});
    } else if (spec.ip.address != 0) {
        // What the network's own DHCP server would hand out.
        reg.WriteMultiString(path, "DhcpIpAddress", {FormatIPv4(spec.ip.address)});
        reg.WriteMultiString(path, "DhcpSubnetMask", {FormatIPv4(spec.ip.mask)});
    }
    if (spec.ip.gateway != 0)
        reg.WriteMultiString(path, spec.ip.dhcp ? "DhcpDefaultGateway" : "DefaultGateway",
                             {FormatIPv4(spec.ip.gateway)});
    if (!spec.ip.dns.empty()) {
        std::vector<std::string> dns;
        for (auto addr : spec.ip.dns) dns.push_back(FormatIPv4(addr));
        reg.WriteMultiString(path, spec.ip.dhcp ? "DhcpDNS" : "DNS", dns);
    }
}

AdapterState* PhoneNetwork::FindLocked(std::string_view name) {
    return const_cast<AdapterState*>(std::as_const(*this).FindLocked(name));
}

const AdapterState* PhoneNetwork::FindLocked(std::string_view name) const {
    std::string key = Trim(name);
    for (const auto& adapter : adapters_) {
        if (EqualNoCase(adapter.spec.name, key) || EqualNoCase(adapter.spec.busName, key))
            return &adapter;
    }
    return nullptr;
}

void PhoneNetwork::UpdatePresenceLocked(AdapterState& adapter) {
    Presence p = adapter.spec.presence;
    if (p != Presence::Manual && p != Presence::Cellular)
        adapter.present = triggers_[static_cast<size_t>(p)];
    bool up = adapter.present && adapter.linkUp;
    if (up && !adapter.up) BringUpLocked(adapter);
    if (!up && adapter.up) BringDownLocked(adapter);
}

void PhoneNetwork::BringUpLocked(AdapterState& adapter) {
    adapter.up = true;
    if (EqualNoCase(adapter.spec.name, "Cellular Line")) {
        adapter.ifIndex = 1;
    } else if (EqualNoCase(adapter.spec.name, "Cellular Line 2")) {
        adapter.ifIndex = 2;
    } else {
        adapter.ifIndex = nextIndex_++;
    }
    adapter.counters = AdapterCounters{};
    ReadTcpipLocked(adapter);
}

void PhoneNetwork::BringDownLocked(AdapterState& adapter) {
    adapter.up = false;
    adapter.ifIndex = 0;
}

void PhoneNetwork::ReadTcpipLocked(AdapterState& adapter) {
    if (adapter.spec.kind == AdapterKind::Cellular) {
        // The network hands the line its address; line 2 gets the next block.
        adapter.ip = IpConfig{};
        adapter.ip.dhcp = true;
        adapter.ip.address = cellular_.address + (adapter.ifIndex == 2 ? 4 : 0);
        adapter.ip.mask = cellular_.mask;
        return;
    }
    RegistryAccess reg(registry_);
    std::string path = TcpipPath(adapter.spec.name);
    IpConfig ip;
    if (!reg.KeyExists(path)) {
        adapter.ip = adapter.spec.ip;
        return;
    }
    ip.dhcp = reg.ReadDword(path, "EnableDHCP").value_or(1) != 0;
    const char* addrName = ip.dhcp ? "DhcpIpAddress" : "IpAddress";
    const char* maskName = ip.dhcp ? "DhcpSubnetMask" : "SubnetMask";
    const char* gwName = ip.dhcp ? "DhcpDefaultGateway" : "DefaultGateway";
    const char* dnsName = ip.dhcp ? "DhcpDNS" : "DNS";
    ip.address = FirstAddress(reg, path, addrName);
    ip.mask = FirstAddress(reg, path, maskName);
    ip.gateway = FirstAddress(reg, path, gwName);
    if (auto dns = reg.ReadStrings(path, dnsName)) {
        for (const auto& text : *dns)
            if (auto addr = ParseIPv4(Trim(text))) ip.dns.push_back(*addr);
    }
    if (ip.dhcp && ip.address == 0 && adapter.spec.ip.address != 0) {
        // The other end's DHCP server (an access point, the computer on USB) answers
        // with what the profile says.
        ip.address = adapter.spec.ip.address;
        ip.mask = adapter.spec.ip.mask;
        if (ip.gateway == 0) ip.gateway = adapter.spec.ip.gateway;
    }
    // Limited to ad-hoc networks, the radio no longer joins the access point whose DHCP
    // server gave the address.
    if (adapter.spec.kind == AdapterKind::Wifi && ip.dhcp && WifiNetworks(registry_).Filter() == 0) {
        ip.address = 0;
        ip.gateway = 0;
    }
    if (ip.address == 0) ip.mask = 0;
    adapter.ip = ip;
}

void PhoneNetwork::SetTrigger(Presence trigger, bool on) {
    {
        std::lock_guard lock(mutex_);
        Advance();
        SyncLocked();
        triggers_[static_cast<size_t>(trigger)] = on;
        for (auto& adapter : adapters_)
            if (adapter.spec.presence == trigger) UpdatePresenceLocked(adapter);
        SaveWorldLocked();
    }
    Notify();
}

bool PhoneNetwork::Trigger(Presence trigger) const {
    std::lock_guard lock(mutex_);
    return triggers_[static_cast<size_t>(trigger)];
}

bool PhoneNetwork::SetAdapterPresent(std::string_view name, bool present) {
    {
        std::lock_guard lock(mutex_);
        Advance();
        SyncLocked();
        AdapterState* adapter = FindLocked(name);
        if (!adapter) return false;
        adapter->present = present;
        if (adapter->spec.presence != Presence::Cellular) adapter->spec.presence = Presence::Manual;
        UpdatePresenceLocked(*adapter);
        SaveWorldLocked();
    }
    Notify();
    return true;
}

bool PhoneNetwork::SetLinkUp(std::string_view name, bool up) {
    {
        std::lock_guard lock(mutex_);
        Advance();
        SyncLocked();
        AdapterState* adapter = FindLocked(name);
        if (!adapter) return false;
        adapter->linkUp = up;
        UpdatePresenceLocked(*adapter);
        SaveWorldLocked();
    }
    Notify();
    return true;
}

bool PhoneNetwork::JoinClient(const ClientState& client, std::string* error) {
    std::string name = Trim(client.name);
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (name.empty()) return fail("client name is empty");
    if (name.size() > 63) return fail("client name is longer than 63 characters");
    for (unsigned char c : name)
        if (c < 0x20 || c == '\\' || c == '"') return fail("client name holds a character that is not allowed");
    {
        std::lock_guard lock(mutex_);
        Advance();
        SyncLocked();
        for (const auto& existing : clients_)
            if (EqualNoCase(existing.name, name)) return fail("a client of that name is already there");
        ClientState added = client;
        added.name = name;
        added.address = 0;
        if (added.mac == MacAddress{}) added.mac = DerivedMac("client:" + name);
        // Only the digest is kept, in memory and in the database.
        if (!added.key.empty()) added.keyDigest = WifiNetworks::KeyDigest(added.key);
        added.key.clear();
        clients_.push_back(added);
        SaveWorldLocked();
    }
    Notify();
    return true;
}

bool PhoneNetwork::LeaveClient(std::string_view name) {
    {
        std::lock_guard lock(mutex_);
        Advance();
        SyncLocked();
        auto it = std::find_if(clients_.begin(), clients_.end(),
                               [&](const ClientState& c) { return EqualNoCase(c.name, Trim(name)); });
        if (it == clients_.end()) return false;
        std::string gone = it->name;
        clients_.erase(it);
        sharing_->OnClientLeft(gone);
        if (store_) store_->Batch([&] {
            store_->BumpVersion();
            store_->DeleteClient(gone);
        });
    }
    Notify();
    return true;
}

std::vector<ClientState> PhoneNetwork::Clients() const {
    std::lock_guard lock(mutex_);
    const_cast<PhoneNetwork*>(this)->Advance();
    return clients_;
}

void PhoneNetwork::SetCellNetwork(CellNetwork state) {
    {
        std::lock_guard lock(mutex_);
        Advance();
        SyncLocked();
        cellNetwork_ = state;
        SaveWorldLocked();
    }
    Notify();
}

void PhoneNetwork::SetRoaming(bool roaming) {
    {
        std::lock_guard lock(mutex_);
        RegistryAccess reg(registry_);
        DWORD status = reg.ReadDword(kPhoneStatusKey, "Status").value_or(0);
        status = roaming ? (status | kRoamingBit) : (status & ~kRoamingBit);
        reg.WriteDword(kPhoneStatusKey, "Status", status);
    }
    Notify();
}

CellularState PhoneNetwork::Cellular() const {
    std::lock_guard lock(mutex_);
    CellularState state;
    state.network = cellNetwork_;
    RegistryAccess reg(registry_);
    state.roaming = (reg.ReadDword(kPhoneStatusKey, "Status").value_or(0) & kRoamingBit) != 0;
    for (const auto& adapter : adapters_)
        if (adapter.spec.kind == AdapterKind::Cellular && adapter.present)
            state.connectedLine = adapter.spec.name;
    return state;
}

std::vector<AdapterState> PhoneNetwork::Adapters() const {
    std::lock_guard lock(mutex_);
    const_cast<PhoneNetwork*>(this)->Advance();
    return adapters_;
}

std::optional<AdapterState> PhoneNetwork::FindAdapter(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const_cast<PhoneNetwork*>(this)->Advance();
    const AdapterState* adapter = FindLocked(name);
    if (!adapter) return std::nullopt;
    return *adapter;
}

std::optional<AdapterState> PhoneNetwork::FindByIndex(DWORD ifIndex) const {
    std::lock_guard lock(mutex_);
    const_cast<PhoneNetwork*>(this)->Advance();
    for (const auto& adapter : adapters_)
        if (adapter.up && adapter.ifIndex == ifIndex) return adapter;
    return std::nullopt;
}

std::vector<std::string> PhoneNetwork::AdapterNames(AdapterKind kind) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& adapter : adapters_)
        if (adapter.spec.kind == kind) out.push_back(adapter.spec.name);
    return out;
}

bool PhoneNetwork::SetLineConnected(std::string_view line, bool connected) {
    {
        std::lock_guard lock(mutex_);
        Advance();
        SyncLocked();
        AdapterState* adapter = FindLocked(line);
        if (!adapter || adapter->spec.kind != AdapterKind::Cellular) return false;
        adapter->present = connected;
        UpdatePresenceLocked(*adapter);
        SaveWorldLocked();
    }
    Notify();
    return true;
}

bool PhoneNetwork::Rebind(std::string_view name) {
    std::lock_guard lock(mutex_);
    Advance();
        SyncLocked();
    AdapterState* adapter = FindLocked(name);
    if (!adapter) return false;
    ReadTcpipLocked(*adapter);
    SaveWorldLocked();
    return true;
}

bool PhoneNetwork::Bind(std::string_view name, std::string_view protocol) {
    std::lock_guard lock(mutex_);
    AdapterState* adapter = FindLocked(name);
    if (!adapter) return false;
    if (protocol.empty()) {
        // No protocol: bind the adapter to everything it had at start.
        for (const auto& p : adapter->spec.bindings)
            if (std::none_of(adapter->bindings.begin(), adapter->bindings.end(),
                             [&](const std::string& b) { return EqualNoCase(b, p); }))
                adapter->bindings.push_back(p);
        return true;
    }
    if (std::any_of(adapter->bindings.begin(), adapter->bindings.end(),
                    [&](const std::string& b) { return EqualNoCase(b, protocol); }))
        return true;
    adapter->bindings.emplace_back(protocol);
    return true;
}

bool PhoneNetwork::Unbind(std::string_view name, std::string_view protocol) {
    std::lock_guard lock(mutex_);
    AdapterState* adapter = FindLocked(name);
    if (!adapter) return false;
    if (protocol.empty()) {
        adapter->bindings.clear();
        return true;
    }
    std::erase_if(adapter->bindings, [&](const std::string& b) { return EqualNoCase(b, protocol); });
    return true;
}

void PhoneNetwork::SetForwarding(bool on) {
    std::lock_guard lock(mutex_);
    Advance();
    SyncLocked();
    forwarding_ = on;
    SaveWorldLocked();
}

void PhoneNetwork::WorldChanged() {
    std::lock_guard lock(mutex_);
    SaveWorldLocked();
}

bool PhoneNetwork::Forwarding() const {
    std::lock_guard lock(mutex_);
    return forwarding_;
}

uint32_t PhoneNetwork::NextRandom() {
    // xorshift32: fast, seeded, the same sequence on every host.
    std::lock_guard lock(mutex_);
    uint32_t x = random_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random_ = x;
    return x;
}

void PhoneNetwork::SetLastError(DWORD error) {
    if (threads_) threads_->SetLastError(error);
}

uint64_t PhoneNetwork::PhoneTime() const {
    std::lock_guard lock(mutex_);
    return phoneTime_;
}

void PhoneNetwork::AddTraffic(std::string_view name, uint64_t inBytes, uint64_t outBytes) {
    std::lock_guard lock(mutex_);
    AdapterState* adapter = FindLocked(name);
    if (!adapter || !adapter->up) return;
    auto& c = adapter->counters;
    c.inOctets += inBytes;
    c.outOctets += outBytes;
    uint64_t inPackets = (inBytes + 575) / 576;
    uint64_t outPackets = (outBytes + 575) / 576;
    c.inPackets += inPackets;
    c.outPackets += outPackets;
    // A rare damaged frame or full queue, as a radio link has.
    if (inPackets > 0 && NextRandom() % 4000 < inPackets) ++c.inErrors;
    if (outPackets > 0 && NextRandom() % 8000 < outPackets) ++c.outDiscards;
}

void PhoneNetwork::Advance() {
    std::lock_guard lock(mutex_);
    if (ticking_) return;
    DWORD now = clock_.GetTickCount();
    DWORD elapsed = now - lastTick_;
    if (elapsed == 0) return;
    lastTick_ = now;
    ticking_ = true;
    uint64_t remaining = elapsed;
    uint64_t steps = 0;
    while (remaining > 0) {
        uint64_t step = ++steps < kMaxSteps ? std::min<uint64_t>(remaining, kStepMs) : remaining;
        remaining -= step;
        phoneTime_ += step;
        for (auto& adapter : adapters_) {
            if (adapter.spec.kind != AdapterKind::Cellular || !adapter.up) continue;
            uint64_t bytes = cellular_.phoneRate * step / 1000;
            AddTraffic(adapter.spec.name, bytes * 7 / 10, bytes - bytes * 7 / 10);
        }
        sharing_->Advance(phoneTime_, step);
    }
    ticking_ = false;
}

void PhoneNetwork::SyncLocked() {
    // Take in what another process changed before changing the world ourselves, so that
    // our write does not undo theirs.
    if (!store_) return;
    switch (store_->ChangedByOthers()) {
        case WorldStore::Change::World: LoadWorldLocked(); break;
        case WorldStore::Change::Data: AdoptCountersLocked(); break;
        case WorldStore::Change::None: break;
    }
}

namespace {

// Whether the store already holds every row a save would write, as it would write it.
bool StoreHolds(WorldStore& store, const std::map<std::string, std::string>& world,
                const std::vector<WorldStore::AdapterRow>& adapters,
                const std::vector<WorldStore::ClientRow>& clients) {
    const auto storedWorld = store.ReadWorld();
    for (const auto& [key, value] : world) {
        auto it = storedWorld.find(key);
        if (it == storedWorld.end() || it->second != value) return false;
    }
    const auto storedAdapters = store.ReadAdapters();
    for (const auto& row : adapters) {
        auto it = std::find_if(storedAdapters.begin(), storedAdapters.end(),
                               [&](const WorldStore::AdapterRow& s) { return s.name == row.name; });
        if (it == storedAdapters.end() || it->present != row.present || it->link != row.link ||
            it->up != row.up || it->ifIndex != row.ifIndex || it->address != row.address)
            return false;
    }
    const auto storedClients = store.ReadClients();
    for (const auto& row : clients) {
        auto it = std::find_if(storedClients.begin(), storedClients.end(),
                               [&](const WorldStore::ClientRow& s) { return s.name == row.name; });
        if (it == storedClients.end() || it->mac != row.mac || it->rate != row.rate ||
            it->adapter != row.adapter || it->address != row.address ||
            it->keyDigest != row.keyDigest)
            return false;
    }
    return true;
}

}  // namespace

void PhoneNetwork::SaveWorldLocked() {
    if (!store_) return;
    std::map<std::string, std::string> world;
    for (size_t i = 0; i < triggers_.size(); ++i)
        world[std::string("trigger.") + kPresenceNames[i]] = triggers_[i] ? "1" : "0";
    world["cell.network"] = CellNetworkName(cellNetwork_);
    world["forwarding"] = forwarding_ ? "1" : "0";
    world["nat"] = sharing_->NatEnabled() ? "1" : "0";
    world["next-index"] = std::to_string(nextIndex_);
    std::vector<WorldStore::AdapterRow> adapters;
    for (const auto& adapter : adapters_) {
        WorldStore::AdapterRow row;
        row.name = adapter.spec.name;
        row.present = adapter.present;
        row.link = adapter.linkUp;
        row.up = adapter.up;
        row.ifIndex = adapter.ifIndex;
        row.address = adapter.up && adapter.ip.address ? FormatIPv4(adapter.ip.address) : "";
        adapters.push_back(std::move(row));
    }
    std::vector<WorldStore::ClientRow> clients;
    for (const auto& client : clients_) {
        clients.push_back({client.name, FormatMac(client.mac), client.adapter,
                           client.address ? FormatIPv4(client.address) : "", client.rate,
                           client.keyDigest});
    }
    store_->Batch([&] {
        // A save that would store what is already there writes nothing: no version bump
        // for the other processes to reload on, and no sync (each start saves the world
        // its radios come up in, which is mostly the one it left).
        if (StoreHolds(*store_, world, adapters, clients)) return;
        store_->BumpVersion();
        for (const auto& [key, value] : world) store_->WriteWorld(key, value);
        for (const auto& row : adapters) store_->WriteAdapterState(row);
        for (const auto& row : clients) store_->WriteClient(row);
    });
}

namespace {

// Counters move in the process that runs the traffic; another process takes them from
// the database when they are ahead of its own.
bool CountersAhead(const AdapterState& adapter, const WorldStore::AdapterRow& row) {
    const auto& mine = adapter.counters;
    return row.ifIndex == adapter.ifIndex &&
           row.counters[0] + row.counters[1] > mine.inOctets + mine.outOctets;
}

void TakeCounters(AdapterState& adapter, const WorldStore::AdapterRow& row) {
    AdapterCounters c;
    uint64_t* fields[] = {&c.inOctets, &c.outOctets, &c.inPackets, &c.outPackets,
                          &c.inDiscards, &c.outDiscards, &c.inErrors, &c.outErrors};
    for (int i = 0; i < 8; ++i) *fields[i] = row.counters[i];
    adapter.counters = c;
}

}  // namespace

void PhoneNetwork::AdoptCountersLocked() {
    for (const auto& row : store_->ReadAdapters()) {
        AdapterState* adapter = FindLocked(row.name);
        if (adapter && adapter->up && CountersAhead(*adapter, row)) TakeCounters(*adapter, row);
    }
}

void PhoneNetwork::LoadWorldLocked() {
    auto world = store_->ReadWorld();
    for (size_t i = 0; i < triggers_.size(); ++i) {
        auto it = world.find(std::string("trigger.") + kPresenceNames[i]);
        if (it != world.end()) triggers_[i] = it->second == "1";
    }
    if (auto it = world.find("cell.network"); it != world.end()) {
        cellNetwork_ = it->second == "down"     ? CellNetwork::Down
                       : it->second == "refuse" ? CellNetwork::Refuse
                                                : CellNetwork::Up;
    }
    // The drivers' switches outlive a program that ends without switching them off.
    if (auto it = world.find("forwarding"); it != world.end()) forwarding_ = it->second == "1";
    if (auto it = world.find("nat"); it != world.end()) sharing_->ApplyNatState(it->second == "1");
    if (auto it = world.find("next-index"); it != world.end())
        nextIndex_ = std::max<DWORD>(3, ParseNumber(it->second).value_or(3));
    for (const auto& row : store_->ReadAdapters()) {
        AdapterState* adapter = FindLocked(row.name);
        if (!adapter) continue;
        adapter->present = row.present;
        adapter->linkUp = row.link;
        if (row.up && row.ifIndex != 0) {
            bool wasUp = adapter->up && adapter->ifIndex == row.ifIndex;
            adapter->up = true;
            adapter->ifIndex = row.ifIndex;
            if (!wasUp || CountersAhead(*adapter, row)) TakeCounters(*adapter, row);
            if (!wasUp) ReadTcpipLocked(*adapter);
        } else if (adapter->up) {
            BringDownLocked(*adapter);
        }
    }
    std::vector<ClientState> loaded;
    for (const auto& row : store_->ReadClients()) {
        ClientState client;
        client.name = row.name;
        client.mac = ParseMac(row.mac).value_or(DerivedMac("client:" + row.name));
        client.rate = row.rate;
        client.adapter = row.adapter;
        client.keyDigest = row.keyDigest;
        for (const auto& existing : clients_)
            if (existing.name == row.name) client.address = existing.address;
        if (client.address == 0) client.address = ParseIPv4(row.address).value_or(0);
        loaded.push_back(client);
    }
    for (const auto& existing : clients_) {
        if (std::none_of(loaded.begin(), loaded.end(),
                         [&](const ClientState& c) { return c.name == existing.name; }))
            sharing_->OnClientLeft(existing.name);
    }
    clients_ = std::move(loaded);
}

bool PhoneNetwork::PollChanges() {
    bool reloaded = false;
    {
        std::lock_guard lock(mutex_);
        Advance();
        if (!store_) return false;
        switch (store_->ChangedByOthers()) {
            case WorldStore::Change::World:
                LoadWorldLocked();
                reloaded = true;
                break;
            case WorldStore::Change::Data:
                AdoptCountersLocked();
                break;
            case WorldStore::Change::None:
                break;
        }
        // Write only what moved since the last poll: an idle phone commits nothing.
        std::vector<uint64_t> now;
        for (const auto& adapter : adapters_) {
            const auto& c = adapter.counters;
            now.insert(now.end(), {adapter.ifIndex, c.inOctets, c.outOctets, c.inPackets,
                                   c.outPackets, c.inDiscards, c.outDiscards, c.inErrors,
                                   c.outErrors});
        }
        for (const auto& client : clients_) now.push_back(client.address);
        if (now != savedCounters_) {
            savedCounters_ = now;
            store_->Batch([&] {
                for (const auto& adapter : adapters_) {
                    WorldStore::AdapterRow row;
                    row.name = adapter.spec.name;
                    row.ifIndex = adapter.ifIndex;
                    const auto& c = adapter.counters;
                    uint64_t values[] = {c.inOctets, c.outOctets, c.inPackets, c.outPackets,
                                         c.inDiscards, c.outDiscards, c.inErrors, c.outErrors};
                    std::copy(std::begin(values), std::end(values), row.counters);
                    store_->WriteAdapterCounters(row);
                }
                // Only rows that are still there: a client another process just removed
                // must not come back.
                for (const auto& client : clients_)
                    store_->UpdateClientAddress(client.name,
                                                client.address ? FormatIPv4(client.address) : "");
            });
        }
    }
    if (reloaded) Notify();
    return reloaded;
}

void PhoneNetwork::StartPolling(MessageLoop& loop, DWORD periodMs) {
    StopPolling();
    pollLoop_ = &loop;
    pollTimer_ = loop.SetTimer(std::min<DWORD>(std::max<DWORD>(periodMs, 1), 500),
                               [this] { PollChanges(); });
}

void PhoneNetwork::StopPolling() {
    if (pollLoop_ && pollTimer_) pollLoop_->KillTimer(pollTimer_);
    pollLoop_ = nullptr;
    pollTimer_ = 0;
}

void PhoneNetwork::AddChangeListener(ChangeListener listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

void PhoneNetwork::Notify() {
    std::vector<ChangeListener> listeners;
    {
        std::lock_guard lock(mutex_);
        listeners = listeners_;
    }
    for (auto& listener : listeners) listener();
}

}  // namespace platform::sim::net
