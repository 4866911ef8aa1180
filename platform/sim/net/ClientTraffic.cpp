#include "platform/sim/net/ClientTraffic.h"

#include "platform/sim/net/RegistryAccess.h"

namespace platform::sim::net {
namespace {

constexpr const char* kSharingKey = "Comm\\ConnectionSharing";
constexpr const char* kBlockedValue = "BlockedHardwareAddresses";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ClientTraffic::ParseMacText(const std::string& text, MacAddress* mac) {
    if (text.size() != 17) return false;
    MacAddress parsed{};
    for (size_t i = 0; i < 6; ++i) {
        const int high = HexDigit(text[i * 3]);
        const int low = HexDigit(text[i * 3 + 1]);
        if (high < 0 || low < 0) return false;
        if (i < 5 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-') return false;
        parsed[i] = static_cast<uint8_t>(high * 16 + low);
    }
    *mac = parsed;
    return true;
}

void ClientTraffic::ReadBlocks(Registry& registry) {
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
    if (fromClient + toClient > 0) f.lastActive = now;
}

ClientFigures ClientTraffic::Figures(const std::string& client) const {
    auto it = figures_.find(client);
    return it == figures_.end() ? ClientFigures{} : it->second;
}

}  // namespace platform::sim::net
