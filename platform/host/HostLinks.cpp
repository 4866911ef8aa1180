/*
 * Keeps the host's network links as the engine sees them and moves settings between those links,
 * the registry and the kernel. Refresh reads kernel links and IPv4 addresses, classifies each link
 * (a registry value can override the kind), maps it to an engine name and swaps the result in
 * under mutex_. The lookups and Snapshot then return copies from that list. FillRegistry writes
 * the host's addresses into each link's TCP/IP key, and Rebind goes the other way, applying a
 * static address from that key to the kernel. Kernel changes are noted in records_, so Rebind and
 * SetForwarding can tell their own address or switch value from the host's and give it back.
 */
#include "platform/host/HostLinks.h"

#include <algorithm>
#include <fstream>

#include "platform/host/DhcpServerConfig.h"
#include "platform/host/KernelRecords.h"
#include "platform/host/NftRules.h"
#include "platform/sim/net/RegistryAccess.h"

namespace platform::host {
namespace {

using platform::sim::net::RegistryAccess;

// Engine name X gives Comm\X\Parms\TcpIp.
std::string TcpipKey(const std::string& engineName) { return "Comm\\" + engineName + "\\Parms\\TcpIp"; }

std::string AddressText(uint32_t address, int prefix) {
    return FormatAddress(address) + "/" + std::to_string(prefix);
}

// Parses "a.b.c.d/n"; a missing slash, a bad address, a non-numeric prefix or a prefix outside 0
// to 32 fails.
bool ParseAddressText(const std::string& text, uint32_t* address, int* prefix) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    auto a = ParseAddress(text.substr(0, slash));
    if (!a) return false;
    try {
        *prefix = std::stoi(text.substr(slash + 1));
    } catch (...) {
        return false;
    }
    *address = *a;
    return *prefix >= 0 && *prefix <= 32;
}

// Only the first string of a multi-string value counts; a missing or empty value gives nothing.
std::optional<uint32_t> FirstAddress(RegistryAccess& reg, const std::string& key, const char* value) {
    auto texts = reg.ReadStrings(key, value);
    if (!texts || texts->empty()) return std::nullopt;
    return ParseAddress((*texts)[0]);
}

std::string ForwardingPath(const std::string& linuxName) {
    return "/proc/sys/net/ipv4/conf/" + linuxName + "/forwarding";
}

}  // namespace

// The name is checked with IsPlainLinkName before it goes into the /proc path. Only "0" or "1" is
// accepted, so any other content reads as nothing.
std::optional<std::string> ReadForwarding(const std::string& linuxName) {
    if (!IsPlainLinkName(linuxName)) return std::nullopt;
    std::ifstream in(ForwardingPath(linuxName));
    std::string value;
    if (!(in >> value) || (value != "0" && value != "1")) return std::nullopt;
    return value;
}

bool WriteForwarding(const std::string& linuxName, const std::string& value) {
    if (!IsPlainLinkName(linuxName)) return false;
    std::ofstream out(ForwardingPath(linuxName));
    out << value << "\n";
    // Success is judged by the flush, which is when the write reaches the file.
    return static_cast<bool>(out.flush());
}

// Both reads run before either result is checked. The kernel is read without the lock and only the
// final swap holds it, so readers see the old list or the new one, never a mix.
bool HostLinks::Refresh(std::string* error) {
    auto links = ReadLinks(error);
    auto addresses = ReadAddresses(error);
    if (!links || !addresses) return false;
    RegistryAccess reg(registry_);
    std::vector<std::pair<std::string, LinkKind>> kinds;
    for (const LinkState& link : *links) {
        LinkKind kind = ClassifyLink(ReadLinkFacts(link));
        // A value named after the Linux link under kKindOverrideKey replaces the classified kind
        // when it parses.
        if (auto setting = reg.ReadString(kKindOverrideKey, link.name))
            if (auto given = ParseLinkKind(*setting)) kind = *given;
        kinds.emplace_back(link.name, kind);
    }
    std::vector<HostLink> presented;
    for (const PresentedLink& p : PresentLinks(kinds)) {
        auto it = std::find_if(links->begin(), links->end(), [&](const LinkState& l) { return l.name == p.linuxName; });
        HostLink link;
        link.state = *it;
        link.kind = p.kind;
        link.engineName = p.engineName;
        // Addresses are matched to the link by kernel index.
        for (const AddressState& a : *addresses)
            if (a.index == it->index) link.addresses.push_back(a);
        presented.push_back(std::move(link));
    }
    std::lock_guard lock(mutex_);
    links_ = std::move(presented);
    return true;
}

