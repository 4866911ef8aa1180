/*
 * Tests the device-profile reader. ParseRegistryValue turns "type:text" specs into a registry type
 * and raw bytes, and DeviceProfile::Parse reads INI-style text into fields while keeping sections
 * it does not use. Malformed or non-UTF-8 text is refused with a message naming the line, key or
 * path. Every shipped profile must load by name, and ParseRegPath and ParseRegKeyPath split a
 * registry path into root, key and value name.
 */
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/sim/DeviceProfile.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/RegPath.h"

using namespace platform;
using namespace platform::sim;

namespace {

TEST(ProfileTest, RegistryValueTexts) {
    struct Case {
        const char* spec;
        DWORD type;
        std::string bytes;  // empty type 0 = refused
    };
    // Strings come out as UTF-16LE with a zero terminator unit, so "ab" is six bytes. Multi
    // strings end each item with a zero unit and add one more after the last, giving ten bytes for
    // "a|b". Dword text above 0xFFFFFFFF, a sign, trailing junk, an odd count of hex digits, an
    // unknown type and a missing type are all refused.
    const Case cases[] = {
        {"dword:160", REG_DWORD, std::string("\xA0\0\0\0", 4)},
        {"dword:0xFFFFFFFF", REG_DWORD, std::string(4, '\xFF')},
        {"string:ab", REG_SZ, std::string("a\0b\0\0\0", 6)},
        {"string:", REG_SZ, std::string("\0\0", 2)},
        {"string:\xC3\xA4", REG_SZ, std::string("\xE4\0\0\0", 4)},  // UTF-8 in the file
        {"expand:%x%", REG_EXPAND_SZ, std::string("%\0x\0%\0\0\0", 8)},
        {"multi:a|b", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
        {"hex:01ab FF", REG_BINARY, std::string("\x01\xAB\xFF", 3)},
        {"hex:", REG_BINARY, std::string()},
        {"dword:4294967296", 0, {}},
        {"dword:-1", 0, {}},
        {"dword:12x", 0, {}},
        {"hex:abc", 0, {}},
        {"hex:zz", 0, {}},
        {"qword:1", 0, {}},
        {"160", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        DWORD type = 0;
        std::string bytes, error;
        bool ok = ParseRegistryValue(c.spec, &type, &bytes, &error);
        EXPECT_EQ(ok, c.type != 0) << error;
        if (ok) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(bytes, c.bytes);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ProfileTest, ReadsKnownSectionsAndLeavesOthers) {
    DeviceProfile p;
    std::string error;
    ASSERT_TRUE(p.Parse("; a phone\n[Device]\noem = SHARP WS011SH\nui_language = 0x0411\n"
                        "screen_width=480\nscreen_height = 800\ndpi = 192\n"
                        "future_key = 1\n"
                        "[battery]\npercent = 80\n"
                        "[registry]\nHKLM\\A\\B = dword:1\nHKCU\\C\\Default = string:x\n",
                        &error))
        << error;
    EXPECT_EQ(p.oem, "SHARP WS011SH");
    EXPECT_EQ(p.uiLanguage, 0x0411);
    EXPECT_EQ(p.screen.width, 480);
    EXPECT_EQ(p.screen.height, 800);
    // dpi sets both dpiX and dpiY, and unknown keys such as future_key are skipped without error.
    EXPECT_EQ(p.screen.dpiX, 192);
    EXPECT_EQ(p.screen.dpiY, 192);
    EXPECT_EQ(p.screen.menuBarHeight, 26);  // default kept
    ASSERT_EQ(p.registry.size(), 2u);
    EXPECT_EQ(p.registry[1].path, "HKCU\\C\\Default");
    // Sections the reader does not consume end up in p.ini, whose lookups ignore the case of
    // section and key names.
    EXPECT_EQ(p.ini.Get("BATTERY", "Percent"), "80");
}

TEST(ProfileTest, MalformedProfilesAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        const char* mentions;
    };
    // Each message must contain the given text: the line number for syntax faults, the key name
    // for a bad device value, and the registry path for a bad registry spec.
    const Case cases[] = {
        {"[device\noem=x\n", "line 1"},
        {"oem = x\n", "outside a section"},
        {"[device]\njust words\n", "line 2"},
        {"[device]\nscreen_width = wide\n", "screen_width"},
        {"[device]\nui_language = 0x10000\n", "ui_language"},
        {"[registry]\nHKLM\\A\\B = dword:x\n", "HKLM\\A\\B"},
        // Text that is not UTF-8, wherever it stands: a Latin-1 letter, a cut sequence,
        // an overlong slash, an encoded surrogate.
        {"[device]\noem = Caf\xE9\n", "line 2: not UTF-8 text"},
        {"[device]\noem = Caf\xC3\n", "line 2: not UTF-8 text"},
        {"; \xC0\xAF\n[device]\n", "line 1: not UTF-8 text"},
        {"[device]\n[registry]\nHKLM\\A\\B = string:\xED\xA0\x80\n", "line 3: not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DeviceProfile p;
        std::string error;
        EXPECT_FALSE(p.Parse(c.text, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(ProfileTest, ShippedProfilesLoad) {
    auto names = DeviceProfile::List();
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_TRUE(DeviceProfile::Load(name, &error).has_value()) << error;
    }
    std::string error;
    // A name with a directory part is refused.
    EXPECT_FALSE(DeviceProfile::Load("../profiles/generic", &error).has_value());
}

TEST(ProfileTest, RegistryPathsFollowTheProgramsRules) {
    struct Case {
        std::u16string path;
        HKEY root;
        std::u16string key, value;
    };
    // Only upper-case HKLM, HKCU and HKCR select a root. An unrecognised first component such as
    // "hkcu" is still dropped, but the root falls back to HKLM. A last component spelled exactly
    // "Default" becomes the unnamed value, while "default" stays a value name. One component after
    // the root gives empty key and value names, and a trailing backslash gives an empty value
    // name.
    const Case cases[] = {
        {u"HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter", Registry::HKEY_LOCAL_MACHINE,
         u"Comm\\Tcpip\\parms", u"IPInitializeRouter"},
        {u"HKCU\\Software\\X\\Default", Registry::HKEY_CURRENT_USER, u"Software\\X", u""},
        {u"HKCR\\A\\default", Registry::HKEY_CLASSES_ROOT, u"A", u"default"},
        {u"hkcu\\A\\B", Registry::HKEY_LOCAL_MACHINE, u"A", u"B"},
        {u"HKLM\\A", Registry::HKEY_LOCAL_MACHINE, u"", u""},
        {u"HKLM\\A\\B\\", Registry::HKEY_LOCAL_MACHINE, u"A\\B", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        RegPath p = ParseRegPath(c.path);
        EXPECT_EQ(p.root, c.root);
        EXPECT_EQ(p.keyPath, c.key);
        EXPECT_EQ(p.valueName, c.value);
    }
    // ParseRegKeyPath keeps the whole remainder as the key path, with no value name split off.
    EXPECT_EQ(ParseRegKeyPath(u"HKCU\\Software\\Quarnel").keyPath, u"Software\\Quarnel");
}

}  // namespace
