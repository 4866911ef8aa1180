// The language and skin files the build ships: complete, consistent and readable by the
// program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "tests/langskin/LangSkinFixture.h"
#include "tools/langc/LangSource.h"
#include "ui/Languages.h"
#include "ui/Skin.h"

namespace {

namespace fs = std::filesystem;

// Reads a host file whole in binary; a file that cannot be opened gives an empty string.
std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keys from the sources, the code and the required list are compared after the program's own key
// normalization.
std::string Upper(std::string s) { return LangNormalize(s); }

// section.KEY (upper case) -> text, from a language source.
std::map<std::string, std::u16string> SourceEntries(const char* language) {
    std::vector<TLangSourceSection> sections;
    std::string error;
    const fs::path path = fs::path(ZLVN_SOURCE_DIR) / "lang" / (std::string(language) + ".txt");
    // A parse error fails the calling test with the path and the message.
    EXPECT_TRUE(ParseLangSource(ReadHostFile(path), &sections, &error)) << path << ": " << error;
    std::map<std::string, std::u16string> entries;
    // Each entry is keyed by section name, a dot and key, normalized the way lookups are.
    for (const TLangSourceSection& section : sections)
        for (const auto& [key, value] : section.Entries)
            entries[Upper(section.Name + "." + key)] = value;
    return entries;
}

// One key per line; empty lines and lines starting with '#' are skipped, and a missing file gives
// an empty list.
std::vector<std::string> RequiredKeys() {
    std::vector<std::string> keys;
    std::ifstream in(fs::path(ZLVN_SOURCE_DIR) / "tests" / "langskin" / "required-keys.txt");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') keys.push_back(line);
    return keys;
}

// Every dotted key literal among the arguments of each translation call in `text`: a call
// may name several (a choice between two keys), over several lines.
std::set<std::string> KeysInTranslateCalls(const std::string& text) {
    // Matches any name that begins with Translate, such as TranslateForm, followed by an opening
    // bracket.
    static const std::regex callStart(R"re(\bTranslate[A-Za-z]*\s*\()re");
    // A key is a name, one dot and a rest that may also hold backslashes for category paths; any
    // other literal is ignored.
    static const std::regex key(R"re(^[A-Za-z0-9_]+\.[A-Za-z0-9_\\]+$)re");
    std::set<std::string> keys;
    for (std::sregex_iterator it(text.begin(), text.end(), callStart), end; it != end; ++it) {
        int depth = 1;
        // Scanning starts just past the call's bracket at depth 1 and stops when the matching ")"
        // brings depth to 0. Brackets inside literals are consumed by the literal loop and do not
        // count.
        for (size_t i = static_cast<size_t>(it->position() + it->length()); i < text.size() && depth > 0; ++i) {
            const char c = text[i];
            if (c == '(') ++depth;
            else if (c == ')') --depth;
            else if (c == '"') {
                std::string literal;
                for (++i; i < text.size() && text[i] != '"'; ++i) {
                    // A backslash is copied together with the character after it, so an escaped
                    // quote does not end the literal; escapes are kept as written, not decoded.
                    if (text[i] == '\\' && i + 1 < text.size()) literal += text[i++];
                    literal += text[i];
                }
                // After the loop i rests on the closing quote, which the outer ++i steps past; an
                // unclosed quote runs to the end of the text.
                if (std::regex_match(literal, key)) keys.insert(literal);
            }
        }
    }
    return keys;
}

// Dotted keys passed as literals to a translation call anywhere in the program's code.
std::set<std::string> KeysUsedInCode() {
    // Only the listed folders are scanned, recursively and only for ".cpp" and ".h" files; an
    // absent folder is skipped.
    std::set<std::string> keys;
    for (const char* folder :
         {"core", "settings", "sharing", "interfaces", "wifi", "monitor", "ui", "app", "kit"}) {
        const fs::path root = fs::path(ZLVN_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            const std::string ext = item.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            keys.merge(KeysInTranslateCalls(ReadHostFile(item.path())));
        }
    }
    return keys;
}

// In the last case "a" is a literal, b.c lies outside the quotes, and the quote after it opens a
// literal "))" that runs to the end, so no key is found. "main" in TranslateForm has no dot, and
// Log is no translation call.
TEST(ShippedLanguages, KeyScanReadsEveryKeyOfACall) {
    const struct {
        const char* code;
        std::set<std::string> keys;
    } cases[] = {
        {R"(Translate("common.ok");)", {"common.ok"}},
        {R"(Translate(on ? "switch.wifi_on" : "switch.wifi_off"))", {"switch.wifi_on", "switch.wifi_off"}},
        {"ShowQuestion(h, Translate(\n    \"a.b\"), Translate(\"c.d\"), {}, true, Translate(\n\"e.f\"));",
         {"a.b", "c.d", "e.f"}},
        {R"(Translate(Pick(1) ? "x.one" : Pick(2) ? "x.two" : "x.three"))", {"x.one", "x.two", "x.three"}},
        {R"(TranslateForm("main", pages); Log("not.a_key");)", {}},
        {R"(Translate("a"b.c"))", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KeysInTranslateCalls(c.code), c.keys);
    }
}

