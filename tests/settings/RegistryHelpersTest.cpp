/*
 * Tests the string-path registry helpers against the simulated registry. Covered are parsing of
 * root, key and value names, DWORD and string reads with fallbacks, and a TRegValueReader that
 * follows its paths from key to key. Also covered are write encodings, the read-buffer size limit,
 * the Default value name, deletion, suspended flushing, wildcard key search and listing. Paths
 * have the form ROOT\key\...\value: the last component names a value, and "Default" stands for the
 * unnamed value. Narrow and UTF-16 variants are checked to give the same results.
 */
#include "core/RegistryHelpers.h"

#include <gtest/gtest.h>

#include <functional>

#include "SettingsPhone.h"
#include "platform/Registry.h"

namespace {

using platform::Registry;

class RegistryHelpersTest : public SettingsPhone {
protected:
    // Writes a value straight through the platform, bypassing the helpers under test.
    void PutRaw(platform::HKEY root, std::u16string_view key, std::u16string_view name,
                platform::DWORD type, const std::vector<uint8_t>& data) {
        platform::HKEY k = 0;
        // A failing ASSERT inside this void helper returns only from the helper; the calling test
        // goes on.
        ASSERT_EQ(registry->CreateKey(root, key, &k), platform::ERROR_SUCCESS);
        ASSERT_EQ(registry->SetValue(k, name, type, data.data(), data.size()),
                  platform::ERROR_SUCCESS);
        registry->CloseKey(k);
    }
};

// The root is picked by exact match of HKLM, HKCU or HKCR, and anything else, including lower
// case, falls back to HKEY_LOCAL_MACHINE. The last component is the value name, with exactly
// "Default" mapped to the empty name. The middle is the key path, kept verbatim including doubled
// or trailing backslashes. With fewer than three components the key and value are empty and the
// root is still HKLM.
TEST(RegPathTest, ParsesRootKeyAndValue) {
    using platform::HKEY;
    struct Case {
        const char* path;
        HKEY root;
        const char* key;
        const char* value;
    };
    const HKEY lm = Registry::HKEY_LOCAL_MACHINE;
    const Case cases[] = {
        {"HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter", lm, "Comm\\Tcpip\\parms",
         "IPInitializeRouter"},
        {"HKCU\\ControlPanel\\Notifications\\Options", Registry::HKEY_CURRENT_USER,
         "ControlPanel\\Notifications", "Options"},
        {"HKCR\\.txt\\Default", Registry::HKEY_CLASSES_ROOT, ".txt", ""},
        {"HKLM\\Comm\\default", lm, "Comm", "default"},  // only the exact name is special
        {"HKXX\\Comm\\Name", lm, "Comm", "Name"},
        {"hkcu\\Comm\\Name", lm, "Comm", "Name"},  // root names compare exactly
        {"HKCU\\Name", lm, "", ""},               // fewer than three components
        {"", lm, "", ""},
        {"HKLM\\Comm\\Adapter\\", lm, "Comm\\Adapter\\", ""},  // final backslash
        {"HKLM\\Comm\\\\Parms\\Name", lm, "Comm\\\\Parms", "Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TRegPath p = ParseRegPath(c.path);
        EXPECT_EQ(p.Root, c.root);
        EXPECT_EQ(p.KeyPath, c.key);
        EXPECT_EQ(p.ValueName, c.value);
        TRegPathW w = ParseRegPathW(platform::Widen(c.path));
        EXPECT_EQ(w.Root, c.root);
        EXPECT_EQ(w.KeyPath, platform::Widen(c.key));
        EXPECT_EQ(w.ValueName, platform::Widen(c.value));
    }
}

// DWORD reads take the first four bytes little-endian whatever the type: {1,2,0,0} gives 0x0201,
// and the string "7" gives 0x37. An eight-byte value, a missing value or a missing key gives the
// default 77.
TEST_F(RegistryHelpersTest, ReadDWordFallsBackToTheDefault) {
    PutRaw(Registry::HKEY_LOCAL_MACHINE, u"Probe", u"Four", platform::REG_DWORD, {1, 2, 0, 0});
    PutRaw(Registry::HKEY_LOCAL_MACHINE, u"Probe", u"Eight", platform::REG_BINARY,
           {1, 2, 3, 4, 5, 6, 7, 8});
    PutRaw(Registry::HKEY_LOCAL_MACHINE, u"Probe", u"Text", platform::REG_SZ, {'7', 0, 0, 0});
    struct Case {
        const char* path;
        uint32_t expected;
    };
    const Case cases[] = {
        {"HKLM\\Probe\\Four", 0x0201},
        {"HKLM\\Probe\\Text", 0x37},  // the type is not checked
        {"HKLM\\Probe\\Eight", 77},
        {"HKLM\\Probe\\Missing", 77},
        {"HKLM\\NoSuchKey\\Four", 77},
    };
    TRegValueReader reader;  // one reader through all, as the options load
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RegReadDWord(c.path, 77), c.expected);
        EXPECT_EQ(RegReadDWordW(platform::Widen(c.path), 77), c.expected);
        EXPECT_EQ(reader.ReadDWord(c.path, 77), c.expected);
    }
}

