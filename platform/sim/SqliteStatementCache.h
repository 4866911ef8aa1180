#pragma once
// The prepared statements of one SQLite connection, each prepared on its first use and
// kept until the cache goes: a store that runs the same few statements again and again
// parses each once. A statement lent out is reset and unbound when its lease ends, so
// no read transaction outlives the call that used it.
//
// Statements are found by the address of their text: pass string literals. Not
// thread-safe; its owner serializes the connection anyway.
#include <map>
#include <memory>

#include "platform/sim/SqliteStatement.h"

struct sqlite3;

namespace platform::sim {

class SqliteStatementCache {
public:
    // One use of a statement. Tests false when it could not be prepared (the next
    // Get tries again), like a SqliteStatement that failed.
    class Lease {
    public:
        Lease(SqliteStatement* kept, bool* busy) : st_(kept), busy_(busy) {}
        explicit Lease(std::unique_ptr<SqliteStatement> own) : st_(own.get()), own_(std::move(own)) {}
        ~Lease();
        Lease(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;

        explicit operator bool() const { return st_ && *st_; }
        SqliteStatement* operator->() const { return st_; }
        SqliteStatement& operator*() const { return *st_; }

    private:
        SqliteStatement* st_ = nullptr;
        bool* busy_ = nullptr;
        std::unique_ptr<SqliteStatement> own_;
    };

    explicit SqliteStatementCache(sqlite3* db = nullptr) : db_(db) {}
    ~SqliteStatementCache() = default;
    SqliteStatementCache(const SqliteStatementCache&) = delete;
    SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

    // A statement still lent out when the same text is asked for again (a nested use)
    // is not shared: that use gets a statement of its own.
    Lease Get(const char* sql);
    // Finalizes every statement; the connection can then be closed. Leases must be over.
    void Clear();
    // Forgets the statements and prepares the next ones on `db`.
    void Attach(sqlite3* db);

private:
    struct Entry {
        std::unique_ptr<SqliteStatement> statement;
        bool busy = false;
    };
    sqlite3* db_;
    std::map<const char*, Entry> entries_;
};

// Runs a cached statement that returns no rows (or one row, as PRAGMAs that set do).
bool RunCached(SqliteStatementCache& cache, const char* sql);

}  // namespace platform::sim