// "%s", "%source", "%target" in the order they appear.
std::vector<std::string> Placeholders(const std::u16string& text) {
    std::vector<std::string> found;
    const std::string utf8 = platform::ToUtf8(text);
    // "s" is tried last in the alternation, so "%source" is not taken as "%s".
    const std::regex placeholder("%(source|target|s)");
    for (std::sregex_iterator it(utf8.begin(), utf8.end(), placeholder), end; it != end; ++it)
        found.push_back(it->str());
    // After sorting, two texts match when they hold the same placeholders in the same numbers, in
    // any order: "%source to %target" and "%target from %source" both give "%source", "%target".
    std::sort(found.begin(), found.end());
    return found;
}

TEST(ShippedLanguages, MasterHasEveryRequiredKey) {
    const auto english = SourceEntries("english");
    const auto keys = RequiredKeys();
    // The bound fails the test when the key list was not found, since an empty list would pass the
    // loop with no checks.
    ASSERT_GT(keys.size(), 400u);
    for (const std::string& key : keys)
        EXPECT_TRUE(english.count(Upper(key))) << "missing in english: " << key;
}

TEST(ShippedLanguages, MasterHasEveryKeyTheCodeUses) {
    const auto english = SourceEntries("english");
    for (const std::string& key : KeysUsedInCode())
        EXPECT_TRUE(english.count(Upper(key))) << "used in code, missing in english: " << key;
}

// Each master key except LANG.MASTER must be translated with the same placeholders and the same
// number of backslashes, and a translation may add no keys. It must not carry LANG.MASTER, which
// would make it a master, and it must declare its locale.
TEST(ShippedLanguages, TranslationsMatchTheMaster) {
    const auto english = SourceEntries("english");
    for (const char* language : {"german"}) {
        SCOPED_TRACE(language);
        const auto translated = SourceEntries(language);
        for (const auto& [key, text] : english) {
            if (key == "LANG.MASTER") continue;
            auto found = translated.find(key);
            if (found == translated.end()) {
                ADD_FAILURE() << "missing: " << key;
                continue;
            }
            EXPECT_EQ(Placeholders(found->second), Placeholders(text)) << key;
            // Category paths nest by their backslash.
            EXPECT_EQ(std::count(found->second.begin(), found->second.end(), u'\\'),
                      std::count(text.begin(), text.end(), u'\\'))
                << key;
        }
        for (const auto& entry : translated)
            EXPECT_TRUE(english.count(entry.first)) << "not in master: " << entry.first;
        EXPECT_FALSE(translated.count("LANG.MASTER"));
        EXPECT_TRUE(translated.count("LANG.LOCALE"));
    }
}

class ShippedFilesOnPhone : public LangSkinTest {
  protected:
    // Copies a build file from the staging folder to the same relative path below the phone's
    // program folder, turning '/' into '\\'; an empty or missing file fails the test.
    void Install(const fs::path& relative) {
        const std::string bytes = ReadHostFile(fs::path(ZLVN_STAGING_DIR) / relative);
        ASSERT_FALSE(bytes.empty()) << relative;
        std::u16string phonePath = platform::FromUtf8(relative.generic_string());
        std::replace(phonePath.begin(), phonePath.end(), u'/', u'\\');
        PutFile(phonePath, bytes);
    }
};

