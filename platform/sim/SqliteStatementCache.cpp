/*
 * Lends out the cached statements of one connection, keyed by the address of the SQL text. Get
 * either borrows the kept statement and marks its entry busy, or hands over a freshly prepared
 * statement that the Lease owns. Ending a Lease resets the statement and clears busy.
 */
#include "platform/sim/SqliteStatementCache.h"

#include <sqlite3.h>

#include <utility>

namespace platform::sim {

SqliteStatementCache::Lease::~Lease() {
    if (!st_) return;
    st_->Reset();
    if (busy_) *busy_ = false;
}

SqliteStatementCache::Lease::Lease(Lease&& other) noexcept
    : st_(std::exchange(other.st_, nullptr)),
      busy_(std::exchange(other.busy_, nullptr)),
      own_(std::move(other.own_)) {}

SqliteStatementCache::Lease SqliteStatementCache::Get(const char* sql) {
    Entry& entry = entries_[sql];
    if (entry.busy) return Lease(std::make_unique<SqliteStatement>(db_, sql));
    if (!entry.statement || !*entry.statement) {
        entry.statement = std::make_unique<SqliteStatement>(db_, sql, true);
        // The failed statement moves into the lease and leaves entry.statement null, so the next
        // Get prepares it again.
        if (!*entry.statement) return Lease(std::move(entry.statement));
    }
    entry.busy = true;
    return Lease(entry.statement.get(), &entry.busy);
}

void SqliteStatementCache::Clear() { entries_.clear(); }

void SqliteStatementCache::Attach(sqlite3* db) {
    Clear();
    db_ = db;
}

bool RunCached(SqliteStatementCache& cache, const char* sql) {
    auto st = cache.Get(sql);
    if (!st) return false;
    const int rc = st->Step();
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

}  // namespace platform::sim
