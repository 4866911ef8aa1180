/*
 * Keeps named device state and fault commands in one SQLite file that several processes open, each
 * through its own connection, which a mutex serializes within the process. The constructor opens
 * or creates the file, tunes it and makes both tables. SetMany diverts counter names whose values
 * are whole numbers to SharedCounters instead of the table, and LoadAll and Get merge them back.
 * Fault commands given from outside get rising serials in device_faults; the running program reads
 * them with Faults and writes back what it has left with SaveFaultCounts, which leaves rows newer
 * than what it has applied untouched.
 */
#include "platform/sim/device/DeviceStore.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>

#include "platform/sim/SqliteStatement.h"
#include "platform/sim/SqliteVfs.h"
#include "platform/sim/device/SharedCounters.h"

namespace platform::sim::device {
DeviceStore::DeviceStore(const std::string& path) {
    // An empty path opens a private in-memory database, so nothing is shared with another process.
    const std::string file = path.empty() ? std::string(":memory:") : path;
    // FULLMUTEX makes the connection serialized, and the file is opened through the named VFS.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        SqliteVfs::Name()) != SQLITE_OK) {
        std::fprintf(stderr, "device store: cannot open %s\n", file.c_str());
        // The handle is closed and left null, so IsOpen reports false and later queries answer as
        // nothing stored.
        SqliteVfs::Close(db_);
        db_ = nullptr;
        return;
    }
    // A lock held by another process makes calls wait up to 5000 ms before failing, rather than
    // failing at once.
    sqlite3_busy_timeout(db_, 5000);
    SqliteVfs::KeepWalFile(db_);
    statements_.Attach(db_);
    // The phone database runs in WAL mode; commits then survive a killed process without
    // a sync each, which the counters saved every poll would otherwise pay for.
    std::string error;
    auto report = [&error] { std::fprintf(stderr, "device store: %s\n", error.c_str()); };
    if (!ExecSql(db_, "PRAGMA synchronous=NORMAL", &error)) report();
    // If either table cannot be made, the database is closed as if it had never opened.
    if (!EnsureTable(db_, "device_state",
                     "CREATE TABLE IF NOT EXISTS device_state(name TEXT PRIMARY KEY, value TEXT NOT NULL)",
                     &error) ||
        !EnsureTable(db_, "device_faults",
                     "CREATE TABLE IF NOT EXISTS device_faults(call TEXT PRIMARY KEY, times INTEGER NOT NULL,"
                     " serial INTEGER NOT NULL)",
                     &error)) {
        report();
        statements_.Clear();
        SqliteVfs::Close(db_);
        db_ = nullptr;
    }
    // SharedCounters gets the file's path only for an open file database; an in-memory or failed
    // store gives it an empty path.
    counters_ = std::make_unique<SharedCounters>(db_ && !path.empty() ? path : std::string());
    if (db_) DropStoredCounters();
}

// Counters an earlier version kept in the table would otherwise shadow nothing but
// confuse a reader; they go once, and only when there are any.
void DeviceStore::DropStoredCounters() {
    auto any = statements_.Get("SELECT 1 FROM device_state WHERE name LIKE 'counter.%' LIMIT 1");
    if (!any || any->Step() != SQLITE_ROW) return;
    // Resetting the cached statement ends its read before the delete runs on the same connection.
    any->Reset();
    Exec("DELETE FROM device_state WHERE name LIKE 'counter.%'");
}

DeviceStore::~DeviceStore() {
    statements_.Clear();
    SqliteVfs::Close(db_);
}

bool DeviceStore::Exec(const char* sql) {
    if (RunCached(statements_, sql)) return true;
    // On failure the SQLite error message is logged, or "no database" when the file never opened.
    std::fprintf(stderr, "device store: %s\n", db_ ? sqlite3_errmsg(db_) : "no database");
    return false;
}

std::map<std::string, std::string> DeviceStore::LoadAll() {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::string> values;
    auto select = statements_.Get("SELECT name, value FROM device_state");
    if (!select) return values;
    while (select->Step() == SQLITE_ROW) values[select->Text(0)] = select->Text(1);
    // Counter values override any table row with the same name.
    for (const auto& [name, value] : counters_->All()) values[name] = std::to_string(value);
    return values;
}

std::optional<std::string> DeviceStore::Get(std::string_view name) {
    // A counter name that SharedCounters does not have falls through to the table lookup.
    if (SharedCounters::Holds(name)) {
        const auto counters = counters_->All();
        if (auto it = counters.find(std::string(name)); it != counters.end()) return std::to_string(it->second);
    }
    std::lock_guard lock(mutex_);
    auto select = statements_.Get("SELECT value FROM device_state WHERE name = ?1");
    if (!select) return std::nullopt;
    select->Bind(1, name);
    // A missing name yields nullopt, the same as a failed query.
    if (select->Step() != SQLITE_ROW) return std::nullopt;
    return select->Text(0);
}

bool DeviceStore::Set(std::string_view name, std::string_view value) {
    // Goes through SetMany, so a counter name is diverted the same way.
    return SetMany({{std::string(name), std::string(value)}});
}

