// Client controls of the network model kept apart from its adapter and line model.
#include <algorithm>
#include <cctype>

#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/WorldStore.h"

namespace platform::sim::net {

bool PhoneNetwork::SetClientRate(std::string_view name, DWORD rate) {
    auto same = [&](const ClientState& c) {
        return c.name.size() == name.size() &&
               std::equal(c.name.begin(), c.name.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    {
        std::lock_guard lock(mutex_);
        // The traffic so far runs at the old rate.
        Advance();
        SyncLocked();
        auto it = std::find_if(clients_.begin(), clients_.end(), same);
        if (it == clients_.end()) return false;
        it->rate = rate;
        SaveWorldLocked();
    }
    Notify();
    return true;
}

}  // namespace platform::sim::net
