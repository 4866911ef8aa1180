// The adapters: presence and interface indexes, their TCP/IP values and bindings, the
// IP driver's forwarding switch, and the reads the services make of them.
#include "platform/sim/net/PhoneNetwork.h"

#include <algorithm>
#include <utility>

#include "platform/Clock.h"
#include "platform/Threads.h"
#include "platform/sim/net/PhoneNetworkText.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SharingService.h"
#include "platform/sim/net/WifiNetworks.h"
#include "platform/sim/net/WorldStore.h"

namespace platform::sim::net {

using namespace nettext;

namespace {

// The first entry of a multi-string value, trimmed and parsed as IPv4; a missing value, an empty
// list or unparsable text gives 0.
uint32_t FirstAddress(RegistryAccess& reg, const std::string& path, const char* value) {
    auto texts = reg.ReadStrings(path, value);
    if (!texts || texts->empty()) return 0;
    return ParseIPv4(Trim((*texts)[0])).value_or(0);
}

}  // namespace

PhoneNetwork::PhoneNetwork(Registry& registry, Clock& clock, Faults& faults,
                           std::string databasePath, uint32_t seed, bool durable)
    : registry_(registry), clock_(clock), faults_(faults), random_(seed ? seed : 1) {
    // An empty path or a store that fails to open leaves store_ null.
    if (!databasePath.empty()) {
        store_ = std::make_unique<WorldStore>(databasePath, durable);
        if (!store_->ok()) store_.reset();
    }
    sharing_ = std::make_unique<SharingService>(*this);
    lastTick_ = clock_.GetTickCount();
}

PhoneNetwork::~PhoneNetwork() { StopPolling(); }

AdapterState* PhoneNetwork::FindLocked(std::string_view name) {
    // Reuses the const search; const is removed only from an adapter that this non-const object
    // owns.
    return const_cast<AdapterState*>(std::as_const(*this).FindLocked(name));
}

const AdapterState* PhoneNetwork::FindLocked(std::string_view name) const {
    // The name is trimmed and compared without regard to case against each adapter's name and bus
    // name; the first match in adapters_ order wins.
    std::string key = Trim(name);
    for (const auto& adapter : adapters_) {
        if (EqualNoCase(adapter.spec.name, key) || EqualNoCase(adapter.spec.busName, key))
            return &adapter;
    }
    return nullptr;
}

void PhoneNetwork::UpdatePresenceLocked(AdapterState& adapter) {
    Presence p = adapter.spec.presence;
    // Manual and Cellular adapters keep their present flag as set; the others follow the trigger
    // their presence value indexes.
    if (p != Presence::Manual && p != Presence::Cellular)
        adapter.present = triggers_[static_cast<size_t>(p)];
    // An adapter is up only when it is both present and linked. Bring-up and bring-down run only
    // on a change, so repeated calls do not renumber it.
    bool up = adapter.present && adapter.linkUp;
    if (up && !adapter.up) BringUpLocked(adapter);
    if (!up && adapter.up) BringDownLocked(adapter);
}

void PhoneNetwork::BringUpLocked(AdapterState& adapter) {
    adapter.up = true;
    // The two cellular lines get fixed indexes 1 and 2. Any other adapter takes nextIndex_ on each
    // bring-up, so one brought down and up again gets a new index.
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
    // A down adapter keeps its IP values but loses its index; FindByIndex skips it.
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
    // Without a TCP/IP key, the profile's values are used unchanged and the Wi-Fi filter check
    // below is skipped.
    if (!reg.KeyExists(path)) {
        adapter.ip = adapter.spec.ip;
        return;
    }
    // A missing EnableDHCP means DHCP is on, and the Dhcp-prefixed values are read instead of the
    // static ones.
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
        // A gateway found in the registry is kept; only a missing one takes the profile's.
        if (ip.gateway == 0) ip.gateway = adapter.spec.ip.gateway;
    }
    // Limited to ad-hoc networks, the radio no longer joins the access point whose DHCP
    // server gave the address.
    if (adapter.spec.kind == AdapterKind::Wifi && ip.dhcp && WifiNetworks(registry_).Filter() == 0) {
        ip.address = 0;
        ip.gateway = 0;
    }
    // An adapter with no address also gets no mask.
    if (ip.address == 0) ip.mask = 0;
    adapter.ip = ip;
}

void PhoneNetwork::SetTrigger(Presence trigger, bool on) {
    {
        std::lock_guard lock(mutex_);
        // Mutators keep one order under the lock: Advance, SyncLocked, the change, then
        // SaveWorldLocked. Notify runs after the lock is released, so a listener may call back
        // into the network.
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
        // Setting presence explicitly switches the adapter to Manual, so later trigger changes no
        // longer override it; a Cellular adapter keeps its kind.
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

std::vector<AdapterState> PhoneNetwork::Adapters() const {
    std::lock_guard lock(mutex_);
    // Reads also call Advance first, through a const_cast, and return copies so callers hold no
    // pointer into adapters_.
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
    // Does not Advance; lists adapters of the kind whether or not they are present or up.
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& adapter : adapters_)
        if (adapter.spec.kind == kind) out.push_back(adapter.spec.name);
    return out;
}

bool PhoneNetwork::Rebind(std::string_view name) {
    std::lock_guard lock(mutex_);
    Advance();
        SyncLocked();
    AdapterState* adapter = FindLocked(name);
    if (!adapter) return false;
    // Rereads the registry values even when the adapter is down.
    ReadTcpipLocked(*adapter);
    SaveWorldLocked();
    return true;
}

bool PhoneNetwork::Bind(std::string_view name, std::string_view protocol) {
    // Bind and Unbind change the bindings in memory only: no Advance, sync, save or Notify.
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
    // Binding a protocol already bound, in any letter case, succeeds without a duplicate; false
    // comes only from an unknown adapter.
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
    // Removes every binding that matches without regard to case; an unbound protocol still
    // succeeds.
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

// Saves without Advance or SyncLocked.
void PhoneNetwork::WorldChanged() {
    std::lock_guard lock(mutex_);
    SaveWorldLocked();
}

bool PhoneNetwork::Forwarding() const {
    std::lock_guard lock(mutex_);
    return forwarding_;
}

void PhoneNetwork::SetLastError(DWORD error) {
    // With no Threads set, the error is dropped.
    if (threads_) threads_->SetLastError(error);
}

void PhoneNetwork::AddChangeListener(ChangeListener listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

void PhoneNetwork::Notify() {
    // Listeners are copied under the lock and called outside it; one added during this call is not
    // run until the next Notify.
    std::vector<ChangeListener> listeners;
    {
        std::lock_guard lock(mutex_);
        listeners = listeners_;
    }
    for (auto& listener : listeners) listener();
}

}  // namespace platform::sim::net