TEST_F(RegistryHelpersTest, AReaderFollowsItsPathsFromKeyToKey) {
    RegWriteString("HKLM\\Probe\\A\\Name", "first");
    RegWriteDWord("HKLM\\Probe\\B\\Count", 5);
    // A string value with no terminator, an odd byte count and a NUL after "ok".
    PutRaw(Registry::HKEY_LOCAL_MACHINE, u"Probe\\A", u"Loose", platform::REG_SZ, {'o', 0, 'k', 0, 'x'});
    TRegValueReader reader;
    EXPECT_EQ(reader.ReadString("HKLM\\Probe\\A\\Name", "x"), "first");
    EXPECT_EQ(reader.ReadDWord("HKLM\\Probe\\B\\Count", 0), 5u);
    EXPECT_EQ(reader.ReadString("HKLM\\Probe\\A\\Loose", "x"), "ok");
    PutRaw(Registry::HKEY_LOCAL_MACHINE, u"Probe\\A", u"", platform::REG_SZ, {'u', 0});
    EXPECT_EQ(reader.ReadString("HKLM\\Probe\\A\\Default", "x"), "u") << "the unnamed value";
    EXPECT_EQ(reader.ReadString("HKCU\\Probe\\A\\Name", "other root"), "other root");
    EXPECT_EQ(reader.ReadString("HKLM\\Probe\\C\\Name", "absent"), "absent");
    // An absent key is looked for again once the reader has been elsewhere.
    RegWriteString("HKLM\\Probe\\C\\Name", "now there");
    // The reader remembers that key C was missing and does not reopen it while it stays on that
    // key.
    EXPECT_EQ(reader.ReadString("HKLM\\Probe\\C\\Name", "absent"), "absent");
    EXPECT_EQ(reader.ReadString("HKLM\\Probe\\A\\Name", "x"), "first");
    // Having moved to key A, the reader opens C afresh and now finds the value.
    EXPECT_EQ(reader.ReadString("HKLM\\Probe\\C\\Name", "absent"), "now there");
    // Any other failure is tried again at the next value.
    phone.Faults().Set("RegOpenKey", 1);
    EXPECT_EQ(reader.ReadString("HKLM\\Probe\\B\\Name", "failed"), "failed");
    EXPECT_EQ(reader.ReadDWord("HKLM\\Probe\\B\\Count", 0), 5u);
}

