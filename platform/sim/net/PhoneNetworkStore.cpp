// The network model across processes: saving the world, taking in what others
// changed, and the poll that does it.
#include "platform/sim/net/PhoneNetwork.h"

#include <algorithm>
#include <map>

#include "platform/MessageLoop.h"
#include "platform/sim/net/PhoneNetworkText.h"
#include "platform/sim/net/SharingService.h"
#include "platform/sim/net/WorldStore.h"

namespace platform::sim::net {

using namespace nettext;

// Callers hold mutex_ and call this before changing the world. A World change reloads everything,
// which also takes in counters. A Data change only adopts counters. With no store_ nothing
// happens.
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
    // Only the keys and rows this save would write are compared. Stored keys or rows that the save
    // does not mention never make the result false.
    for (const auto& [key, value] : world) {
        auto it = storedWorld.find(key);
        if (it == storedWorld.end() || it->second != value) return false;
    }
    const auto storedAdapters = store.ReadAdapters();
    for (const auto& row : adapters) {
        auto it = std::find_if(storedAdapters.begin(), storedAdapters.end(),
                               [&](const WorldStore::AdapterRow& s) { return s.name == row.name; });
        // Rows are matched by name. Counters are left out of the comparison because
        // SaveWorldLocked never fills them in its rows.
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

// All three row sets are built from live state first. The comparison and the writes then both run
// inside one Batch call.
void PhoneNetwork::SaveWorldLocked() {
    if (!store_) return;
    std::map<std::string, std::string> world;
    // triggers_ is indexed by Presence, so entry 1 is stored as "trigger.wifi-radio".
    // LoadWorldLocked reads the same keys back, so triggers_ must not be longer than
    // kPresenceNames.
    for (size_t i = 0; i < triggers_.size(); ++i)
        world[std::string("trigger.") + kPresenceNames[i]] = triggers_[i] ? "1" : "0";
    world["cell.network"] = CellNetworkName(cellNetwork_);
    world["forwarding"] = forwarding_ ? "1" : "0";
    // NAT state lives in the sharing service, not in a field here, so LoadWorldLocked hands it
    // back through ApplyNatState.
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
        // The braces fill ClientRow in member order, so reordering its fields changes what is
        // stored. The MAC text is what ParseMac reads back on load.
        clients.push_back({client.name, FormatMac(client.mac), client.adapter,
                           client.address ? FormatIPv4(client.address) : "", client.rate,
                           client.keyDigest});
    }
    store_->Batch([&] {
        // A save that would store what is already there writes nothing: no version bump
        // for the other processes to reload on, and no sync (each start saves the world
        // its radios come up in, which is mostly the one it left).
        if (StoreHolds(*store_, world, adapters, clients)) return;
        // A save makes one version bump no matter how many rows it writes.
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
    // Example: a stored 1500 in plus 500 out (2000) beats our 1000 plus 800 (1800), so the row is
    // taken. A row with another ifIndex is never ahead.
    const auto& mine = adapter.counters;
    return row.ifIndex == adapter.ifIndex &&
           row.counters[0] + row.counters[1] > mine.inOctets + mine.outOctets;
}

void TakeCounters(AdapterState& adapter, const WorldStore::AdapterRow& row) {
    AdapterCounters c;
    // This order must match the order PollChanges writes into row.counters. The whole struct is
    // replaced, so all eight counters come from the row, even ones lower than ours.
    uint64_t* fields[] = {&c.inOctets, &c.outOctets, &c.inPackets, &c.outPackets,
                          &c.inDiscards, &c.outDiscards, &c.inErrors, &c.outErrors};
    for (int i = 0; i < 8; ++i) *fields[i] = row.counters[i];
    adapter.counters = c;
}

}  // namespace

void PhoneNetwork::AdoptCountersLocked() {
    // Only adapters this process knows and has up are touched. Down adapters keep their counters,
    // and counters only move forward here.
    for (const auto& row : store_->ReadAdapters()) {
        AdapterState* adapter = FindLocked(row.name);
        if (adapter && adapter->up && CountersAhead(*adapter, row)) TakeCounters(*adapter, row);
    }
}

void PhoneNetwork::LoadWorldLocked() {
    // Each key is applied only when present. A missing key leaves its field as it is.
    auto world = store_->ReadWorld();
    for (size_t i = 0; i < triggers_.size(); ++i) {
        auto it = world.find(std::string("trigger.") + kPresenceNames[i]);
        if (it != world.end()) triggers_[i] = it->second == "1";
    }
    if (auto it = world.find("cell.network"); it != world.end()) {
        // Any text other than "down" or "refuse" gives Up, the same fallback CellNetworkName uses.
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
        // A row marked up but with ifIndex 0 is handled as down.
        if (row.up && row.ifIndex != 0) {
            // An adapter up under a different ifIndex counts as newly up. It then takes the stored
            // counters whole, even if lower, and rereads TCP/IP. With the same index, counters are
            // taken only when ahead.
            bool wasUp = adapter->up && adapter->ifIndex == row.ifIndex;
            adapter->up = true;
            adapter->ifIndex = row.ifIndex;
            if (!wasUp || CountersAhead(*adapter, row)) TakeCounters(*adapter, row);
            if (!wasUp) ReadTcpipLocked(*adapter);
        } else if (adapter->up) {
            // The adapter is up here but the stored world has it down, so it goes through the
            // normal bring-down.
            BringDownLocked(*adapter);
        }
    }
    std::vector<ClientState> loaded;
    for (const auto& row : store_->ReadClients()) {
        ClientState client;
        client.name = row.name;
        // An unparsable MAC falls back to a value derived from "client:" plus the name, so a given
        // name always gets the same MAC.
        client.mac = ParseMac(row.mac).value_or(DerivedMac("client:" + row.name));
        client.rate = row.rate;
        client.adapter = row.adapter;
        client.keyDigest = row.keyDigest;
        // A nonzero address this process already gave the client wins. The stored address is used
        // only when the local one is 0, and empty text gives 0.
        for (const auto& existing : clients_)
            if (existing.name == row.name) client.address = existing.address;
        if (client.address == 0) client.address = ParseIPv4(row.address).value_or(0);
        loaded.push_back(client);
    }
    // Clients that vanished from the store are reported to the sharing service before the list is
    // replaced. Clients that are new to the list are not announced here.
    for (const auto& existing : clients_) {
        if (std::none_of(loaded.begin(), loaded.end(),
                         [&](const ClientState& c) { return c.name == existing.name; }))
            sharing_->OnClientLeft(existing.name);
    }
    clients_ = std::move(loaded);
}

// Run by the poll timer. It advances phone time, takes in other processes' changes, and writes
// counters and client addresses only when they moved. It returns true only when the whole world
// was reloaded.
bool PhoneNetwork::PollChanges() {
    bool reloaded = false;
    {
        std::lock_guard lock(mutex_);
        // Advance and AddTraffic take mutex_ again, so this relies on the mutex being re-entrant.
        Advance();
        // Without a store, time still advances before the early return.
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
        // The snapshot holds nine values per adapter (ifIndex, then eight counters), then one
        // address per client. A changed ifIndex alone forces a write.
        for (const auto& adapter : adapters_) {
            const auto& c = adapter.counters;
            now.insert(now.end(), {adapter.ifIndex, c.inOctets, c.outOctets, c.inPackets,
                                   c.outPackets, c.inDiscards, c.outDiscards, c.inErrors,
                                   c.outErrors});
        }
        for (const auto& client : clients_) now.push_back(client.address);
        // The snapshot is compared with the last write, not with the store. Counters just adopted
        // from another process are written back if they differ from it.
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
                    // Only name, ifIndex and counters are set. The other row fields stay at their
                    // defaults for this write.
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
    // Notify runs after the lock scope ends, so listeners are called without mutex_ held.
    if (reloaded) Notify();
    return reloaded;
}

void PhoneNetwork::StartPolling(MessageLoop& loop, DWORD periodMs) {
    // Any previous timer is killed first, so calling this twice leaves one timer.
    StopPolling();
    pollLoop_ = &loop;
    // The period is clamped to 1..500 ms: 0 becomes 1, and 2000 becomes 500.
    pollTimer_ = loop.SetTimer(std::min<DWORD>(std::max<DWORD>(periodMs, 1), 500),
                               [this] { PollChanges(); });
}

void PhoneNetwork::StopPolling() {
    // After this both fields are cleared, so a second call does nothing.
    if (pollLoop_ && pollTimer_) pollLoop_->KillTimer(pollTimer_);
    pollLoop_ = nullptr;
    pollTimer_ = 0;
}

}  // namespace platform::sim::net