std::vector<HostLink> HostLinks::Snapshot() const {
    std::lock_guard lock(mutex_);
    return links_;
}

// Case-insensitive, unlike ByLinuxName, which matches exactly.
std::optional<HostLink> HostLinks::ByEngineName(const std::string& name) const {
    auto upper = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return s;
    };
    std::lock_guard lock(mutex_);
    for (const HostLink& link : links_)
        if (upper(link.engineName) == upper(name)) return link;
    return std::nullopt;
}

std::optional<HostLink> HostLinks::ByLinuxName(const std::string& name) const {
    std::lock_guard lock(mutex_);
    for (const HostLink& link : links_)
        if (link.state.name == name) return link;
    return std::nullopt;
}

std::optional<HostLink> HostLinks::ByIndex(int index) const {
    std::lock_guard lock(mutex_);
    for (const HostLink& link : links_)
        if (link.state.index == index) return link;
    return std::nullopt;
}

// Works from the last Refresh, so call Refresh first for current state.
void HostLinks::FillRegistry() {
    RegistryAccess reg(registry_);
    const std::vector<HostLink> links = Snapshot();
    // The phone's own adapter names stand for devices; one this host lacks is not offered.
    for (const char* phoneName : {"RNDISFN1", "BTPAN1"}) {
        const bool present = std::any_of(links.begin(), links.end(),
                                         [&](const HostLink& l) { return l.engineName == phoneName; });
        // Comm\RNDISFN1 and Comm\BTPAN1 are removed unless a presented link carries that engine
        // name.
        if (!present) reg.DeleteKey(std::string("Comm\\") + phoneName);
    }
    for (const HostLink& link : links) {
        // Cellular and loopback links get no TCP/IP key.
        if (link.kind == LinkKind::Cellular || link.state.loopback) continue;
        const std::string key = TcpipKey(link.engineName);
        // The link's whole Comm key is removed and only the TCP/IP key is recreated, so any
        // earlier values under it are gone.
        reg.DeleteKey("Comm\\" + link.engineName);
        reg.CreateKey(key);
        // The addresses this program added are its own, not the host's.
        std::vector<std::string> addresses, masks;
        for (const AddressState& a : link.addresses) {
            int prefix = 0;
            // The address recorded as added by this program is left out, so a later Rebind does
            // not read it back as the host's own.
            if (AddedAddress(link.state.name, &prefix) == a.address) continue;
            addresses.push_back(FormatAddress(a.address));
            masks.push_back(FormatAddress(PrefixMask(a.prefix)));
        }
        // With no host address left, the link is marked DHCP, so Rebind will add nothing to it.
        reg.WriteDword(key, "EnableDHCP", addresses.empty() ? 1 : 0);
        if (!addresses.empty()) {
            reg.WriteMultiString(key, "IpAddress", addresses);
            reg.WriteMultiString(key, "SubnetMask", masks);
        }
    }
}

// Returns the first address record for the link, or 0 when there is none; in that case prefix is
// left as it was.
uint32_t HostLinks::AddedAddress(const std::string& linuxName, int* prefix) const {
    for (const KernelRecord& r : records_.Records()) {
        uint32_t address = 0;
        int length = 0;
        if (r.kind == KernelRecord::Kind::Address && r.link == linuxName && ParseAddressText(r.value, &address, &length)) {
            if (prefix) *prefix = length;
            return address;
        }
    }
    return 0;
}