bool DeviceStore::SetMany(const std::map<std::string, std::string>& values) {
    std::map<std::string, std::string> durable;
    for (const auto& [name, value] : values) {
        uint64_t number = 0;
        // Only a value that parses whole as an unsigned integer can go to the counters:
        // "counter.idle" = "7" is counted, while "7x", "-1" or "" fails the parse and is written
        // to the table like any other value.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        const bool counted = SharedCounters::Holds(name) && error == std::errc() &&
                             end == value.data() + value.size() && counters_->Set(name, number);
        if (!counted) durable.emplace(name, value);
    }
    // When counters took every value, no transaction is opened at all.
    if (durable.empty()) return true;
    std::lock_guard lock(mutex_);
    // BEGIN IMMEDIATE takes the write lock up front, so a busy database fails here rather than
    // midway through the batch.
    if (!db_ || !Exec("BEGIN IMMEDIATE")) return false;
    auto upsert = statements_.Get("INSERT INTO device_state(name, value) VALUES(?1, ?2)"
                     " ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    bool ok = static_cast<bool>(upsert);
    for (const auto& [name, value] : durable) {
        // The first failed step stops the loop and the whole batch rolls back, so either every
        // durable value is stored or none.
        if (!ok) break;
        upsert->Bind(1, name);
        upsert->Bind(2, value);
        ok = upsert->Step() == SQLITE_DONE;
        // Reset after each row lets the cached statement be bound again.
        upsert->Reset();
    }
    Exec(ok ? "COMMIT" : "ROLLBACK");
    return ok;
}

int64_t DeviceStore::DataVersion() {
    std::lock_guard lock(mutex_);
    auto pragma = statements_.Get("PRAGMA data_version");
    if (!pragma || pragma->Step() != SQLITE_ROW) return 0;
    return pragma->Int(0);
}

bool DeviceStore::CommandFault(std::string_view call, int times) {
    std::lock_guard lock(mutex_);
    if (!db_ || !Exec("BEGIN IMMEDIATE")) return false;
    int64_t serial = 1;
    {
        // The next serial is read inside the write transaction, so two tools commanding at once
        // cannot get the same serial; an empty table gives 1.
        auto top = statements_.Get("SELECT COALESCE(MAX(serial), 0) + 1 FROM device_faults");
        if (top && top->Step() == SQLITE_ROW) serial = top->Int(0);
    }
    // A removal is kept as a row with 0 times so that the running program sees it.
    auto upsert = statements_.Get("INSERT INTO device_faults(call, times, serial) VALUES(?1, ?2, ?3)"
                     " ON CONFLICT(call) DO UPDATE SET times = excluded.times, serial = excluded.serial");
    bool ok = static_cast<bool>(upsert);
    if (ok) {
        upsert->Bind(1, call);
        upsert->Bind(2, static_cast<int64_t>(times));
        upsert->Bind(3, serial);
        ok = upsert->Step() == SQLITE_DONE;
    }
    Exec(ok ? "COMMIT" : "ROLLBACK");
    return ok;
}

std::vector<FaultRow> DeviceStore::Faults() {
    std::lock_guard lock(mutex_);
    std::vector<FaultRow> rows;
    // Rows come back sorted by call name.
    auto select = statements_.Get("SELECT call, times, serial FROM device_faults ORDER BY call");
    if (!select) return rows;
    while (select->Step() == SQLITE_ROW) {
        rows.push_back({select->Text(0), static_cast<int>(select->Int(1)), select->Int(2)});
    }
    return rows;
}

bool DeviceStore::SaveFaultCounts(const std::vector<std::pair<std::string, int>>& armed,
                                  int64_t applied) {
    std::lock_guard lock(mutex_);
    if (!db_ || !Exec("BEGIN IMMEDIATE")) return false;
    std::map<std::string, int64_t> serials;
    {
        auto select = statements_.Get("SELECT call, serial FROM device_faults");
        if (select) {
            while (select->Step() == SQLITE_ROW) serials[select->Text(0)] = select->Int(1);
        }
    }
    // Duplicate calls in armed keep the first count, since building a map from a range ignores
    // later equal keys.
    std::map<std::string, int> wanted(armed.begin(), armed.end());
    bool ok = true;
    auto remove = statements_.Get("DELETE FROM device_faults WHERE call = ?1");
    auto update = statements_.Get("UPDATE device_faults SET times = ?2 WHERE call = ?1");
    auto insert = statements_.Get("INSERT INTO device_faults(call, times, serial) VALUES(?1, ?2, 0)");
    ok = remove && update && insert;
    // With applied = 3, rows a (serial 2) and b (serial 5), and armed {a: 1, c: -1}: a is updated
    // to 1, b is left alone as a command not yet seen, and c is inserted below.
    for (const auto& [call, serial] : serials) {
        if (!ok) break;
        if (serial > applied) continue;  // a command the program has not seen yet
        auto it = wanted.find(call);
        // A call the program no longer has armed loses its row.
        if (it == wanted.end()) {
            remove->Bind(1, call);
            ok = remove->Step() == SQLITE_DONE;
            remove->Reset();
        } else {
            update->Bind(1, call);
            update->Bind(2, static_cast<int64_t>(it->second));
            ok = update->Step() == SQLITE_DONE;
            update->Reset();
        }
    }
    for (const auto& [call, times] : wanted) {
        if (!ok) break;
        // A call that already has a row, even one skipped above as newer, is not inserted again;
        // new rows get serial 0, below every serial CommandFault hands out.
        if (serials.count(call)) continue;
        insert->Bind(1, call);
        insert->Bind(2, static_cast<int64_t>(times));
        ok = insert->Step() == SQLITE_DONE;
        insert->Reset();
    }
    // Any failed step rolls back every change made in this call.
    Exec(ok ? "COMMIT" : "ROLLBACK");
    return ok;
}

}  // namespace platform::sim::device
