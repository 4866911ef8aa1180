/*
 * Keeps the network world in three SQLite tables shared with other processes. The connection is
 * opened through the platform VFS, and its prepared statements are cached in statements_. The
 * constructor leaves db_ null when opening the database or creating a table fails, and ok()
 * reports that. Writers bump a "version" row when world state changes. ChangedByOthers compares
 * SQLite's data_version and that row with what this connection last saw, which tells a plain data
 * change by another process apart from a world change.
 */
#include "platform/sim/net/WorldStore.h"

#include <sqlite3.h>

#include "platform/sim/SqliteStatement.h"
#include "platform/sim/SqliteVfs.h"

namespace platform::sim::net {
WorldStore::WorldStore(const std::string& path, bool durable) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        SqliteVfs::Name()) != SQLITE_OK) {
        // A failed open may still hand back a handle, so the handle is closed before db_ is
        // cleared.
        SqliteVfs::Close(db_);
        db_ = nullptr;
        return;
    }
    // Other processes hold the database for short writes only.
    sqlite3_busy_timeout(db_, 2000);
    SqliteVfs::KeepWalFile(db_);
    statements_.Attach(db_);
    // The registry keeps the file in WAL mode; NORMAL syncs at checkpoints, not at each of
    // the poll's small commits, and a killed process still loses nothing committed.
    // Run once per connection: not worth keeping prepared.
    ExecSql(db_, durable ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF");
    // The && chain stops at the first table that cannot be created, and the remaining tables are
    // not attempted.
    bool ok = EnsureTable(db_, "net_world",
                          "CREATE TABLE IF NOT EXISTS net_world(key TEXT PRIMARY KEY, value TEXT)") &&
              EnsureTable(db_, "net_adapters",
                          "CREATE TABLE IF NOT EXISTS net_adapters(name TEXT PRIMARY KEY, present INT, "
                          "link INT, up INT, ifindex INT, in_octets INT, out_octets INT, "
                          "in_packets INT, out_packets INT, in_discards INT, out_discards INT, "
                          "in_errors INT, out_errors INT, address TEXT)") &&
              EnsureTable(db_, "net_clients",
                          "CREATE TABLE IF NOT EXISTS net_clients(name TEXT PRIMARY KEY, mac TEXT, "
                          "rate INT, adapter TEXT, address TEXT, key_digest TEXT, joined INTEGER)");
    if (!ok) {
        statements_.Clear();
        SqliteVfs::Close(db_);
        db_ = nullptr;
    }
}

WorldStore::~WorldStore() {
    statements_.Clear();
    SqliteVfs::Close(db_);
}

bool WorldStore::Exec(const char* sql) { return RunCached(statements_, sql); }

WorldStore::Change WorldStore::ChangedByOthers() {
    // data_version moves only when another connection commits, so this store's own writes never
    // show up as changes here.
    auto st = statements_.Get("PRAGMA data_version");
    if (!st || !st->NextRow()) return Change::None;
    int64_t version = st->Int(0);
    bool first = !dataVersion_;
    bool moved = first || *dataVersion_ != version;
    dataVersion_ = version;
    if (!moved) return Change::None;
    auto world = statements_.Get("SELECT value FROM net_world WHERE key = 'version'");
    std::string current = world && world->NextRow() ? world->Text(0) : std::string();
    bool changed = current != seenVersion_;
    seenVersion_ = current;
    // The first call only stores both baselines and reports nothing. For example, version 7 seen
    // for the first time gives None; a later call that sees version 8 with an unchanged "version"
    // row gives Data.
    if (first) return Change::None;
    return changed ? Change::World : Change::Data;
}

void WorldStore::BumpVersion() {
    auto st = statements_.Get("INSERT INTO net_world(key, value) VALUES('version', '1') ON CONFLICT(key) DO "
                 "UPDATE SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT)");
    if (st) st->Step();
    auto read = statements_.Get("SELECT value FROM net_world WHERE key = 'version'");
    // Recording the new value here keeps this store's own bump from being reported as a World
    // change after another process's later commit moves data_version.
    if (read && read->NextRow()) seenVersion_ = read->Text(0);
}

std::map<std::string, std::string> WorldStore::ReadWorld() {
    std::map<std::string, std::string> out;
    auto st = statements_.Get("SELECT key, value FROM net_world");
    while (st && st->NextRow()) out[st->Text(0)] = st->Text(1);
    return out;
}

void WorldStore::WriteWorld(const std::string& key, const std::string& value) {
    auto st = statements_.Get("INSERT OR REPLACE INTO net_world(key, value) VALUES(?1, ?2)");
    if (!st) return;
    st->Bind(1, key);
    st->Bind(2, value);
    st->Step();
}