bool HostLinks::Rebind(const std::string& engineName, std::string* error) {
    Refresh();
    auto link = ByEngineName(engineName);
    if (!link) {
        // A link that went away took its addresses with it; the user heard of it already.
        const std::vector<KernelRecord> records = records_.Records();
        for (const KernelRecord& r : records)
            if (r.kind == KernelRecord::Kind::Address && !ByLinuxName(r.link)) records_.Remove(r, nullptr);
        if (error) error->clear();
        return false;
    }
    RegistryAccess reg(registry_);
    const std::string key = TcpipKey(link->engineName);
    std::optional<uint32_t> address, mask;
    if (reg.ReadDword(key, "EnableDHCP").value_or(1) == 0) {
        address = FirstAddress(reg, key, "IpAddress");
        mask = FirstAddress(reg, key, "SubnetMask");
    }
    const int wantedPrefix = mask ? MaskPrefix(*mask) : 0;
    int ownPrefix = 0;
    const uint32_t own = AddedAddress(link->state.name, &ownPrefix);
    // The address added earlier is taken off unless it is exactly the wanted address and prefix.
    // Errors saying it is already absent still let its record go.
    if (own != 0 && !(address && *address == own && wantedPrefix == ownPrefix)) {
        std::string why;
        if (!DeleteAddress(link->state.index, own, ownPrefix, &why) && why.find("Cannot assign") == std::string::npos &&
            why.find("No such") == std::string::npos) {
            if (error) *error = "cannot remove " + AddressText(own, ownPrefix) + " from " + link->state.name + ": " + why;
            return false;
        }
        records_.Remove({KernelRecord::Kind::Address, link->state.name, AddressText(own, ownPrefix)}, nullptr);
    }
    if (!address || *address == 0 || wantedPrefix == 0) return true;
    const bool there = std::any_of(link->addresses.begin(), link->addresses.end(), [&](const AddressState& a) {
        return a.address == *address && a.prefix == wantedPrefix;
    });
    // The link already has that address with that prefix, so nothing is added or recorded.
    if (there) return true;
    const KernelRecord record{KernelRecord::Kind::Address, link->state.name, AddressText(*address, wantedPrefix)};
    // The record is written before the kernel change and taken back if that change fails, so
    // records_ lists the address whenever the kernel may hold it.
    if (!records_.Add(record, error)) return false;
    std::string why;
    if (!AddAddress(link->state.index, *address, wantedPrefix, &why)) {
        records_.Remove(record, nullptr);
        if (error) *error = "cannot give " + link->state.name + " the address " + record.value + ": " + why;
        return false;
    }
    // Refreshed so the snapshot shows the new address.
    Refresh();
    return true;
}

// Turning on sets each named link's switch to 1 and records its value from before the first change
// only once, so repeated calls keep the original. A link whose switch cannot be read is skipped
// and reported, and a failed record write stops at once. Turning off ignores the names and gives
// back every recorded switch.
bool HostLinks::SetForwarding(const std::vector<std::string>& linuxNames, bool on, std::string* error) {
    bool ok = true;
    if (on) {
        for (const std::string& name : linuxNames) {
            auto before = ReadForwarding(name);
            if (!before) {
                if (error) *error = "the forwarding switch of " + name + " cannot be read";
                ok = false;
                continue;
            }
            const bool recorded = std::any_of(records_.Records().begin(), records_.Records().end(),
                                              [&](const KernelRecord& r) {
                                                  return r.kind == KernelRecord::Kind::Forwarding && r.link == name;
                                              });
            if (!recorded && !records_.Add({KernelRecord::Kind::Forwarding, name, *before}, error)) return false;
            if (!WriteForwarding(name, "1")) {
                if (error) *error = "the forwarding switch of " + name + " cannot be set";
                ok = false;
            }
        }
        return ok;
    }
    const std::vector<KernelRecord> records = records_.Records();
    for (const KernelRecord& r : records) {
        if (r.kind != KernelRecord::Kind::Forwarding) continue;
        // A link that went away took its switch with it.
        if (ReadForwarding(r.link) && !WriteForwarding(r.link, r.value)) {
            if (error) *error = "the forwarding switch of " + r.link + " cannot be given back";
            ok = false;
            continue;
        }
        // Reached when the switch was given back or its link is gone; a switch that could not be
        // written keeps its record for a later call.
        records_.Remove(r, nullptr);
    }
    return ok;
}

}  // namespace platform::host
