// Reading the device profile into the network model, and the adapters' registry
// keys it creates.
#include "platform/sim/net/PhoneNetwork.h"

#include <algorithm>
#include <map>

#include "platform/sim/IniFile.h"
#include "platform/sim/net/PhoneNetworkText.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/WorldStore.h"

namespace platform::sim::net {

using namespace nettext;

namespace {

// Indexed by AdapterKind's numeric value, so the order must follow the enum; these words are the
// default description.
constexpr const char* kKindWords[] = {"Cellular", "WiMAX", "Wifi", "USB", "Bluetooth", "Other"};

}  // namespace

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
    // Section names are stored lowercased, so they match case-insensitively, and two sections with
    // the same name merge their entries in file order.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
    std::vector<std::string> order;
    for (const auto& section : ini.Sections()) {
        std::string name = Trim(section.name);
        // Adapter section names are normalised, e.g. "Adapter  WLAN1 " becomes "adapter WLAN1",
        // and remembered so they can be checked against the list later.
        if (Lower(name).rfind("adapter ", 0) == 0) {
            name = "adapter " + Trim(std::string_view(name).substr(8));
            order.push_back(name);
        }
        auto& entries = sections[Lower(name)];
        // Keys are trimmed and lowercased; values are only trimmed, so their case survives.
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
        // If "list" appears more than once, the last one wins; with no [adapters] section no
        // adapters are configured.
        for (auto& [key, value] : *list)
            if (key == "list") names = SplitList(value);
    }
    for (const auto& name : names) {
        // The name becomes part of the registry path HKLM\Comm\<name>\Parms\TCPIP, where a
        // backslash would add a level.
        if (name.find('\\') != std::string::npos)
            return fail("adapter name must not contain a backslash: " + name);
        auto* values = findSection("adapter " + name);
        if (!values) return fail("missing section [adapter " + name + "]");
        AdapterSpec spec;
        spec.name = name;
        spec.busName = name;
        // Defaults are set before the keys are read. A repeated key overwrites the earlier value,
        // except dns, which appends.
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
                // Only yes, true (any case) or 1 turn the key on; any other value, "on" included,
                // turns it off.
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
                    // Any value other than the two DHCP forms is read as a static address with its
                    // prefix.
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
        // Cellular adapters always get cellular presence, whatever presence says, and get no
        // registry key unless the registry key is given explicitly.
        if (spec.kind == AdapterKind::Cellular) {
            spec.presence = Presence::Cellular;
            if (!registrySet) spec.registryKey = false;
        }
        // For example, kind = wifi with no description gives "Wifi".
        spec.description = description.empty() ? kKindWords[static_cast<size_t>(spec.kind)]
                                                : description;
        specs.push_back(std::move(spec));
    }
    // Each adapter section must be named in the list, compared ignoring case. Listed names without
    // a section already failed above.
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
            // Every key other than address is parsed as a number first, so an unknown key with a
            // non-numeric value reports "bad number".
            auto number = ParseNumber(value);
            if (!number) return fail("bad number: " + value);
            if (key == "connect-delay") cell.connectDelayMs = *number;
            else if (key == "phone-rate") cell.phoneRate = *number;
            else return fail("unknown cellular key: " + key);
        }
    }
    // The outputs are written only after everything parsed, so a failure leaves the caller's
    // values untouched.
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
    // Parsing happens before the lock is taken, and a bad profile returns before anything is
    // changed.
    if (!ParseProfile(profile, &specs, &cell, error)) return false;
    {
        std::lock_guard lock(mutex_);
        // Traffic so far is brought up to now and credited to the adapters being replaced.
        Advance();
        cellular_ = cell;
        // The adapter list is replaced wholesale; clients and triggers are kept.
        adapters_.clear();
        for (auto& spec : specs) {
            // Registry keys are created first. An existing key is left as it is, so values already
            // in the registry win over the profile.
            EnsureRegistryKeysLocked(spec);
            AdapterState state;
            state.spec = spec;
            state.bindings = spec.bindings;
            state.ip = spec.ip;
            adapters_.push_back(std::move(state));
        }
        // Presence is worked out from the triggers only once every adapter is in place.
        for (auto& adapter : adapters_) UpdatePresenceLocked(adapter);
        if (store_) {
            // An empty database is seeded with this process's state; otherwise the saved world
            // overrides what the profile just set.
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
    // Adapters with registry = no, and cellular ones by default, get no key at all.
    if (!spec.registryKey) return;
    RegistryAccess reg(registry_);
    std::string path = TcpipPath(spec.name);
    // An existing key is left entirely alone; no missing values are added to it.
    if (reg.KeyExists(path)) return;
    reg.WriteDword(path, "EnableDHCP", spec.ip.dhcp ? 1 : 0);
    // A static adapter gets IpAddress and SubnetMask. A DHCP adapter with an address gets them as
    // a Dhcp lease, and a DHCP adapter without one gets only EnableDHCP.
    if (!spec.ip.dhcp) {
        reg.WriteMultiString(path, "IpAddress", {FormatIPv4(spec.ip.address)});
        reg.WriteMultiString(path, "SubnetMask", {FormatIPv4(spec.ip.mask)});
    } else if (spec.ip.address != 0) {
        // What the network's own DHCP server would hand out.
        reg.WriteMultiString(path, "DhcpIpAddress", {FormatIPv4(spec.ip.address)});
        reg.WriteMultiString(path, "DhcpSubnetMask", {FormatIPv4(spec.ip.mask)});
    }
    // For DHCP adapters, the gateway and DNS go under the Dhcp-prefixed names, as if the server
    // had supplied them.
    if (spec.ip.gateway != 0)
        reg.WriteMultiString(path, spec.ip.dhcp ? "DhcpDefaultGateway" : "DefaultGateway",
                             {FormatIPv4(spec.ip.gateway)});
    if (!spec.ip.dns.empty()) {
        std::vector<std::string> dns;
        for (auto addr : spec.ip.dns) dns.push_back(FormatIPv4(addr));
        reg.WriteMultiString(path, spec.ip.dhcp ? "DhcpDNS" : "DNS", dns);
    }
}

}  // namespace platform::sim::net
