#pragma once
// The device services' part of the phone database: one table of named state values
// (battery, radios, USB function, ActiveSync behaviour ...) and the shared fault table.
// The running program and zlvn-device open the same file; each opens its own
// connection, so a change committed by one is seen by the other at its next read.
//
// Tables (created when missing):
//   device_state(name TEXT PRIMARY KEY, value TEXT)
//       except "counter.*" values, which change too often for the disk: they are kept in
//       SharedCounters and read back with the rest.
//   device_faults(call TEXT PRIMARY KEY, times INTEGER, serial INTEGER)
//       times: remaining failures, -1 always. serial grows with every command given
//       from outside the running program, so the program applies each command once.
//
// Thread-safe (one connection behind a mutex). No call throws; failures are logged to
// stderr once and answered as "nothing stored".
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/SqliteStatementCache.h"

struct sqlite3;

namespace platform::sim::device {

struct FaultRow {
    std::string call;
    int times = 0;
    int64_t serial = 0;
};

class SharedCounters;

class DeviceStore {
public:
    // An empty path keeps everything in memory (single process).
    explicit DeviceStore(const std::string& path);
    ~DeviceStore();
    DeviceStore(const DeviceStore&) = delete;
    DeviceStore& operator=(const DeviceStore&) = delete;

    bool IsOpen() const { return db_ != nullptr; }

    std::map<std::string, std::string> LoadAll();
    std::optional<std::string> Get(std::string_view name);
    bool Set(std::string_view name, std::string_view value);
    bool SetMany(const std::map<std::string, std::string>& values);

    // Grows whenever another connection commits (cheap; no table read).
    int64_t DataVersion();

    // Arms a fault from outside the program: times 0 removes it.
    bool CommandFault(std::string_view call, int times);
    std::vector<FaultRow> Faults();
    // Replaces the rows of the named calls with the program's remaining counts, in one
    // transaction that first re-reads serials so a command given meanwhile is kept.
    // `applied` is the highest serial the program has applied.
    bool SaveFaultCounts(const std::vector<std::pair<std::string, int>>& armed, int64_t applied);

private:
    bool Exec(const char* sql);
    void DropStoredCounters();

    std::unique_ptr<SharedCounters> counters_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    SqliteStatementCache statements_;
};

}  // namespace platform::sim::device
