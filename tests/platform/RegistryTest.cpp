/*
 * Exercises SqliteRegistry, a registry kept in a SQLite database file, through the Registry calls.
 * It covers case-insensitive names that keep their spelling, creation-order enumeration, subtree
 * deletion, exact value bytes, short buffers, name limits, unusable or partial files, and sharing
 * across connections, threads and forked processes. The fixture gives each test a fresh temporary
 * directory holding registry.db and a Faults object for injected errors. Several tests open more
 * connections to the same file, or write rows with raw SQL to reach states the registry calls
 * refuse to create.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "platform/sim/SqliteVfs.h"
#include "platform/sim/Faults.h"
#include "platform/sim/SqliteRegistry.h"

using namespace platform;
using platform::sim::SqliteRegistry;
using platform::sim::SqliteVfs;

namespace {

constexpr HKEY HKLM = Registry::HKEY_LOCAL_MACHINE;
constexpr HKEY HKCU = Registry::HKEY_CURRENT_USER;

// SetUp makes a unique directory and opens reg_ on registry.db in it. TearDown closes reg_ before
// deleting the directory, and the helpers wrap common calls with success checks.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zlvn-reg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The false third argument makes this a registry whose flushes never sync to disk, as the
        // last flush test checks through SyncCountForTesting.
        reg_ = std::make_unique<SqliteRegistry>(DbPath(), &faults_, false);
        ASSERT_TRUE(reg_->IsOpen());
    }
    void TearDown() override {
        // reg_ is closed first so no connection still holds the database files when remove_all
        // deletes them.
        reg_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::string DbPath() const { return (dir_ / "registry.db").string(); }

    HKEY Create(std::u16string_view path, HKEY root = HKLM) {
        HKEY h = 0;
        EXPECT_EQ(reg_->CreateKey(root, path, &h), ERROR_SUCCESS);
        return h;
    }
    void SetDword(HKEY key, std::u16string_view name, DWORD v) {
        EXPECT_EQ(reg_->SetValue(key, name, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
                  ERROR_SUCCESS);
    }
    // Subkeys and Values call the enumerator with rising indexes until the first non-success
    // result, so any error, not only ERROR_NO_MORE_ITEMS, ends the list early.
    std::vector<std::u16string> Subkeys(HKEY key) {
        std::vector<std::u16string> names;
        std::u16string name;
        for (DWORD i = 0; reg_->EnumKey(key, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
        return names;
    }
    std::vector<std::u16string> Values(HKEY key) {
        std::vector<std::u16string> names;
        std::u16string name;
        for (DWORD i = 0; reg_->EnumValue(key, i, &name, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++i)
            names.push_back(name);
        return names;
    }

    std::filesystem::path dir_;
    sim::Faults faults_;
    std::unique_ptr<SqliteRegistry> reg_;
};

// Each case creates Test\<name> holding a value of the same name. It then reopens the key as
// TEST\<other spelling> and reads the value through that spelling, checking that enumeration still
// returns the spelling used at creation.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirs) {
    struct Case {
        std::u16string created, lookedUp;
    };
    const Case cases[] = {
        {u"Software", u"SOFTWARE"},
        {u"ConnectionSharing", u"connectionsharing"},
        {u"\u00C4rger", u"\u00E4RGER"},         // Latin-1
        {u"\u0152uvre", u"\u0153UVRE"},         // Latin Extended-A
        {u"\u0421\u0435\u0442\u044C", u"\u0441\u0415\u0422\u042C"},  // Cyrillic
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.created.begin(), c.created.end()));
        HKEY made = Create(u"Test\\" + c.created);
        SetDword(made, c.created, 7);
        reg_->CloseKey(made);
        HKEY opened = 0;
        ASSERT_EQ(reg_->OpenKey(HKLM, u"TEST\\" + c.lookedUp, Registry::KEY_ALL_ACCESS, &opened),
                  ERROR_SUCCESS);
        DWORD v = 0, size = 4;
        EXPECT_EQ(reg_->QueryValue(opened, c.lookedUp, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(v, 7u);
        EXPECT_EQ(Values(opened), std::vector<std::u16string>{c.created});
        reg_->CloseKey(opened);
    }
    HKEY test = 0;
    ASSERT_EQ(reg_->OpenKey(HKLM, u"test", 0, &test), ERROR_SUCCESS);
    // The Test key was made first as "Test" and later opened as "TEST" and "test", and Software
    // was its first subkey; listing shows Software's first spelling, not a later lookup's.
    EXPECT_EQ(Subkeys(test).front(), u"Software");
    // A name differing in more than case is another key.
    HKEY other = 0;
    EXPECT_EQ(reg_->OpenKey(HKLM, u"Test\\Softwar", 0, &other), ERROR_FILE_NOT_FOUND);
}

// Keys and values are listed in the order they were made, not sorted, so b comes before A.
TEST_F(RegistryTest, EnumerationFollowsCreationOrder) {
    HKEY root = Create(u"Order");
    for (auto name : {u"b", u"A", u"c"}) reg_->CloseKey(Create(std::u16string(u"Order\\") + name));
    for (auto name : {u"z", u"", u"m"}) SetDword(root, name, 1);
    EXPECT_EQ(Subkeys(root), (std::vector<std::u16string>{u"b", u"A", u"c"}));
    EXPECT_EQ(Values(root), (std::vector<std::u16string>{u"z", u"", u"m"}));

    SetDword(root, u"Z", 2);  // overwriting keeps the place and the first spelling
    EXPECT_EQ(Values(root), (std::vector<std::u16string>{u"z", u"", u"m"}));
    EXPECT_EQ(reg_->DeleteValue(root, u"z"), ERROR_SUCCESS);
    SetDword(root, u"z", 3);  // re-created values go last
    EXPECT_EQ(Values(root), (std::vector<std::u16string>{u"", u"m", u"z"}));
    // Deleting b and creating B makes a new key that goes to the end, unlike overwriting a value,
    // which keeps its slot.
    EXPECT_EQ(reg_->DeleteKey(root, u"b"), ERROR_SUCCESS);
    reg_->CloseKey(Create(u"Order\\B"));
    EXPECT_EQ(Subkeys(root), (std::vector<std::u16string>{u"A", u"c", u"B"}));

    // The order is the database's, so another connection sees the same.
    SqliteRegistry second(DbPath());
    HKEY again = 0;
    ASSERT_EQ(second.OpenKey(HKLM, u"Order", 0, &again), ERROR_SUCCESS);
    std::u16string name;
    // On the second connection, index 2 is B, the third key, and index 3 is past the end.
    ASSERT_EQ(second.EnumKey(again, 2, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"B");
    EXPECT_EQ(second.EnumKey(again, 3, &name), ERROR_NO_MORE_ITEMS);
}

// A value and a subkey under one key may have the same name and are stored apart, so each is found
// and removed on its own.
TEST_F(RegistryTest, KeyAndValueMayShareAName) {
    HKEY cs = Create(u"Comm\\ConnectionSharing");
    const char16_t host[] = u"192.168.0.5";
    ASSERT_EQ(reg_->SetValue(cs, u"InternalExposedHost", REG_SZ,
                             reinterpret_cast<const BYTE*>(host), sizeof host),
              ERROR_SUCCESS);
    HKEY sub = Create(u"Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress");
    SetDword(sub, u"IsEnabled", 1);
    DWORD type = 0, size = 0;
    EXPECT_EQ(reg_->QueryValue(cs, u"InternalExposedHost", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The reported size is the full byte count given at write time, including the string's
    // terminator.
    EXPECT_EQ(size, sizeof host);
    EXPECT_EQ(Subkeys(cs), std::vector<std::u16string>{u"InternalExposedHost"});
    // Deleting the value leaves the key, and the other way round.
    EXPECT_EQ(reg_->DeleteValue(cs, u"InternalExposedHost"), ERROR_SUCCESS);
    EXPECT_EQ(Subkeys(cs).size(), 1u);
}

// DnsProxyX, "DnsProxy Y" and Dns share text prefixes with DnsProxy. A deletion matching text
// rather than whole path components would show up as one of them missing.
TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndNothingElse) {
    for (auto path : {u"Comm\\DnsProxy\\A\\B", u"Comm\\DnsProxy\\C", u"Comm\\DnsProxyX",
                      u"Comm\\DnsProxy Y", u"Comm\\Dns"}) {
        HKEY k = Create(path);
        SetDword(k, u"v", 1);
        reg_->CloseKey(k);
    }
    HKEY comm = 0;
    ASSERT_EQ(reg_->OpenKey(HKLM, u"Comm", 0, &comm), ERROR_SUCCESS);
    HKEY held = 0;
    // held is opened before the delete to check what an open handle to a removed key does
    // afterwards.
    ASSERT_EQ(reg_->OpenKey(HKLM, u"Comm\\DnsProxy\\A", 0, &held), ERROR_SUCCESS);

    // A lower-case name still matches, and the one call removes DnsProxy along with A, B and C
    // below it.
    EXPECT_EQ(reg_->DeleteKey(comm, u"dnsproxy"), ERROR_SUCCESS);
    EXPECT_EQ(Subkeys(comm), (std::vector<std::u16string>{u"DnsProxyX", u"DnsProxy Y", u"Dns"}));
    HKEY gone = 0;
    EXPECT_EQ(reg_->OpenKey(HKLM, u"Comm\\DnsProxy\\A\\B", 0, &gone), ERROR_FILE_NOT_FOUND);
    // A handle to a deleted key reads nothing and cannot write.
    DWORD v = 1;
    EXPECT_EQ(reg_->SetValue(held, u"v", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
              SqliteRegistry::kErrorKeyDeleted);
    // Reading through the stale handle reports the value as missing, while writing gives the
    // distinct kErrorKeyDeleted.
    EXPECT_EQ(reg_->QueryValue(held, u"v", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

    // A second delete finds nothing. An empty subkey name, or one that is only a separator, is
    // refused, since after empty components are dropped either would name the key itself.
    EXPECT_EQ(reg_->DeleteKey(comm, u"DnsProxy"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_->DeleteKey(comm, u""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(reg_->DeleteKey(HKLM, u"\\"), ERROR_INVALID_PARAMETER);
}

// Data is not checked against its type. An eight-byte REG_DWORD, an unknown type number and
// zero-length data all come back unchanged, and 20000 bytes show that large blobs survive.
TEST_F(RegistryTest, ValuesKeepTypeAndBytesExactly) {
    struct Case {
        const char* what;
        DWORD type;
        std::string bytes;
    };
    const Case cases[] = {
        {"dword", REG_DWORD, std::string("\x01\x02\x03\x04", 4)},
        {"eight-byte dword", REG_DWORD, std::string(8, '\xFF')},
        {"string", REG_SZ, std::string("a\0b\0\0\0", 6)},
        {"multi", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
        {"binary with zeros", REG_BINARY, std::string("\0\x80\0\xFF", 4)},
        {"empty", REG_BINARY, std::string()},
        {"none", REG_NONE, std::string("x")},
        {"odd type", 0x12345, std::string("yz")},
        {"large", REG_BINARY, std::string(20000, '\x5A')},
    };
    HKEY k = Create(u"Types");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string name(c.what, c.what + std::strlen(c.what));
        ASSERT_EQ(reg_->SetValue(k, name, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                                 static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS);
        // The first query passes null data to learn type and size. The second reads into a buffer
        // one byte longer, pre-filled with '?', and only the first size bytes are compared.
        DWORD type = 0, size = 0;
        ASSERT_EQ(reg_->QueryValue(k, name, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.bytes.size());
        std::string back(size + 1, '?');
        ASSERT_EQ(reg_->QueryValue(k, name, &type, reinterpret_cast<BYTE*>(back.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(back.substr(0, size), c.bytes);
    }
    // The unnamed value is a value like any other.
    SetDword(k, u"", 5);
    DWORD v = 0, size = 4;
    EXPECT_EQ(reg_->QueryValue(k, u"", nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 5u);
}

// For every capacity below the stored 10 bytes, QueryValue and EnumValue return ERROR_MORE_DATA
// and report the needed size and type, leaving the buffer untouched rather than copying a prefix.
TEST_F(RegistryTest, ShortBufferIsNeverWrittenPast) {
    HKEY k = Create(u"Buf");
    const std::string stored = "0123456789";
    ASSERT_EQ(reg_->SetValue(k, u"v", REG_BINARY, reinterpret_cast<const BYTE*>(stored.data()), 10),
              ERROR_SUCCESS);
    for (DWORD capacity : {0u, 1u, 4u, 9u}) {
        SCOPED_TRACE(capacity);
        std::string buffer(16, '#');
        DWORD size = capacity, type = 0;
        EXPECT_EQ(reg_->QueryValue(k, u"v", &type, reinterpret_cast<BYTE*>(buffer.data()), &size),
                  ERROR_MORE_DATA);
        EXPECT_EQ(size, 10u);
        EXPECT_EQ(type, REG_BINARY);
        EXPECT_EQ(buffer, std::string(16, '#'));
        std::u16string name;
        size = capacity;
        EXPECT_EQ(reg_->EnumValue(k, 0, &name, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                                  &size),
                  ERROR_MORE_DATA);
        EXPECT_EQ(buffer, std::string(16, '#'));
    }
    std::string buffer(16, '#');
    // With a capacity of exactly 10 the data is copied, and the bytes past it keep their '#'.
    DWORD size = 10;
    EXPECT_EQ(reg_->QueryValue(k, u"v", nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(buffer, "0123456789######");
    // A data buffer with no size pointer is refused, since its capacity would be unknown.
    EXPECT_EQ(reg_->QueryValue(k, u"v", nullptr, reinterpret_cast<BYTE*>(buffer.data()), nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, MissingThingsAndBadHandles) {
    HKEY k = 0;
    EXPECT_EQ(reg_->OpenKey(HKLM, u"No\\Such\\Key", 0, &k), ERROR_FILE_NOT_FOUND);
    HKEY made = Create(u"Here");
    EXPECT_EQ(reg_->QueryValue(made, u"missing", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_->DeleteValue(made, u"missing"), ERROR_FILE_NOT_FOUND);
    std::u16string name;
    EXPECT_EQ(reg_->EnumKey(made, 0, &name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(reg_->CloseKey(made), ERROR_SUCCESS);
    // A closed handle is invalid for a second close and for any later use; 0x1234 is a number that
    // no call here returned.
    EXPECT_EQ(reg_->CloseKey(made), ERROR_INVALID_HANDLE);
    EXPECT_EQ(reg_->QueryValue(made, u"x", nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(reg_->OpenKey(0x1234, u"Here", 0, &k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(reg_->FlushKey(0x1234), ERROR_INVALID_HANDLE);
    // After made is closed no handle remains open, so the failed opens before it left nothing
    // behind.
    EXPECT_EQ(reg_->OpenHandleCountForTesting(), 0u);
    // Roots are separate trees.
    EXPECT_EQ(reg_->OpenKey(HKCU, u"Here", 0, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EmptyPathComponentsAreSkipped) {
    // Doubled, leading and trailing backslashes make empty components that are dropped, so this
    // key and the one opened below with a leading backslash are the same Comm\Adapter\Parms.
    HKEY a = Create(u"Comm\\Adapter\\\\Parms\\");
    SetDword(a, u"HTCPowerMode", 2);
    HKEY b = 0;
    ASSERT_EQ(reg_->OpenKey(HKLM, u"\\Comm\\Adapter\\Parms", 0, &b), ERROR_SUCCESS);
    EXPECT_EQ(Values(b), std::vector<std::u16string>{u"HTCPowerMode"});
}

// The phone's registry takes names of up to 255 characters without control characters,
// for keys and values alike; what it refuses leaves nothing behind, not even the parents.
TEST_F(RegistryTest, NamesThePhoneRefusesAreRefusedWithItsError) {
    const std::u16string longest(255, u'k');
    struct Case {
        const char* what;
        std::u16string name;
        LONG result;
    } const cases[] = {
        {"255 characters", longest, ERROR_SUCCESS},
        {"punctuation and letters", u":MSCprog {8ddf} \u00e9", ERROR_SUCCESS},
        {"256 characters", longest + u'k', ERROR_INVALID_PARAMETER},
        {"70000 characters", std::u16string(70000, u'v'), ERROR_INVALID_PARAMETER},
        {"a newline", u"two\nlines", ERROR_INVALID_PARAMETER},
        {"a tab", u"a\tb", ERROR_INVALID_PARAMETER},
        {"a NUL", std::u16string(u"a\0b", 3), ERROR_INVALID_PARAMETER},
        {"an escape", u"\x1b[31m", ERROR_INVALID_PARAMETER},
        {"a DEL", u"a\x7f", ERROR_INVALID_PARAMETER},
    };
    HKEY parent = Create(u"Names");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY key = 0;
        // The tested name sits between Fresh and Below, so a refusal must also leave Fresh
        // uncreated, which the OpenKey check after it expects.
        EXPECT_EQ(reg_->CreateKey(HKLM, u"Fresh\\" + c.name + u"\\Below", &key), c.result)
            << "as a key name";
        if (c.result == ERROR_SUCCESS) {
            reg_->CloseKey(key);
            // Deleting Fresh removes the accepted key and its Below child, so the next case starts
            // without Fresh.
            EXPECT_EQ(reg_->DeleteKey(HKLM, u"Fresh"), ERROR_SUCCESS);
        }
        EXPECT_EQ(reg_->OpenKey(HKLM, u"Fresh", 0, &key), ERROR_FILE_NOT_FOUND)
            << "a refused path makes none of its keys";
        DWORD v = 1;
        EXPECT_EQ(reg_->SetValue(parent, c.name, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
                  c.result)
            << "as a value name";
        // The parent holds the value only when the name was accepted. DeleteValue then clears it,
        // and its result is ignored for refused names.
        EXPECT_EQ(Values(parent).size(), c.result == ERROR_SUCCESS ? 1u : 0u);
        reg_->DeleteValue(parent, c.name);
    }
    EXPECT_EQ(Subkeys(parent).size(), 0u);
}

// Names written before the limits held are still there to be read and cleaned away.
TEST_F(RegistryTest, NamesStoredBeforeTheLimitsStillOpenReadAndDelete) {
    HKEY parent = Create(u"Old");
    {
        // Rows go straight into the keys and vals tables, skipping the registry's name checks, to
        // store a key name with a newline and a 300-character value name. The WHERE clause relies
        // on stored paths being lower-case to find the Old key, and x'07000000' reads back as 7.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
        const std::string longName(300, 'k');
        const std::vector<std::string> legacy = {
            "INSERT INTO keys(parent, name, path) SELECT id, 'a' || char(10) || 'b', path || "
            "'\\a' || char(10) || 'b' FROM keys WHERE path = 'hklm\\old'",
            "INSERT INTO vals(key, name, folded, type, data) SELECT id, '" + longName + "', '" +
                longName + "', 4, x'07000000' FROM keys WHERE path = 'hklm\\old'"};
        for (const std::string& sql : legacy)
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }
    HKEY odd = 0;
    // Names the registry would refuse to create can still be opened, read and deleted once they
    // are stored.
    ASSERT_EQ(reg_->OpenKey(parent, u"a\nb", 0, &odd), ERROR_SUCCESS);
    reg_->CloseKey(odd);
    const std::u16string longName(300, u'k');
    DWORD v = 0, size = 4;
    EXPECT_EQ(reg_->QueryValue(parent, longName, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(reg_->DeleteValue(parent, longName), ERROR_SUCCESS);
    EXPECT_EQ(reg_->DeleteKey(parent, u"a\nb"), ERROR_SUCCESS);
    EXPECT_TRUE(Subkeys(parent).empty());
    EXPECT_TRUE(Values(parent).empty());
}

// The file cannot be used in two ways: its directory is missing, or it holds text instead of a
// database. Both leave IsOpen false and make every call, including ones on roots, return
// kErrorUnavailable.
TEST_F(RegistryTest, UnusableDatabaseFailsEveryCall) {
    std::filesystem::create_directory(dir_ / "garbage");
    {
        std::FILE* f = std::fopen((dir_ / "garbage" / "registry.db").c_str(), "wb");
        std::fputs("this is not a database, just some text that is long enough to look like a "
                   "header of one: 0123456789abcdef0123456789abcdef0123456789abcdef",
                   f);
        std::fclose(f);
    }
    for (std::string path : {(dir_ / "missing-folder" / "registry.db").string(),
                             (dir_ / "garbage" / "registry.db").string()}) {
        SCOPED_TRACE(path);
        SqliteRegistry bad(path);
        EXPECT_FALSE(bad.IsOpen());
        HKEY k = 0;
        DWORD v = 1, size = 4;
        std::u16string name;
        EXPECT_EQ(bad.OpenKey(HKLM, u"A", 0, &k), SqliteRegistry::kErrorUnavailable);
        EXPECT_EQ(bad.CreateKey(HKLM, u"A", &k), SqliteRegistry::kErrorUnavailable);
        EXPECT_EQ(bad.SetValue(HKLM, u"v", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
                  SqliteRegistry::kErrorUnavailable);
        EXPECT_EQ(bad.QueryValue(HKLM, u"v", nullptr, reinterpret_cast<BYTE*>(&v), &size),
                  SqliteRegistry::kErrorUnavailable);
        EXPECT_EQ(bad.EnumKey(HKLM, 0, &name), SqliteRegistry::kErrorUnavailable);
        EXPECT_EQ(bad.EnumValue(HKLM, 0, &name, nullptr, nullptr, nullptr),
                  SqliteRegistry::kErrorUnavailable);
        EXPECT_EQ(bad.DeleteKey(HKLM, u"A"), SqliteRegistry::kErrorUnavailable);
        EXPECT_EQ(bad.FlushKey(HKLM), SqliteRegistry::kErrorUnavailable);
    }
}

TEST_F(RegistryTest, AFileThatLacksWhatACallNeedsFailsThatCallOnly) {
    // Keys without their display names: opening and reading values work, listing and
    // making keys cannot.
    const std::string path = (dir_ / "odd.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The keys table lacks a name column. Roots are rows 1 to 3 with parent 0, key 4 is hklm\a,
    // and the value V is stored with the folded name v.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER, path TEXT);"
                           "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER, name TEXT, "
                           "folded TEXT, type INTEGER, data BLOB, UNIQUE(key, folded));"
                           "CREATE TABLE meta(k TEXT PRIMARY KEY, v INTEGER);"
                           "INSERT INTO keys VALUES (1, 0, 'hkcr'), (2, 0, 'hkcu'), (3, 0, 'hklm'),"
                           " (4, 3, 'hklm\\a');"
                           "INSERT INTO vals VALUES (1, 4, 'V', 'v', 4, x'07000000');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    SqliteRegistry odd(path, nullptr, false, SqliteRegistry::Mode::Existing);
    ASSERT_TRUE(odd.IsOpen()) << odd.OpenError();
    HKEY k = 0;
    ASSERT_EQ(odd.OpenKey(HKLM, u"A", 0, &k), ERROR_SUCCESS);
    DWORD v = 0, size = 4;
    // The lookup goes by path and folded name, both present, so the value V is found when asked
    // for as v.
    EXPECT_EQ(odd.QueryValue(k, u"v", nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 7u);
    std::u16string name;
    // Listing fails with ERROR_GEN_FAILURE at any index, and creating a key fails the same way,
    // yet the open handle still closes normally.
    EXPECT_EQ(odd.EnumKey(HKLM, 0, &name), ERROR_GEN_FAILURE);
    EXPECT_EQ(odd.EnumKey(HKLM, 1, &name), ERROR_GEN_FAILURE);
    HKEY made = 0;
    EXPECT_EQ(odd.CreateKey(HKLM, u"B", &made), ERROR_GEN_FAILURE);
    EXPECT_EQ(odd.CloseKey(k), ERROR_SUCCESS);
}

// Writes through one connection are seen by the other with no flush in between, in both
// directions, including a delete that empties reg_'s open handle.
TEST_F(RegistryTest, ConnectionsSeeEachOthersWritesAtOnce) {
    SqliteRegistry other(DbPath());
    HKEY mine = Create(u"Shared");
    SetDword(mine, u"n", 1);
    HKEY theirs = 0;
    ASSERT_EQ(other.OpenKey(HKLM, u"Shared", 0, &theirs), ERROR_SUCCESS);
    DWORD v = 0, size = 4;
    ASSERT_EQ(other.QueryValue(theirs, u"n", nullptr, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(other.DeleteKey(HKLM, u"Shared"), ERROR_SUCCESS);
    EXPECT_EQ(reg_->QueryValue(mine, u"n", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

// Index 2 follows index 1, so the walk goes on after b, the last name returned. Deleting a,
// already walked past, from another connection therefore does not shift c into index 1, where it
// would be skipped.
TEST_F(RegistryTest, AWalkGoesOnAfterTheLastNameSeenWhenOthersDeleteBehindIt) {
    HKEY parent = Create(u"Walk");
    for (const char16_t* name : {u"a", u"b", u"c", u"d"}) {
        HKEY k = 0;
        ASSERT_EQ(reg_->CreateKey(parent, name, &k), ERROR_SUCCESS);
        reg_->CloseKey(k);
    }
    std::u16string name;
    ASSERT_EQ(reg_->EnumKey(parent, 0, &name), ERROR_SUCCESS);
    ASSERT_EQ(reg_->EnumKey(parent, 1, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"b");
    SqliteRegistry other(DbPath());
    ASSERT_EQ(other.DeleteKey(HKLM, u"Walk\\a"), ERROR_SUCCESS);
    ASSERT_EQ(reg_->EnumKey(parent, 2, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"c") << "nothing is skipped";
    // Any other index is counted from the start, as before.
    ASSERT_EQ(reg_->EnumKey(parent, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"b");
    // Counted afresh, only b, c and d remain, so index 3 is past the end.
    EXPECT_EQ(reg_->EnumKey(parent, 3, &name), ERROR_NO_MORE_ITEMS);
}

// Each run opens with the third argument true and Mode::Existing, checks the value the run before
// left, makes thirteen commits and flushes. The -wal file must persist between runs but stay
// within a bound set by SqliteVfs::kCheckpointFrames.
TEST_F(RegistryTest, RunAfterRunTheValuesStayAndTheLogFileStaysSmall) {
    namespace fs = std::filesystem;
    const fs::path db = DbPath(), wal = DbPath() + "-wal";
    // Enough runs for several automatic checkpoints.
    constexpr int kRuns = 40;
    // A WAL frame is a 24-byte header plus one 4096-byte page. The 32 added below is the WAL
    // file's own header, and the 64 spare frames leave room past the checkpoint threshold.
    constexpr uintmax_t kFrame = 24 + 4096;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        {
            // Mode::Existing can open the file in run 0 because the fixture's SetUp has already
            // created registry.db.
            SqliteRegistry reg(DbPath(), nullptr, true, SqliteRegistry::Mode::Existing);
            ASSERT_TRUE(reg.IsOpen()) << reg.OpenError();
            HKEY k = 0;
            ASSERT_EQ(reg.CreateKey(HKLM, u"Runs", &k), ERROR_SUCCESS);
            DWORD last = 99, size = 4;
            if (run > 0) {
                ASSERT_EQ(reg.QueryValue(k, u"Last", nullptr, reinterpret_cast<BYTE*>(&last), &size),
                          ERROR_SUCCESS);
                EXPECT_EQ(last, static_cast<DWORD>(run - 1)) << "the last run's value";
            }
            // A few commits of their own, as a start of the program makes.
            for (int i = 0; i < 12; ++i) {
                // The names run from Va to Vl; Vl gets run*100+11, so after the last run (39) it
                // holds 3911, which the copy check reads.
                const std::u16string name = u"V" + std::u16string(1, static_cast<char16_t>(u'a' + i));
                DWORD v = static_cast<DWORD>(run * 100 + i);
                ASSERT_EQ(reg.SetValue(k, name, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
            }
            DWORD v = static_cast<DWORD>(run);
            ASSERT_EQ(reg.SetValue(k, u"Last", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
                      ERROR_SUCCESS);
            ASSERT_EQ(reg.FlushKey(k), ERROR_SUCCESS);
            // After the first run reg_ is already empty, so this reset does nothing.
            reg_.reset();  // the fixture's connection closes first; `reg` is the last
        }
        ASSERT_TRUE(fs::exists(wal)) << "the log file is kept for the next run";
        EXPECT_LE(fs::file_size(wal), 32 + (SqliteVfs::kCheckpointFrames + 64) * kFrame)
            << "checkpoints keep it from growing";
    }
    // The database file and its log file, copied together, hold the last run's values.
    const fs::path copy = dir_ / "copy.db";
    // Both files are copied without being opened. Values a checkpoint has not yet moved into the
    // main file can then only come from the copied -wal file.
    fs::copy_file(db, copy);
    fs::copy_file(wal, copy.string() + "-wal");
    SqliteRegistry copied(copy.string(), nullptr, false, SqliteRegistry::Mode::Existing);
    ASSERT_TRUE(copied.IsOpen()) << copied.OpenError();
    HKEY k = 0;
    ASSERT_EQ(copied.OpenKey(HKLM, u"Runs", 0, &k), ERROR_SUCCESS);
    DWORD v = 0, size = 4;
    ASSERT_EQ(copied.QueryValue(k, u"Vl", nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, static_cast<DWORD>((kRuns - 1) * 100 + 11));
}

// The child writes and flushes, then leaves through _exit, so no destructor closes its connection.
// The parent closes reg_ and reopens the file, spelling key and value in other case, and expects
// the value still there.
TEST_F(RegistryTest, AnotherProcessWritesDurably) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SqliteRegistry reg(DbPath());
        HKEY k = 0;
        DWORD v = 160;
        bool ok = reg.CreateKey(HKLM, u"System\\State\\Phone", &k) == ERROR_SUCCESS &&
                  reg.SetValue(k, u"Status", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) ==
                      ERROR_SUCCESS &&
                  reg.FlushKey(k) == ERROR_SUCCESS;
        _exit(ok ? 0 : 1);  // no clean-up: as if the process were killed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    reg_.reset();
    SqliteRegistry reopened(DbPath());
    HKEY k = 0;
    ASSERT_EQ(reopened.OpenKey(HKLM, u"system\\state\\phone", 0, &k), ERROR_SUCCESS);
    DWORD v = 0, size = 4;
    ASSERT_EQ(reopened.QueryValue(k, u"status", nullptr, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 160u);
}

TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNothing) {
    // Three forked writers each fill their own key Busy\W0 to W2 with 60 values named v00 to v59,
    // flushing every twentieth write. A child exits 1 if any call failed, and afterwards each key
    // must hold all 60 values.
    constexpr int kWriters = 3, kWrites = 60;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SqliteRegistry reg(DbPath());
            int failures = 0;
            for (int i = 0; i < kWrites; ++i) {
                HKEY k = 0;
                std::u16string key = u"Busy\\W" + std::u16string(1, char16_t(u'0' + w));
                DWORD v = i;
                failures += reg.CreateKey(HKLM, key, &k) != ERROR_SUCCESS;
                failures += reg.SetValue(k, u"v" + std::u16string{char16_t(u'0' + i / 10),
                                                                  char16_t(u'0' + i % 10)},
                                         REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) !=
                            ERROR_SUCCESS;
                if (i % 20 == 0) failures += reg.FlushKey(k) != ERROR_SUCCESS;
                reg.CloseKey(k);
            }
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY busy = 0;
    ASSERT_EQ(reg_->OpenKey(HKLM, u"Busy", 0, &busy), ERROR_SUCCESS);
    ASSERT_EQ(Subkeys(busy).size(), size_t(kWriters));
    for (const auto& name : Subkeys(busy)) {
        HKEY k = 0;
        ASSERT_EQ(reg_->OpenKey(busy, name, 0, &k), ERROR_SUCCESS);
        EXPECT_EQ(Values(k).size(), size_t(kWrites));
    }
}

// Only successful flushes are counted: two flushes give 2, and the injected RegFlushKey failures
// leave the count at 2.
TEST_F(RegistryTest, FlushesAreCountedAndFaultsInjectedByName) {
    HKEY k = Create(u"F");
    EXPECT_EQ(reg_->FlushKey(k), ERROR_SUCCESS);
    EXPECT_EQ(reg_->FlushKey(HKLM), ERROR_SUCCESS);
    EXPECT_EQ(reg_->FlushCountForTesting(), 2);

    // Faults are looked up by call name. RegQueryValue fails once with ERROR_ACCESS_DENIED and
    // then works, RegFlushKey fails on every call, and SetValue, not named, still succeeds.
    faults_.Set("RegQueryValue", 1);
    faults_.Set("RegFlushKey", sim::Faults::kAlways);
    SetDword(k, u"v", 9);
    EXPECT_EQ(reg_->QueryValue(k, u"v", nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg_->QueryValue(k, u"v", nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(reg_->FlushKey(k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg_->FlushCountForTesting(), 2);
}

TEST_F(RegistryTest, AFlushAfterWritesSyncsTheLogFromTheFirstOnAndAWriteAfterItStillWorks) {
    // durable is opened with the default arguments, so its flushes sync. Each write-and-flush
    // round adds one sync, and a second flush with nothing new adds none, so the count equals n
    // after round n.
    SqliteRegistry durable(DbPath());
    HKEY k = 0;
    ASSERT_EQ(durable.CreateKey(HKLM, u"Flushed", &k), ERROR_SUCCESS);
    for (DWORD n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(durable.SetValue(k, u"n", REG_DWORD, reinterpret_cast<BYTE*>(&n), 4),
                  ERROR_SUCCESS);
        ASSERT_EQ(durable.FlushKey(k), ERROR_SUCCESS);
        EXPECT_EQ(durable.SyncCountForTesting(), static_cast<int>(n));
        ASSERT_EQ(durable.FlushKey(HKLM), ERROR_SUCCESS);
        EXPECT_EQ(durable.SyncCountForTesting(), static_cast<int>(n)) << "nothing new to sync";
        HKEY seen = 0;
        DWORD v = 0, size = 4;
        ASSERT_EQ(reg_->OpenKey(HKLM, u"Flushed", 0, &seen), ERROR_SUCCESS);
        ASSERT_EQ(reg_->QueryValue(seen, u"n", nullptr, reinterpret_cast<BYTE*>(&v), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(v, n) << "another connection sees each flushed value";
        reg_->CloseKey(seen);
    }
    // reg_, opened with false, still counts zero syncs after its own write and flush.
    SetDword(Create(u"Other"), u"x", 1);
    ASSERT_EQ(reg_->FlushKey(HKLM), ERROR_SUCCESS);
    EXPECT_EQ(reg_->SyncCountForTesting(), 0) << "a throw-away registry never waits for the disk";
}

// Four threads share reg_, each writing 50 values under its own key T\a to T\d. A failed CreateKey
// skips that write, so any lost write shows in the counts once all threads have joined.
TEST_F(RegistryTest, ThreadsShareOneRegistry) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 50; ++i) {
                HKEY k = 0;
                std::u16string key = u"T\\" + std::u16string(1, char16_t(u'a' + t));
                if (reg_->CreateKey(HKLM, key, &k) != ERROR_SUCCESS) continue;
                DWORD v = i;
                // Two digits keep the 50 names distinct and equally long; for example, i = 7 gives
                // v07.
                reg_->SetValue(k, u"v" + std::u16string{char16_t(u'0' + i / 10), char16_t(u'0' + i % 10)}, REG_DWORD,
                               reinterpret_cast<BYTE*>(&v), 4);
                reg_->CloseKey(k);
            }
        });
    }
    for (auto& t : threads) t.join();
    HKEY root = 0;
    ASSERT_EQ(reg_->OpenKey(HKLM, u"T", 0, &root), ERROR_SUCCESS);
    ASSERT_EQ(Subkeys(root).size(), 4u);
    for (const auto& name : Subkeys(root)) {
        HKEY k = 0;
        ASSERT_EQ(reg_->OpenKey(root, name, 0, &k), ERROR_SUCCESS);
        EXPECT_EQ(Values(k).size(), 50u);
        reg_->CloseKey(k);
    }
}

}  // namespace
