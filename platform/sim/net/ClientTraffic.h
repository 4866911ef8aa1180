#pragma once
// What the simulated sharing service keeps per client beyond its lease: when it joined,
// the bytes it sent and received through the translator and when it last did, and the
// block list the service enforces (HKLM\Comm\ConnectionSharing\BlockedHardwareAddresses,
// see platform/ClientTable.h), read on every step so that a change applies at once.
//
// Owned by SharingService and used under PhoneNetwork's lock.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/net/PhoneNetwork.h"

namespace platform {
class Registry;
}

namespace platform::sim::net {

struct ClientFigures {
    uint64_t joined = 0;      // phone time (ms) the service first saw it on the network
    uint64_t lastActive = 0;  // phone time of its latest forwarded byte; `joined` until then
    uint64_t bytesIn = 0;     // from the client
    uint64_t bytesOut = 0;    // to the client
};

class ClientTraffic {
public:
    // Re-reads the block list; an absent or unreadable value blocks nobody.
    void ReadBlocks(Registry& registry);
    bool Blocked(const MacAddress& mac) const { return blocked_.count(mac) != 0; }

    // The client is on the network at `now` (starts its figures the first time).
    void Seen(const std::string& client, uint64_t now);
    void Count(const std::string& client, uint64_t fromClient, uint64_t toClient, uint64_t now);
    void Forget(const std::string& client) { figures_.erase(client); }
    bool Known(const std::string& client) const { return figures_.count(client) != 0; }
    // Zeros when the service has not seen the client yet.
    ClientFigures Figures(const std::string& client) const;

    // "00:1a:2b:3c:4d:5e" or with "-" between the groups, any case; false otherwise.
    static bool ParseMacText(const std::string& text, MacAddress* mac);

private:
    std::map<std::string, ClientFigures> figures_;
    std::set<MacAddress> blocked_;
};

}  // namespace platform::sim::net
