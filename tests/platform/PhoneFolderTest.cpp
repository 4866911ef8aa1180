// Which folders open as phones, and how a damaged phone is refused without being touched.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/Registry.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"
#include "tests/support/FolderFiles.h"

using namespace platform;
using platform::sim::SimPhone;
using platform::sim::SqliteRegistry;

namespace {

namespace fs = std::filesystem;

using folderfiles::Put;
using folderfiles::Slurp;
using folderfiles::Snapshot;

class PhoneFolderTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder from mkdtemp, which fills in the XXXXXX in place. phone_ names
    // a subfolder that does not exist yet.
    void SetUp() override {
        char pattern[] = "/tmp/zlvn-folder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        phone_ = dir_ / "phone";
    }
    // Everything the test made under the temporary folder is removed after each test.
    void TearDown() override { fs::remove_all(dir_); }

    // Open returns null and fills error when the folder is refused.
    std::unique_ptr<SimPhone> Open(const fs::path& root, std::string* error) {
        SimPhone::Options options;
        options.virtualTime = true;
        options.durable = false;
        options.announceCreation = false;
        return SimPhone::Open(root, options, error);
    }

    fs::path dir_, phone_;
};

TEST_F(PhoneFolderTest, MissingOrEmptyFoldersBecomePhonesOthersAreRefused) {
    std::string error;
    // A missing folder and an empty one both become phones.
    EXPECT_NE(Open(phone_, &error), nullptr) << error;
    EXPECT_TRUE(SimPhone::IsPhone(phone_));
    fs::create_directory(dir_ / "empty");
    EXPECT_NE(Open(dir_ / "empty", &error), nullptr) << error;
    EXPECT_TRUE(SimPhone::IsPhone(dir_ / "empty"));

    fs::create_directory(dir_ / "notes");
    Put(dir_ / "notes" / "notes.txt", "mine");
    Put(dir_ / "file", "x");
    struct Case {
        fs::path root;
        std::string error;
    } const cases[] = {
        {dir_ / "notes", (dir_ / "notes" / "phone.ini").string() + ": missing"},
        {dir_ / "file", (dir_ / "file").string() + ": not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        // Only folders are snapshotted; the plain-file case compares nothing.
        const auto before = fs::is_directory(c.root) ? Snapshot(c.root) : decltype(Snapshot(c.root)){};
        error.clear();
        EXPECT_EQ(Open(c.root, &error), nullptr);
        // rfind(prefix, 0) == 0 checks that the error starts with the path and reason.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // Create with the same folders is refused as well, and the snapshot proves nothing was
        // written.
        EXPECT_FALSE(SimPhone::Create(c.root, "generic", &error, false));
        if (fs::is_directory(c.root)) {
            EXPECT_TRUE(Snapshot(c.root) == before) << "nothing is made there";
        }
    }
}

TEST_F(PhoneFolderTest, DamagedPhonesAreRefusedNamingTheFileAndLeftAsTheyWere) {
    const fs::path db = phone_ / SimPhone::kRegistryFile;
    // Overwrites one 4096-byte block: page 2 covers bytes 8192 to 12287. The assert stops the case
    // if the file is shorter.
    auto pageOf = [](const fs::path& file, size_t page, char fill) {
        std::string bytes = Slurp(file);
        ASSERT_GE(bytes.size(), (page + 1) * 4096) << "the registry has fewer pages";
        for (size_t i = page * 4096; i < (page + 1) * 4096; ++i) bytes[i] = fill;
        Put(file, bytes);
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* file;
        const char* what;
    } const cases[] = {
        {"phone.ini deleted", [&] { fs::remove(phone_ / "phone.ini"); }, "phone.ini", "missing"},
        {"phone.ini without a profile", [&] { Put(phone_ / "phone.ini", "[phone]\n"); },
         "phone.ini", "names no profile"},
        {"phone.ini garbled", [&] { Put(phone_ / "phone.ini", "[phone\nprofile = generic\n"); },
         "phone.ini", "line 1"},
        {"phone.ini naming a profile that does not exist",
         [&] { Put(phone_ / "phone.ini", "[phone]\nprofile = nosuch\n"); }, "phone.ini",
         "names the profile 'nosuch', which does not exist in "},
        {"phone.ini naming no profile name",
         [&] { Put(phone_ / "phone.ini", "[phone]\nprofile = ../generic\n"); }, "phone.ini",
         "not a profile name"},
        {"phone.ini not UTF-8", [&] { Put(phone_ / "phone.ini", "[phone]\nprofile = g\xE9n\n"); },
         "phone.ini", "line 2: not UTF-8 text"},
        {"profile deleted", [&] { fs::remove(phone_ / "profile.phone"); }, "profile.phone",
         "missing"},
        {"profile emptied", [&] { Put(phone_ / "profile.phone", ""); }, "profile.phone",
         "damaged"},
        {"profile garbled", [&] { Put(phone_ / "profile.phone", "[device\noem = x\n"); },
         "profile.phone", "line 1"},
        {"profile not UTF-8",
         [&] { Put(phone_ / "profile.phone", "[device]\noem = Caf\xE9 Phone\n"); },
         "profile.phone", "line 2: not UTF-8 text"},
        {"profile with an overlong form in a comment",
         [&] { Put(phone_ / "profile.phone", Slurp(phone_ / "profile.phone") + "; \xC0\xAF\n"); },
         "profile.phone", "not UTF-8 text"},
        {"registry deleted", [&] { fs::remove(db); }, "registry.db", "missing"},
        {"registry emptied", [&] { Put(db, ""); }, "registry.db", "empty file"},
        {"registry is a text file", [&] { Put(db, std::string(8192, 'x')); }, "registry.db",
         "not an SQLite database"},
        {"registry header overwritten",
         [&] {
             // Changing the first six bytes of the standard SQLite header makes the file
             // unrecognisable as a database.
             std::string bytes = Slurp(db);
             bytes.replace(0, 6, "sqlITE");
             Put(db, bytes);
         },
         "registry.db", "not an SQLite database"},
        {"registry truncated", [&] { fs::resize_file(db, fs::file_size(db) / 2); },
         "registry.db", "damaged"},
        {"registry page overwritten", [&] { pageOf(db, 2, '\x5A'); }, "registry.db", "damaged"},
        {"registry of something else",
         [&] {
             // This builds a valid SQLite database that lacks the registry's tables.
             fs::remove(db);
             sqlite3* other = nullptr;
             sqlite3_open(db.c_str(), &other);
             sqlite3_exec(other, "CREATE TABLE notes(text)", nullptr, nullptr, nullptr);
             sqlite3_close(other);
         },
         "registry.db", "not a registry database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly created, undamaged phone, so the damage in one case
        // cannot leak into the next.
        fs::remove_all(phone_);
        std::string error;
        ASSERT_TRUE(SimPhone::Create(phone_, "generic", &error, false)) << error;
        c.damage();
        const auto before = Snapshot(phone_);
        error.clear();
        EXPECT_EQ(Open(phone_, &error), nullptr);
        // The error must start with the damaged file's path, contain the reason, and fit on one
        // line.
        const std::string expected = (phone_ / c.file).string() + ": ";
        EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // Check must report the same text as Open.
        EXPECT_EQ(SimPhone::Check(phone_), error);
        // A refused phone must stay byte for byte as it was.
        EXPECT_TRUE(Snapshot(phone_) == before) << "a refused phone is left exactly as it was";
    }
}

TEST_F(PhoneFolderTest, OpeningASoundPhoneWritesNothing) {
    std::string error;
    ASSERT_TRUE(SimPhone::Create(phone_, "generic", &error, false)) << error;
    EXPECT_EQ(SimPhone::Check(phone_), "");
    const auto before = Snapshot(phone_);
    // Two opens in a row must leave the folder unchanged.
    for (int run = 0; run < 2; ++run) {
        auto phone = Open(phone_, &error);
        ASSERT_NE(phone, nullptr) << error;
        EXPECT_EQ(phone->Profile().name, "generic");
    }
    EXPECT_TRUE(Snapshot(phone_) == before) << "adapter keys and hardware values are made at creation";
}

TEST_F(PhoneFolderTest, ReadsGoOnWhileAnotherProcessHoldsTheWriteLockAndWritesReportIt) {
    std::string error;
    ASSERT_TRUE(SimPhone::Create(phone_, "generic", &error, false)) << error;
    const std::string db = (phone_ / SimPhone::kRegistryFile).string();
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock on a second connection, standing in for another
    // process.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    SqliteRegistry reg(db, nullptr, false, SqliteRegistry::Mode::Existing);
    ASSERT_TRUE(reg.IsOpen()) << reg.OpenError();
    // Busy retries are kept short so the refused write reports quickly.
    reg.SetBusyWaitForTesting(20);
    HKEY key = 0;
    ASSERT_EQ(reg.OpenKey(Registry::HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, &key),
              ERROR_SUCCESS);
    // v starts at 7, so reading back 0 proves the query filled it in while the lock was held.
    DWORD v = 7, size = 4;
    EXPECT_EQ(reg.QueryValue(key, u"Status", nullptr, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 0u);
    v = 160;
    // A write is refused with kErrorBusy instead of waiting for the lock.
    EXPECT_EQ(reg.SetValue(key, u"Status", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
              SqliteRegistry::kErrorBusy);

    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    // After the commit releases the lock, the same write succeeds.
    EXPECT_EQ(reg.SetValue(key, u"Status", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
              ERROR_SUCCESS)
        << "the next call tries again";
    reg.CloseKey(key);
}

}  // namespace
