/*
 * Keeps per-client timing and byte counts in a map keyed by the client string, and a set of
 * blocked hardware addresses rebuilt from the registry by each ReadBlocks. Count calls Seen first,
 * so counting bytes for a client not yet seen also starts its figures.
 */
#include "platform/sim/net/ClientTraffic.h"

#include "platform/ClientTable.h"
#include "platform/sim/net/RegistryAccess.h"

namespace platform::sim::net {
namespace {

constexpr const char* kSharingKey = "Comm\\ConnectionSharing";
constexpr const char* kBlockedValue = "BlockedHardwareAddresses";

}  // namespace

bool ClientTraffic::ParseMacText(const std::string& text, MacAddress* mac) {
    return ParseBlockedMac(text, mac);
}

void ClientTraffic::ReadBlocks(Registry& registry) {
    // Cleared first, so a removed or unreadable value leaves nobody blocked rather than keeping
    // the previous list.
    blocked_.clear();
    RegistryAccess reg(registry);
    auto entries = reg.ReadStrings(kSharingKey, kBlockedValue);
    if (!entries) return;
    // Entries that are no address are skipped, as the service skips unusable rules.
    for (const auto& entry : *entries) {
        MacAddress mac{};
        if (ParseMacText(entry, &mac)) blocked_.insert(mac);
    }
}

void ClientTraffic::Seen(const std::string& client, uint64_t now) {
    // try_emplace leaves an existing entry untouched, so `joined` keeps the time of the first
    // sighting.
    auto [it, added] = figures_.try_emplace(client);
    if (added) {
        it->second.joined = now;
        it->second.lastActive = now;
    }
}

void ClientTraffic::Count(const std::string& client, uint64_t fromClient, uint64_t toClient,
                          uint64_t now) {
    Seen(client, now);
    ClientFigures& f = figures_[client];
    f.bytesIn += fromClient;
    f.bytesOut += toClient;
    // A zero-byte count keeps lastActive; e.g. after joining at 100, Count(c, 0, 0, 900) leaves
    // lastActive at 100.
    if (fromClient + toClient > 0) f.lastActive = now;
}

ClientFigures ClientTraffic::Figures(const std::string& client) const {
    auto it = figures_.find(client);
    return it == figures_.end() ? ClientFigures{} : it->second;
}

}  // namespace platform::sim::net
