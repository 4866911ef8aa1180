/*
 * Checks a cache of prepared statements on one SQLite connection while a second connection on the
 * same WAL database changes data and schema behind it. Each test gets a new temporary database
 * holding rows a=1 and b=2. Only ours_ is attached to the cache; theirs_ acts as the outside
 * writer. Statements come from cache_.Get as leases that test true when prepared and are used
 * through Bind, NextRow and Int. Ending a lease must end its read, nested use of one text must get
 * separate statements, failed prepares must not be kept, and kept statements must see other
 * connections' commits and schema changes.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/sim/SqliteStatement.h"
#include "platform/sim/SqliteStatementCache.h"

using platform::sim::ExecSql;
using platform::sim::SqliteStatementCache;

namespace {

// Two connections to one WAL file, as the program and zlvn-device hold them.
class StatementCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the buffer must be writable and its edited text
        // becomes the folder.
        char pattern[] = "/tmp/zlvn-stmt-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const std::string file = (dir_ / "t.db").string();
        ASSERT_EQ(sqlite3_open(file.c_str(), &ours_), SQLITE_OK);
        // Both handles open the same file, so a commit through theirs_ is a change made by another
        // connection as far as ours_ and its cache can tell.
        ASSERT_EQ(sqlite3_open(file.c_str(), &theirs_), SQLITE_OK);
        // WAL mode lets theirs_ write while ours_ holds a read open; the first test relies on this
        // to check that a kept statement no longer holds a snapshot.
        ASSERT_TRUE(ExecSql(ours_, "PRAGMA journal_mode=WAL"));
        ASSERT_TRUE(ExecSql(ours_, "CREATE TABLE t(k TEXT PRIMARY KEY, v INTEGER)"));
        ASSERT_TRUE(ExecSql(ours_, "INSERT INTO t VALUES('a', 1), ('b', 2)"));
        // Only ours_ goes through the cache; theirs_ is driven with ExecSql alone, so nothing it
        // runs is ever kept.
        cache_.Attach(ours_);
    }
    void TearDown() override {
        // The cache is cleared before the connections close: SQLite refuses to close a connection
        // that still has unfinalized statements.
        cache_.Clear();
        sqlite3_close(ours_);
        sqlite3_close(theirs_);
        std::filesystem::remove_all(dir_);
    }
    int64_t ValueOfA() {
        auto st = cache_.Get(kSelect);
        st->Bind(1, "a");
        // Gives -1 when no row comes back, so a missing row can never match the 1, 7 or 2 the
        // tests expect.
        return st && st->NextRow() ? st->Int(0) : -1;
    }

    static constexpr const char* kSelect = "SELECT v FROM t WHERE k = ?1";
    std::filesystem::path dir_;
    sqlite3* ours_ = nullptr;
    sqlite3* theirs_ = nullptr;
    SqliteStatementCache cache_;
};

TEST_F(StatementCacheTest, AStatementLeftMidRowsEndsItsReadWhenTheLeaseEnds) {
    {
        // The lease stops after the first of the two rows, leaving the statement mid-query when
        // the block ends.
        auto all = cache_.Get("SELECT k FROM t ORDER BY k");
        ASSERT_TRUE(all && all->NextRow()) << "one of two rows read, the read left open";
    }
    EXPECT_EQ(ValueOfA(), 1);
    // After the lease ends, this update from the other connection must be visible the next time
    // the cache is read.
    ASSERT_TRUE(ExecSql(theirs_, "UPDATE t SET v = 7 WHERE k = 'a'"));
    EXPECT_EQ(ValueOfA(), 7) << "a kept statement must not pin an old snapshot";
    // The other connection can checkpoint everything: no reader of ours holds the WAL.
    int logged = -1, copied = -1;
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(theirs_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged,
                                        &copied),
              SQLITE_OK);
}

TEST_F(StatementCacheTest, TheSameTextUsedInsideItsOwnUseGetsAStatementOfItsOwn) {
    // The outer lease stays open and positioned on row b while ValueOfA asks the cache for the
    // same SQL text.
    auto outer = cache_.Get(kSelect);
    outer->Bind(1, "b");
    ASSERT_TRUE(outer->NextRow());
    EXPECT_EQ(ValueOfA(), 1);
    EXPECT_EQ(outer->Int(0), 2) << "the nested use left the outer statement's row alone";
    EXPECT_FALSE(outer->NextRow());
}

TEST_F(StatementCacheTest, AStatementThatCannotBePreparedYetIsTriedAgainNextTime) {
    constexpr const char* kLater = "SELECT count(*) FROM later";
    // The table does not exist yet, so the prepare fails and Get returns an empty lease.
    EXPECT_FALSE(cache_.Get(kLater));
    ASSERT_TRUE(ExecSql(theirs_, "CREATE TABLE later(x)"));
    // The same text is asked for again after theirs_ has made the table; the earlier failure must
    // not be remembered.
    auto st = cache_.Get(kLater);
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->NextRow());
}

TEST_F(StatementCacheTest, KeptStatementsFollowASchemaChangedByAnotherConnection) {
    EXPECT_EQ(ValueOfA(), 1);
    // Both changes alter the schema from the other connection; the kept SELECT must still give a's
    // value, not fail.
    ASSERT_TRUE(ExecSql(theirs_, "ALTER TABLE t ADD COLUMN w TEXT"));
    ASSERT_TRUE(ExecSql(theirs_, "CREATE INDEX t_by_v ON t(v)"));
    EXPECT_EQ(ValueOfA(), 1);
}

TEST_F(StatementCacheTest, AKeptDataVersionPragmaMovesOnlyWithOtherConnectionsCommits) {
    // Pragmas that set something act when compiled; this one must read when run.
    auto version = [&] {
        auto st = cache_.Get("PRAGMA data_version");
        return st && st->NextRow() ? st->Int(0) : -1;
    };
    const int64_t start = version();
    ASSERT_TRUE(ExecSql(ours_, "UPDATE t SET v = 2 WHERE k = 'a'"));
    EXPECT_EQ(version(), start) << "our own commit";
    ASSERT_TRUE(ExecSql(theirs_, "UPDATE t SET v = 3 WHERE k = 'a'"));
    const int64_t moved = version();
    EXPECT_NE(moved, start);
    EXPECT_EQ(version(), moved);
}

}  // namespace
