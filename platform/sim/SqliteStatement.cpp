/*
 * Wraps one sqlite3_stmt. The constructor prepares it, Bind, Step, NextRow, Text and Int use it,
 * Reset readies it for another run, and the destructor finalizes it. When there is no connection
 * or preparation fails, stmt_ stays null, and each method then does nothing or returns an empty
 * string, SQLITE_MISUSE or 0. ExecSql runs SQL that returns no rows, and EnsureTable skips its SQL
 * when the table is already there.
 */
#include "platform/sim/SqliteStatement.h"

#include <sqlite3.h>

namespace platform::sim {

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql, bool keep) {
    const unsigned flags = keep ? SQLITE_PREPARE_PERSISTENT : 0;
    // A length of -1 makes SQLite read sql up to its terminating zero. On failure the handle is
    // finalized and set back to null, so the object tests false.
    if (db && sqlite3_prepare_v3(db, sql, -1, flags, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::Bind(int index, std::string_view text) {
    if (stmt_)
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
}

void SqliteStatement::Bind(int index, int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
}

int SqliteStatement::Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

bool SqliteStatement::NextRow() { return Step() == SQLITE_ROW; }

void SqliteStatement::Reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    // A reset alone keeps the values that were bound, so they are cleared here and the next run
    // starts with every parameter NULL.
    sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::Text(int column) const {
    if (!stmt_) return {};
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The length comes from sqlite3_column_bytes after the text call, and the bytes are copied by
    // length, so embedded zeros survive.
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
}

int64_t SqliteStatement::Int(int column) const {
    return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

bool ExecSql(sqlite3* db, const char* sql, std::string* error) {
    if (!db) {
        if (error) *error = "no database";
        return false;
    }
    char* message = nullptr;
    bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok && error) *error = message ? message : "error";
    sqlite3_free(message);
    return ok;
}

bool EnsureTable(sqlite3* db, const char* table, const char* createSql, std::string* error) {
    // A null column name only asks whether the table exists in main. A null db falls through to
    // ExecSql, which reports "no database".
    if (db && sqlite3_table_column_metadata(db, "main", table, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr) == SQLITE_OK)
        return true;
    return ExecSql(db, createSql, error);
}

}  // namespace platform::sim
