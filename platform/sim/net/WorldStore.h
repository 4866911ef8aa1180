#pragma once
// The network world's share of the phone's SQLite database, so that zlvn-device and
// the running program see one world. Tables (created when missing):
//
//   net_world(key TEXT PRIMARY KEY, value TEXT)
//       "trigger.<presence>" = "0"/"1", "cell.network" = up|down|refuse,
//       "forwarding" / "nat" = "0"/"1", "next-index" = decimal,
//       "version" = counter of world changes
//   net_adapters(name TEXT PRIMARY KEY, present INT, link INT, up INT, ifindex INT,
//                in_octets INT, out_octets INT, in_packets INT, out_packets INT,
//                in_discards INT, out_discards INT, in_errors INT, out_errors INT,
//                address TEXT)
//   net_clients(name TEXT PRIMARY KEY, mac TEXT, rate INT, adapter TEXT, address TEXT,
//               key_digest TEXT, joined INTEGER)   -- joined: insertion order
//
// Not thread-safe on its own; PhoneNetwork calls it under its lock.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SqliteStatementCache.h"

struct sqlite3;

namespace platform::sim::net {

struct AdapterState;
struct ClientState;

class WorldStore {
public:
    // Opens (creating) the database; `ok()` tells whether it could.
    // `durable` false: never wait for the disk (throw-away test phones).
    explicit WorldStore(const std::string& path, bool durable = true);
    ~WorldStore();
    WorldStore(const WorldStore&) = delete;
    WorldStore& operator=(const WorldStore&) = delete;

    bool ok() const { return db_ != nullptr; }

    // What other connections changed since the last call: nothing; data only (the
    // database moved on, e.g. counters); or the world state (its "version" is not the
    // one this store last wrote or saw). The first call only sets the baseline.
    enum class Change { None, Data, World };
    Change ChangedByOthers();
    // Marks a world change; call inside the batch that writes it.
    void BumpVersion();

    std::map<std::string, std::string> ReadWorld();
    void WriteWorld(const std::string& key, const std::string& value);

    struct AdapterRow {
        std::string name;
        bool present = false, link = true, up = false;
        uint32_t ifIndex = 0;
        uint64_t counters[8] = {};
        std::string address;
    };
    std::vector<AdapterRow> ReadAdapters();
    void WriteAdapterState(const AdapterRow& row);     // presence, link, up, index, address
    // Counters only; refused when the row's counters for the same interface index are
    // ahead (another process moved them further).
    void WriteAdapterCounters(const AdapterRow& row);

    struct ClientRow {
        std::string name, mac, adapter, address;
        uint32_t rate = 0;
        std::string keyDigest;
    };
    std::vector<ClientRow> ReadClients();
    void WriteClient(const ClientRow& row);
    void DeleteClient(const std::string& name);
    void UpdateClientAddress(const std::string& name, const std::string& address);

    // Runs the writes of `body` as one transaction.
    template <class F>
    void Batch(F&& body) {
        Exec("BEGIN IMMEDIATE");
        body();
        Exec("COMMIT");
    }

private:
    bool Exec(const char* sql);

    sqlite3* db_ = nullptr;
    SqliteStatementCache statements_;
    std::optional<int64_t> dataVersion_;
    std::string seenVersion_;
};

}  // namespace platform::sim::net
