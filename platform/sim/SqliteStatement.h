#pragma once
// A prepared SQLite statement that finalizes itself, and a one-shot SQL runner, for the
// simulated phone's stores. A statement that failed to prepare tests false and every call
// on it is harmless.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sim {

class SqliteStatement {
public:
    // `keep`: the statement is kept for many runs (SQLite then places it for a long life).
    SqliteStatement(sqlite3* db, const char* sql, bool keep = false);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }

    // Parameters count from 1.
    void Bind(int index, std::string_view text);
    void Bind(int index, int64_t value);
    // The SQLite result code: SQLITE_ROW, SQLITE_DONE or an error.
    int Step();
    // Steps once; true when a row is there to read.
    bool NextRow();
    // Ready to run again, with no parameters bound.
    void Reset();
    // Columns count from 0; NULL reads as empty / 0.
    std::string Text(int column) const;
    int64_t Int(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs SQL that returns no rows; on failure puts SQLite's message in `error` if given.
bool ExecSql(sqlite3* db, const char* sql, std::string* error = nullptr);
// Runs `createSql` unless the database already has `table`: an open that finds its tables
// in place parses no SQL for them.
bool EnsureTable(sqlite3* db, const char* table, const char* createSql,
                 std::string* error = nullptr);

}  // namespace platform::sim
