/*
 * Checks the simulated phone file system, which maps backslash phone paths onto host files under
 * the test phone's root. Mapping refuses anything that would leave the root. Lookups ignore case
 * for names that already exist. The tests cover write, append, synced append, whole-file replace,
 * read, delete, wildcard listings and shared readers, plus the simulated cursor and clipboard.
 * Faults().Set(name, 1) makes only the next call of that name fail; the call after it succeeds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "platform/sim/PhoneFiles.h"
#include "platform/sim/PhoneSystemInfo.h"
#include "tests/support/TestPhone.h"

using namespace platform;

namespace {

class FilesTest : public ::testing::Test {
protected:
    TestPhone phone;
    // This is bound to the phone's file object, so phone must be declared above it and constructed
    // first.
    sim::PhoneFiles& files = phone.Phone().Files();
};

// A path is refused if it is relative, empty, or contains a NUL, and also if ".." climbs above the
// root. A forward slash counts as a separator too, as in "\\a/../../x". "\\windows" resolves to
// the existing "Windows" folder, and "\\" is the root itself.
TEST_F(FilesTest, PhonePathsMapBelowTheRootOnly) {
    struct Case {
        std::u16string phonePath;
        const char* host;  // relative to the root; null = refused
    };
    const Case cases[] = {
        {u"\\Program Files\\Zelvanet\\log.txt", "Program Files/Zelvanet/log.txt"},
        {u"\\windows\\ZLVN-SOED.CAB", "Windows/ZLVN-SOED.CAB"},  // existing folder, any case
        {u"\\Windows\\.\\x", "Windows/x"},
        {u"\\", ""},
        {u"\\..\\etc\\passwd", nullptr},
        {u"\\Windows\\..\\..\\x", nullptr},
        {u"\\a/../../x", nullptr},
        {u"relative.txt", nullptr},
        {u"", nullptr},
        {std::u16string(u"\\a\0b", 4), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.phonePath));
        auto host = files.HostPath(c.phonePath);
        if (!c.host) {
            EXPECT_FALSE(host.has_value());
            continue;
        }
        ASSERT_TRUE(host.has_value());
        // An empty expected string stands for the root itself. Both sides are normalised so "."
        // parts and separators compare equal.
        auto expected = *c.host ? phone.Root() / c.host : phone.Root();
        EXPECT_EQ(host->lexically_normal(), expected.lexically_normal());
    }
    // A refused write must create nothing beside the root.
    EXPECT_FALSE(files.WriteFile(u"\\..\\escaped.txt", "x"));
    EXPECT_FALSE(std::filesystem::exists(phone.Root().parent_path() / "escaped.txt"));
}

TEST_F(FilesTest, WriteAppendReadDelete) {
    const std::u16string log = files.ProgramFolder() + u"log.txt";
    EXPECT_FALSE(files.FileExists(log));
    EXPECT_TRUE(files.AppendFile(log, "one\r\n"));
    EXPECT_TRUE(files.AppendFile(log, "two\r\n"));
    std::string bytes;
    // The upper-case path finds the same file, and the bytes of both appends are kept in order.
    ASSERT_TRUE(files.ReadFile(u"\\PROGRAM FILES\\zelvanet\\LOG.TXT", &bytes));
    EXPECT_EQ(bytes, "one\r\ntwo\r\n");
    // WriteFile replaces the whole content and keeps embedded NUL bytes.
    EXPECT_TRUE(files.WriteFile(log, std::string("\0\1", 2)));
    ASSERT_TRUE(files.ReadFile(log, &bytes));
    EXPECT_EQ(bytes, std::string("\0\1", 2));
    EXPECT_FALSE(files.DeleteFile(u"\\Windows"));  // folders are not files
    EXPECT_TRUE(files.DeleteFile(log));
    EXPECT_FALSE(files.ReadFile(log, &bytes));
    // Appending never creates missing folders.
    EXPECT_FALSE(files.AppendFile(u"\\No\\Folder\\x.txt", "x"));

    phone.Faults().Set("AppendFile", 1);
    EXPECT_FALSE(files.AppendFile(log, "locked"));
    EXPECT_TRUE(files.AppendFile(log, "free"));
}

TEST_F(FilesTest, SyncedAppendCreatesThenAppendsAndRefusesWhatAppendRefuses) {
    const std::u16string journal = files.ProgramFolder() + u"state.journal";
    // The first call creates the file. The second reaches it by a differently cased path, and an
    // empty append succeeds while adding nothing, giving the 7 bytes "one\0two".
    EXPECT_TRUE(files.AppendFileSynced(journal, std::string("one\0", 4)));
    EXPECT_TRUE(files.AppendFileSynced(u"\\PROGRAM FILES\\ZELVANET\\STATE.JOURNAL", "two"));
    EXPECT_TRUE(files.AppendFileSynced(journal, ""));
    std::string bytes;
    ASSERT_TRUE(files.ReadFile(journal, &bytes));
    EXPECT_EQ(bytes, std::string("one\0two", 7));

    // These are refused: an escape above the root, a missing folder, and a folder as the target.
    // The folder must still exist afterwards.
    for (const std::u16string& refused :
         {std::u16string(u"\\..\\escaped.txt"), std::u16string(u"\\No\\Folder\\x.txt"),
          std::u16string(u"\\Windows")}) {
        SCOPED_TRACE(ToUtf8(refused));
        EXPECT_FALSE(files.AppendFileSynced(refused, "x"));
    }
    EXPECT_FALSE(std::filesystem::exists(phone.Root().parent_path() / "escaped.txt"));
    EXPECT_TRUE(files.DirectoryExists(u"\\Windows"));

    phone.Faults().Set("AppendFileSynced", 1);
    // The faulted call writes nothing, so the file grows only by "!" to 8 bytes.
    EXPECT_FALSE(files.AppendFileSynced(journal, "lost"));
    EXPECT_TRUE(files.AppendFileSynced(journal, "!"));
    ASSERT_TRUE(files.ReadFile(journal, &bytes));
    EXPECT_EQ(bytes, std::string("one\0two!", 8));
}

TEST_F(FilesTest, ReplaceFileSwapsInTheWholeFile) {
    const std::u16string dir = files.ProgramFolder();
    const std::u16string backup = dir + u"state.bin";
    std::string bytes;
    EXPECT_TRUE(files.ReplaceFile(backup, "first"));  // creates a missing file
    EXPECT_TRUE(files.ReplaceFile(u"\\PROGRAM FILES\\ZELVANET\\STATE.BIN", std::string("\0x", 2)));
    ASSERT_TRUE(files.ReadFile(backup, &bytes));
    EXPECT_EQ(bytes, std::string("\0x", 2));
    // Listing with the name as a prefix checks that the replace leaves no second file behind.
    EXPECT_EQ(files.ListFiles(dir, u"state.bin*"), std::vector<std::u16string>{u"state.bin"})
        << "no temporary file is left beside it";

    EXPECT_FALSE(files.ReplaceFile(u"\\..\\escaped.txt", "x"));
    EXPECT_FALSE(files.ReplaceFile(u"\\Windows\\..\\..\\escaped.txt", "x"));
    EXPECT_FALSE(std::filesystem::exists(phone.Root().parent_path() / "escaped.txt"));
    EXPECT_FALSE(files.ReplaceFile(u"\\No\\Folder\\x.txt", "x"));
    EXPECT_FALSE(files.ReplaceFile(u"\\Windows", "x")) << "a folder is never replaced";
    EXPECT_TRUE(files.DirectoryExists(u"\\Windows"));

    phone.Faults().Set("ReplaceFile", 1);
    // A failed replace must leave the previous content intact.
    EXPECT_FALSE(files.ReplaceFile(backup, "lost"));
    ASSERT_TRUE(files.ReadFile(backup, &bytes));
    EXPECT_EQ(bytes, std::string("\0x", 2));
    EXPECT_TRUE(files.ReplaceFile(backup, "after"));
    EXPECT_EQ(files.ListFiles(dir, u"state.bin*"), std::vector<std::u16string>{u"state.bin"});
}

// Patterns match case-insensitively: "A*" finds a.lang and ab.lang, and "?" matches exactly one
// character. Folders are never listed as files, even "Deutsch.lang". Results come in code-unit
// order, so B.LANG precedes a.lang. A missing folder lists as empty.
TEST_F(FilesTest, ListingsWithWildcards) {
    const std::u16string dir = u"\\Program Files\\Zelvanet\\";
    for (auto name : {u"a.lang", u"B.LANG", u"ab.lang", u"c.txt", u"lang"})
        ASSERT_TRUE(files.WriteFile(dir + name, "x"));
    ASSERT_TRUE(files.CreateDirectory(dir + u"English"));
    ASSERT_TRUE(files.CreateDirectory(dir + u"Deutsch.lang"));
    struct Case {
        std::u16string pattern;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {u"*.lang", {u"B.LANG", u"a.lang", u"ab.lang"}},
        {u"?.lang", {u"B.LANG", u"a.lang"}},
        {u"A*", {u"a.lang", u"ab.lang"}},
        {u"*", {u"B.LANG", u"a.lang", u"ab.lang", u"c.txt", u"lang"}},
        {u"*.gfx", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.pattern));
        EXPECT_EQ(files.ListFiles(dir, c.pattern), c.names);
    }
    EXPECT_EQ(files.ListDirectories(dir), (std::vector<std::u16string>{u"Deutsch.lang", u"English"}));
    EXPECT_TRUE(files.ListDirectories(u"\\Missing").empty());
}

TEST_F(FilesTest, SharedReadersSeekIndependently) {
    // The content is 17 bytes: nine characters, a dash at offset 9, and "payload" at offsets 10 to
    // 16.
    ASSERT_TRUE(files.WriteFile(u"\\Windows\\skin.gfx", "ZLVNGFX11-payload"));
    auto first = files.OpenForRead(u"\\Windows\\skin.gfx");
    auto second = files.OpenForRead(u"\\Windows\\skin.gfx");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Size(), 17u);
    char buf[16] = {};
    // Each reader takes its own offset, so reading from the second does not move the first.
    EXPECT_EQ(second->ReadAt(10, buf, 7), 7u);
    EXPECT_EQ(std::string(buf, 7), "payload");
    EXPECT_EQ(first->ReadAt(0, buf, 9), 9u);
    EXPECT_EQ(std::string(buf, 7), "ZLVNGFX");
    // A read past the end returns 0 bytes, and opening a folder returns null.
    EXPECT_EQ(first->ReadAt(100, buf, 4), 0u);
    EXPECT_EQ(files.OpenForRead(u"\\Windows"), nullptr);
}

TEST_F(FilesTest, CursorAndClipboardAreObservable) {
    auto& system = phone.Phone().System();
    HANDLE cursor = Sys().system->LoadWaitCursor();
    Sys().system->SetCursor(cursor);
    Sys().system->ShowCursor(true);
    // The wait cursor counts as shown only while it is set and shown. Each show and hide call is
    // counted once.
    EXPECT_TRUE(system.Cursor().WaitCursorShown());
    Sys().system->ShowCursor(false);
    Sys().system->SetCursor(0);
    EXPECT_FALSE(system.Cursor().WaitCursorShown());
    EXPECT_EQ(system.Cursor().showCount, 1);
    EXPECT_EQ(system.Cursor().hideCount, 1);

    EXPECT_TRUE(Sys().system->SetClipboardText(u"WEP key 1234"));
    EXPECT_EQ(Sys().system->GetClipboardText(), u"WEP key 1234");
    // With LoadCursor faulted, LoadWaitCursor returns a null handle.
    phone.Faults().Set("LoadCursor", 1);
    EXPECT_EQ(Sys().system->LoadWaitCursor(), 0u);
}

}  // namespace