// DWORDs are stored little-endian. Strings become UTF-16 with a terminating NUL, each input byte
// becoming one code unit. A multi-string keeps its NUL separators and ends with a double NUL. Raw
// writes store the bytes as given, including none at all.
TEST_F(RegistryHelpersTest, WritesStoreTheDocumentedBytes) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        platform::DWORD type;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"dword", [](const std::string& p) { RegWriteDWord(p, 0x01020304); },
         platform::REG_DWORD, {4, 3, 2, 1}},
        {"string of two letters", [](const std::string& p) { RegWriteString(p, "ab"); },
         platform::REG_SZ, {'a', 0, 'b', 0, 0, 0}},
        {"Latin-1 string", [](const std::string& p) { RegWriteString(p, "\xFC"); },
         platform::REG_SZ, {0xFC, 0, 0, 0}},
        {"multi-string", [](const std::string& p) { RegWriteMultiString(p, std::string("a\0b", 3)); },
         platform::REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {"raw", [](const std::string& p) { RegWriteRaw(p, platform::REG_BINARY, "\x09\x08", 2); },
         platform::REG_BINARY, {9, 8}},
        {"empty raw", [](const std::string& p) { RegWriteRaw(p, platform::REG_BINARY, nullptr, 0); },
         platform::REG_BINARY, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key does not exist yet: writing creates it with its parents.
        const std::string key = std::string("HKLM\\Probe\\") + c.name + "\\Deeper";
        ASSERT_FALSE(RegKeyExists(key));
        c.write(key + "\\Value");
        EXPECT_TRUE(RegKeyExists(key));
        platform::DWORD type = 0;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(RegReadRaw(key + "\\Value", &type, &bytes));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Reads convert each UTF-16 unit back to one byte and stop at the first NUL. A missing terminator
// or a stray odd byte is ignored, and a multi-string yields only its first string.
TEST_F(RegistryHelpersTest, StringsRoundTripAndStopAtTheFirstNul) {
    RegWriteString("HKLM\\Probe\\Greeting", "Gr\xFC\xDF" "e");
    EXPECT_EQ(RegReadString("HKLM\\Probe\\Greeting", "x"), "Gr\xFC\xDF" "e");
    EXPECT_EQ(RegReadStringW(u"HKLM\\Probe\\Greeting", u"x"), u"Gr\u00FC\u00DFe");
    // No terminator, an odd byte count and an embedded NUL.
    PutRaw(Registry::HKEY_LOCAL_MACHINE, u"Probe", u"Loose", platform::REG_SZ, {'o', 0, 'k', 0, 'x'});
    EXPECT_EQ(RegReadString("HKLM\\Probe\\Loose", "x"), "ok");
    PutRaw(Registry::HKEY_LOCAL_MACHINE, u"Probe", u"Two", platform::REG_MULTI_SZ,
           {'a', 0, 0, 0, 'b', 0, 0, 0});
    EXPECT_EQ(RegReadString("HKLM\\Probe\\Two", "x"), "a");
    EXPECT_EQ(RegReadString("HKLM\\Probe\\Missing", "fallback"), "fallback");
    EXPECT_EQ(RegReadStringW(u"HKLM\\Probe\\Missing", u"fallback"), u"fallback");
}

// A value exactly kRegReadBufferSize bytes long reads fully, but one byte more makes the helpers
// treat it as absent. RegValueExists returns false, and RegReadBinary returns false with its
// output cleared. RegReadString returns the default.
TEST_F(RegistryHelpersTest, ValuesAboveTheReadBufferCannotBeRead) {
    const std::string fits = "HKLM\\Probe\\Fits";
    const std::string tooBig = "HKLM\\Probe\\TooBig";
    std::vector<uint8_t> block(kRegReadBufferSize, 0x41);
    RegWriteRaw(fits, platform::REG_BINARY, block.data(), block.size());
    block.push_back(0x41);
    RegWriteRaw(tooBig, platform::REG_SZ, block.data(), block.size());

    std::vector<uint8_t> bytes;
    EXPECT_TRUE(RegValueExists(fits));
    EXPECT_TRUE(RegReadBinary(fits, &bytes));
    EXPECT_EQ(bytes.size(), kRegReadBufferSize);

    EXPECT_FALSE(RegValueExists(tooBig));
    EXPECT_FALSE(RegReadBinary(tooBig, &bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(RegReadString(tooBig, "default"), "default");
}

// Writing to Default stores the unnamed value. Querying "" reports 16 bytes, seven characters plus
// the terminator in UTF-16. Lower-case "default" is an ordinary name, so no value by that name
// exists.
TEST_F(RegistryHelpersTest, DefaultNamesTheUnnamedValue) {
    RegWriteString("HKLM\\Probe\\Default", "unnamed");
    platform::HKEY key = 0;
    ASSERT_EQ(registry->OpenKey(Registry::HKEY_LOCAL_MACHINE, u"Probe", Registry::KEY_ALL_ACCESS, &key),
              platform::ERROR_SUCCESS);
    platform::DWORD type = 0;
    platform::DWORD size = 0;
    EXPECT_EQ(registry->QueryValue(key, u"", &type, nullptr, &size), platform::ERROR_SUCCESS);
    EXPECT_EQ(size, 16u);
    registry->CloseKey(key);
    EXPECT_FALSE(RegValueExists("HKLM\\Probe\\default"));
}

TEST_F(RegistryHelpersTest, DeletesValuesAndKeys) {
    RegWriteDWord("HKLM\\Probe\\Keep\\Value", 1);
    RegWriteDWord("HKLM\\Probe\\Gone\\Value", 1);
    RegWriteDWord("HKLM\\Probe\\Gone\\Sub\\Value", 1);
    RegWriteDWord("HKLM\\Probe\\Default\\Value", 1);

    // Deleting the only value of a key leaves the key itself in place.
    RegDeleteValue("HKLM\\Probe\\Keep\\Value");
    EXPECT_FALSE(RegValueExists("HKLM\\Probe\\Keep\\Value"));
    EXPECT_TRUE(RegKeyExists("HKLM\\Probe\\Keep"));

    // The key goes together with its subkey Sub.
    RegDeleteKey("HKLM\\Probe\\Gone");
    EXPECT_FALSE(RegKeyExists("HKLM\\Probe\\Gone"));

    // Here the last component is a key name: a key called Default is deleted, and an
    // empty name never takes the parent with it.
    RegDeleteKey("HKLM\\Probe\\Default");
    EXPECT_FALSE(RegKeyExists("HKLM\\Probe\\Default"));
    // An empty last component deletes nothing.
    RegDeleteKey("HKLM\\Probe\\");
    RegDeleteKey("HKLM\\Probe");  // two components: nothing to name
    EXPECT_TRUE(RegKeyExists("HKLM\\Probe\\Keep"));

    RegDeleteValue("HKLM\\NoSuchKey\\Value");  // silent
}

// A write flushes its key once. SuspendRegFlush and ResumeRegFlush nest through a counter, and
// writes made while it is above zero do not flush. The resume that brings the counter to zero
// flushes the three roots; a resume at zero keeps it at zero but flushes them again.
TEST_F(RegistryHelpersTest, FlushesAreDeferredWhileSuspended) {
    const int before = registry->FlushCountForTesting();
    RegWriteDWord("HKLM\\Probe\\Value", 1);
    EXPECT_EQ(registry->FlushCountForTesting() - before, 1) << "a write flushes its key";

    struct Step {
        const char* name;
        void (*call)();
        uint32_t count;
        int flushes;
    };
    const Step steps[] = {
        {"suspend", &SuspendRegFlush, 1, 0},
        {"suspend again", &SuspendRegFlush, 2, 0},
        {"write while suspended", [] { RegWriteDWord("HKLM\\Probe\\Value", 2); }, 2, 0},
        {"first resume", &ResumeRegFlush, 1, 0},
        {"second resume flushes the three roots", &ResumeRegFlush, 0, 3},
        {"extra resume stays at zero and flushes again", &ResumeRegFlush, 0, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int start = registry->FlushCountForTesting();
        s.call();
        EXPECT_EQ(FlushSuspendCount(), s.count);
        EXPECT_EQ(registry->FlushCountForTesting() - start, s.flushes);
    }
}

TEST_F(RegistryHelpersTest, FindKeysWalksWildcardsInRegistryOrder) {
    // Below a key of its own: the phone's adapters live under HKLM\Comm.
    RegWriteDWord("HKLM\\Probe\\Comm\\Alpha\\Parms\\TcpIp\\EnableDHCP", 1);
    RegWriteDWord("HKLM\\Probe\\Comm\\Beta\\Parms\\Other", 1);  // no TcpIp
    RegWriteDWord("HKLM\\Probe\\Comm\\Gamma\\parms\\TCPIP\\EnableDHCP", 1);
    RegWriteDWord("HKLM\\Probe\\Comm\\Delta\\Value", 1);

    const std::vector<std::string> expected = {
        "HKLM\\Probe\\Comm\\Alpha\\Parms\\TcpIp\\Default",
        "HKLM\\Probe\\Comm\\Gamma\\parms\\TCPIP\\Default",
    };
    // Beta lacks TcpIp and Delta lacks Parms, so only Alpha and Gamma match. Components match
    // ignoring case and come back in the registry's own spelling, such as Gamma's parms and TCPIP.
    // The final Default is appended as a value name without checking that it exists.
    EXPECT_EQ(RegFindKeys("HKLM\\Probe\\Comm\\*\\Parms\\TcpIp\\Default"), expected);
    EXPECT_EQ(RegFindKeysW(u"HKLM\\Probe\\Comm\\*\\Parms\\TcpIp\\Default"),
              (std::vector<std::u16string>{u"HKLM\\Probe\\Comm\\Alpha\\Parms\\TcpIp\\Default",
                                           u"HKLM\\Probe\\Comm\\Gamma\\parms\\TCPIP\\Default"}));
    // The root is written back as given; a name must match whole.
    EXPECT_EQ(RegFindKeys("HKXX\\probe\\comm\\gamma\\EnableDHCP"),
              (std::vector<std::string>{"HKXX\\Probe\\Comm\\Gamma\\EnableDHCP"}));
    // A partial wildcard such as Al* matches nothing; only a whole * expands.
    EXPECT_TRUE(RegFindKeys("HKLM\\Probe\\Comm\\Al*\\Value").empty());
    // Two components give no key to walk, so there is no result.
    EXPECT_TRUE(RegFindKeys("HKLM\\Value").empty());
    EXPECT_TRUE(RegFindKeys("HKLM\\NoSuchKey\\*\\Value").empty());
}

// Subkeys and values are listed in creation order, not sorted. The unnamed value appears as the
// key path with a trailing backslash. A value larger than the read buffer is still listed, and a
// missing key gives empty lists.
TEST_F(RegistryHelpersTest, ListsSubkeysAndValuesInRegistryOrder) {
    RegWriteDWord("HKLM\\Probe\\Zulu\\V", 1);
    RegWriteDWord("HKLM\\Probe\\Alpha\\V", 1);
    RegWriteDWord("HKLM\\Probe\\Second", 1);
    RegWriteDWord("HKLM\\Probe\\First", 1);
    RegWriteString("HKLM\\Probe\\Default", "x");
    std::vector<uint8_t> big(kRegReadBufferSize * 2, 1);
    RegWriteRaw("HKLM\\Probe\\Big", platform::REG_BINARY, big.data(), big.size());

    EXPECT_EQ(RegListSubkeys("HKLM\\Probe"),
              (std::vector<std::string>{"HKLM\\Probe\\Zulu", "HKLM\\Probe\\Alpha"}));
    EXPECT_EQ(RegListSubkeysW(u"HKLM\\Probe"),
              (std::vector<std::u16string>{u"HKLM\\Probe\\Zulu", u"HKLM\\Probe\\Alpha"}));
    EXPECT_EQ(RegListValuesW(u"HKLM\\Probe"),
              (std::vector<std::u16string>{u"HKLM\\Probe\\Second", u"HKLM\\Probe\\First",
                                           u"HKLM\\Probe\\", u"HKLM\\Probe\\Big"}));
    EXPECT_TRUE(RegListSubkeys("HKLM\\NoSuchKey").empty());
    EXPECT_TRUE(RegListValuesW(u"HKLM\\NoSuchKey").empty());
}

}  // namespace