TEST_F(ShippedFilesOnPhone, CompiledLanguagesLoadAndAnswer) {
    Install("english/english.lang");
    Install("german/german.lang");
    TZLVNLanguages languages;
    ASSERT_EQ(languages.LoadLanguages(), 2);
    system.uiLanguage = 0x0C07;  // Austrian German
    ASSERT_GE(languages.SelectLanguage(true), 0);
    EXPECT_EQ(languages.Current->Name, "german");
    EXPECT_EQ(languages.Current->Native, u"Deutsch");
    EXPECT_EQ(languages.Translate("common.previous"), u"Zurück");
    EXPECT_EQ(
        languages.Translate("config.warning_sharing").find(u"\r\n\r\n") != std::u16string::npos,
        true);
    EXPECT_EQ(languages.Translate("config_categories.Interfaces\\Wifi"), u"Schnittstellen\\WLAN");
    // Each required key must resolve in German or through the master, because the error text
    // appears only when both lack it.
    for (const std::string& key : RequiredKeys()) {
        if (Upper(key) == "LANG.MASTER") continue;
        EXPECT_NE(languages.Translate(key, true), u"TRANSLATION ERROR") << key;
    }
    // 0x0411 is expected to match neither shipped file, so the master is chosen.
    system.uiLanguage = 0x0411;
    EXPECT_EQ(languages.GetLanguage(languages.SelectLanguage(false))->Name, "english");
}

TEST_F(ShippedFilesOnPhone, SkinHasEveryPictureAtBothSizes) {
    Install("base.gfx");
    Install("hires.gfx");
    // The pictures checked are the fixed ones, eight battery gauges from two orientations and four
    // levels, and four states for each of the 22 button sets.
    std::vector<std::string> names = {"dialog\\top",
                                      "dialog\\bottom",
                                      "about\\logo",
                                      "about\\qn-logo-horizontal",
                                      "about\\qn-logo-vertical",
                                      "splash\\startup",
                                      "splash\\shutdown"};
    for (const char* orientation : {"vertical", "horizontal"})
        for (const char* level : {"empty", "green", "orange", "red"})
            names.push_back(std::string("battery\\") + orientation + "\\" + level);
    for (const char* set : {"unknown", "quit",           "statistics",    "stop",
                            "back",    "left",           "right",         "up",
                            "down",    "3g-wifi",        "3g-usb",        "3g-bluetooth",
                            "4g-usb",  "4g-bluetooth",   "wifi-usb",      "usb-wifi",
                            "4g-wifi", "wifi-bluetooth", "usb-bluetooth", "vpn-wifi",
                            "vpn-usb", "vpn-bluetooth"})
        for (const char* state : {"-normal", "-selected", "-down", "-disabled"})
            names.push_back(std::string("buttons\\") + set + state);

    std::map<std::string, std::pair<int, int>> normalSizes;
    // The normal pass runs first and records every size; the high pass uses metrics that make
    // IsHighDPI true and expects exactly twice each width and height.
    for (bool high : {false, true}) {
        SCOPED_TRACE(high);
        system.metrics =
            high ? platform::ScreenMetrics{480, 640, 52, 192, 192} : platform::ScreenMetrics{};
        TZLVNSkin skin;
        skin.LoadSkin();
        skin.LoadLanguageSkin("english");
        ASSERT_EQ(skin.IsHighDPI(), high);
        for (const std::string& name : names) {
            const TSkinBitmap* bitmap = skin.GetBitmap(name);
            ASSERT_NE(bitmap, nullptr) << name;
            if (!high)
                normalSizes[name] = {bitmap->Width, bitmap->Height};
            else
                EXPECT_EQ(std::make_pair(bitmap->Width, bitmap->Height),
                          std::make_pair(normalSizes[name].first * 2, normalSizes[name].second * 2))
                    << name;
            skin.ReleaseBitmap(name);
        }
        // The battery gauge geometry of the basic screen.
        EXPECT_EQ(normalSizes["battery\\vertical\\empty"], std::make_pair(28, 55));
        // These sizes come from the normal pass; normalSizes is not changed in the high pass, so
        // the same check runs again there.
        EXPECT_EQ(normalSizes["battery\\horizontal\\empty"], std::make_pair(55, 28));
        // Button states are stored as differences to the normal picture.
        EXPECT_EQ(skin.Entries[static_cast<size_t>(skin.FindEntry("buttons\\quit-down"))].BaseName,
                  "BUTTONS\\QUIT-NORMAL");
    }
}

}  // namespace