std::vector<WorldStore::AdapterRow> WorldStore::ReadAdapters() {
    std::vector<AdapterRow> out;
    auto st = statements_.Get("SELECT name, present, link, up, ifindex, in_octets, out_octets, in_packets, "
                 "out_packets, in_discards, out_discards, in_errors, out_errors, address "
                 "FROM net_adapters");
    while (st && st->NextRow()) {
        AdapterRow row;
        row.name = st->Text(0);
        row.present = st->Int(1) != 0;
        row.link = st->Int(2) != 0;
        row.up = st->Int(3) != 0;
        row.ifIndex = static_cast<uint32_t>(st->Int(4));
        // Columns 5 to 12 go to counters 0 to 7 in this order: in_octets, out_octets, in_packets,
        // out_packets, in_discards, out_discards, in_errors, out_errors.
        for (int i = 0; i < 8; ++i) row.counters[i] = static_cast<uint64_t>(st->Int(5 + i));
        row.address = st->Text(13);
        out.push_back(row);
    }
    return out;
}

void WorldStore::WriteAdapterState(const AdapterRow& row) {
    auto st = statements_.Get("INSERT INTO net_adapters(name, present, link, up, ifindex, address) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(name) DO UPDATE SET "
                 "present = ?2, link = ?3, up = ?4, ifindex = ?5, address = ?6");
    if (!st) return;
    st->Bind(1, row.name);
    st->Bind(2, row.present);
    st->Bind(3, row.link);
    st->Bind(4, row.up);
    st->Bind(5, row.ifIndex);
    st->Bind(6, row.address);
    st->Step();
}

void WorldStore::WriteAdapterCounters(const AdapterRow& row) {
    // Being an UPDATE, this writes nothing for a name that has no row yet. The guard accepts a
    // different interface index (IS NOT also treats a null stored index as different) or a stored
    // octet total that is not above the new total. For example, stored 100 in and 50 out against
    // new 120 and 40 (160 against 150) is written, but against new 90 and 40 (130) it is refused.
    auto st = statements_.Get("UPDATE net_adapters SET in_octets = ?2, out_octets = ?3, in_packets = ?4, "
                 "out_packets = ?5, in_discards = ?6, out_discards = ?7, in_errors = ?8, "
                 "out_errors = ?9 WHERE name = ?1 AND (ifindex IS NOT ?10 OR "
                 "IFNULL(in_octets, 0) + IFNULL(out_octets, 0) <= ?2 + ?3)");
    if (!st) return;
    st->Bind(1, row.name);
    for (int i = 0; i < 8; ++i) st->Bind(2 + i, static_cast<int64_t>(row.counters[i]));
    st->Bind(10, row.ifIndex);
    st->Step();
}

std::vector<WorldStore::ClientRow> WorldStore::ReadClients() {
    std::vector<ClientRow> out;
    // Ordering by joined returns clients in the order they were first inserted.
    auto st = statements_.Get("SELECT name, mac, rate, adapter, address, key_digest FROM net_clients ORDER BY joined");
    while (st && st->NextRow()) {
        ClientRow row;
        row.name = st->Text(0);
        row.mac = st->Text(1);
        row.rate = static_cast<uint32_t>(st->Int(2));
        row.adapter = st->Text(3);
        row.address = st->Text(4);
        row.keyDigest = st->Text(5);
        out.push_back(row);
    }
    return out;
}

void WorldStore::WriteClient(const ClientRow& row) {
    // joined is set to one more than the highest value so far, but only on insert. The conflict
    // branch leaves it alone, so rewriting a client keeps its place. With joined values 1 and 3, a
    // new client gets 4.
    auto st = statements_.Get("INSERT INTO net_clients(name, mac, rate, adapter, address, key_digest, joined) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, (SELECT IFNULL(MAX(joined), 0) + 1 FROM net_clients)) "
                 "ON CONFLICT(name) DO UPDATE SET mac = ?2, rate = ?3, adapter = ?4, address = ?5, "
                 "key_digest = ?6");
    if (!st) return;
    st->Bind(1, row.name);
    st->Bind(2, row.mac);
    st->Bind(3, row.rate);
    st->Bind(4, row.adapter);
    st->Bind(5, row.address);
    st->Bind(6, row.keyDigest);
    st->Step();
}

void WorldStore::UpdateClientAddress(const std::string& name, const std::string& address) {
    auto st = statements_.Get("UPDATE net_clients SET address = ?2 WHERE name = ?1");
    if (!st) return;
    st->Bind(1, name);
    st->Bind(2, address);
    st->Step();
}

void WorldStore::DeleteClient(const std::string& name) {
    auto st = statements_.Get("DELETE FROM net_clients WHERE name = ?1");
    if (!st) return;
    st->Bind(1, name);
    st->Step();
}

}  // namespace platform::sim::net
