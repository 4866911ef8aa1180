// The .lang reader and its small text helpers.
#include <gtest/gtest.h>

#include "tests/langskin/LangSkinFixture.h"
#include "ui/Lang.h"
#include "ui/Languages.h"

namespace {

// A two-section image shared by several tests: "status" holds a filled and an empty value, and
// "lang" holds the one entry that a header read keeps.
std::string SmallFile() {
    return LangImage(
        {{"status", {{"ready", u"Ready"}, {"idle", u""}}}, {"lang", {{"native", u"Deutsch"}}}});
}

TEST(LangFile, ReadsSectionsEntriesAndValues) {
    TLang lang;
    ASSERT_TRUE(lang.Read(SmallFile()));
    ASSERT_NE(lang.FindFullKey("status.ready"), nullptr);
    // The full key is normalized before the lookup, so case and outer blanks do not matter;
    // "status.idle" shows that a zero-length value reads as empty text rather than as a missing
    // key.
    EXPECT_EQ(lang.FindFullKey(" STATUS.Ready ")->Value, u"Ready");
    EXPECT_EQ(lang.FindFullKey("status.idle")->Value, u"");  // length 0: empty text
    EXPECT_EQ(lang.FindFullKey("lang.native")->Value, u"Deutsch");
    EXPECT_EQ(lang.FindFullKey("status.missing"), nullptr);
}

// "common" and "COMMON" name one section, so the second block continues the first: its "ok" is
// dropped, as is " OK " before it, while its new key "cancel" is added.
TEST(LangFile, FirstEntryOfAKeyWinsAndRepeatedSectionsContinue) {
    TLang lang;
    ASSERT_TRUE(lang.Read(LangImage({{"common", {{"ok", u"OK"}, {" OK ", u"second"}}},
                                     {"COMMON", {{"ok", u"third"}, {"cancel", u"Cancel"}}}})));
    EXPECT_EQ(lang.Sections.size(), 1u);
    EXPECT_EQ(lang.FindFullKey("common.ok")->Value, u"OK");
    EXPECT_EQ(lang.FindFullKey("common.cancel")->Value, u"Cancel");
}

TEST(LangFile, ValueStopsAtItsZeroCharacter) {
    // A value whose declared length holds text, the terminator and trailing bytes.
    std::string file = "ZLVNLANG10";
    // Appends the four bytes of v as they lie in memory.
    auto put = [&file](uint32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
    // Fields in order: section count, name length and name, entry count, key length and key, value
    // length and value; the negative-length test patches the first two at offsets 10 and 14.
    put(1);
    put(1), file += "s";
    put(1);
    put(1), file += "k";
    // The eight bytes are four 16-bit characters: 'A', 'B', a zero and 'Z'. The declared length
    // counts bytes, since eight characters would run past the end and the read would fail.
    put(8), file += std::string("A\0B\0\0\0Z\0", 8);
    TLang lang;
    ASSERT_TRUE(lang.Read(file));
    EXPECT_EQ(lang.FindFullKey("s.k")->Value, u"AB");
}

TEST(LangFile, EveryTruncationIsRejected) {
    const std::string file = SmallFile();
    // Lengths run from 0 to one byte short of the whole file; each prefix must fail and leave no
    // sections behind, so a failed read keeps no partial table.
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        TLang lang;
        EXPECT_FALSE(lang.Read(std::string_view(file).substr(0, length)));
        EXPECT_TRUE(lang.Sections.empty());
    }
}

TEST(LangFile, AHeaderReadKeepsTheLangSectionAndTheRestFollows) {
    const std::string file = SmallFile();
    TLang lang;
    // The header read creates every section but fills only "lang" and leaves Complete false.
    // ReadRest fills the same section objects, so pointers taken earlier stay valid and "lang" is
    // not read twice.
    ASSERT_TRUE(lang.ReadHeader(file));
    EXPECT_FALSE(lang.Complete);
    EXPECT_EQ(lang.FindFullKey("lang.native")->Value, u"Deutsch");
    EXPECT_EQ(lang.FindFullKey("status.ready"), nullptr);
    TLangSection* status = lang.FindSection("status");
    ASSERT_NE(status, nullptr);  // every section is there, empty until the rest is read
    EXPECT_TRUE(status->Entries.empty());

    ASSERT_TRUE(lang.ReadRest(file));
    EXPECT_TRUE(lang.Complete);
    EXPECT_EQ(lang.FindSection("status"), status);  // handed-out sections stay valid
    EXPECT_EQ(lang.FindFullKey("status.ready")->Value, u"Ready");
    EXPECT_EQ(lang.FindSection("lang")->Entries.size(), 1u);  // not doubled

    // Every truncation is refused by the header read as by the full one, and a damaged
    // rest adds nothing.
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        TLang header;
        EXPECT_FALSE(header.ReadHeader(std::string_view(file).substr(0, length)));
        EXPECT_TRUE(header.Sections.empty());
        TLang partial;
        ASSERT_TRUE(partial.ReadHeader(file));
        // Each prefix given to ReadRest after a good header must fail, add no entries and leave
        // Complete unset.
        EXPECT_FALSE(partial.ReadRest(std::string_view(file).substr(0, length)));
        EXPECT_EQ(partial.FindFullKey("status.ready"), nullptr);
        EXPECT_FALSE(partial.Complete);
    }
}

TEST(LangFile, BadMagicAndNegativeLengthsAreRejected) {
    std::string file = SmallFile();
    std::string badMagic = file;
    // Index 9 is the last byte of the magic; offsets 10 and 14 hold the section count and the
    // first section's name length, set here to values that read as -1 and -2 when signed.
    badMagic[9] = '1';
    std::string negativeCount = file;
    negativeCount.replace(10, 4, "\xFF\xFF\xFF\xFF");
    std::string negativeName = file;
    negativeName.replace(14, 4, "\xFE\xFF\xFF\xFF");
    for (const std::string* bad : {&badMagic, &negativeCount, &negativeName}) {
        TLang lang;
        EXPECT_FALSE(lang.Read(*bad));
    }
}

struct LocaleCase {
    const char16_t* text;
    std::vector<platform::WORD> locales;
};

class LangLocales : public ::testing::TestWithParam<LocaleCase> {};

// Tokens are split at commas, semicolons, blanks and line breaks and read as hex; a token with a
// non-hex character or a value above 0xFFFF is skipped, and blank text gives an empty list.
TEST_P(LangLocales, ParsesHexIdentifiers) {
    EXPECT_EQ(ParseLocales(GetParam().text), GetParam().locales);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LangLocales,
    ::testing::Values(LocaleCase{u"0409, 07;0C0C", {0x0409, 0x07, 0x0C0C}},
                      LocaleCase{u"0407\r\n0807\n\n0c07", {0x0407, 0x0807, 0x0C07}},
                      LocaleCase{u"de 07 xyz 0x09",
                                 {0xDE, 0x07}},             // "xyz", "0x09" are no hex numbers
                      LocaleCase{u"12345 FFFF", {0xFFFF}},  // beyond a 16-bit identifier
                      LocaleCase{u"   ", {}}));

TEST(LangLocales, FormatsTwoOrFourDigits) {
    // Values up to 0xFF print as two upper-case digits and larger ones as four, joined by single
    // blanks.
    EXPECT_EQ(FormatLocales({0x0409, 0x07, 0x0C0C}), "0409 07 0C0C");
    EXPECT_EQ(FormatLocales({}), "");
}

// CR LF, a lone LF and a lone CR each end a line; a final break adds no empty line, but an empty
// line between two breaks is kept.
TEST(LangLines, SplitAtEveryLineBreakKind) {
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"", {}},
        {u"TCP", {u"TCP"}},
        {u"TCP\r\nUDP", {u"TCP", u"UDP"}},
        {u"a\nb\rc", {u"a", u"b", u"c"}},
        {u"a\r\n\r\nb\r\n", {u"a", u"", u"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

}  // namespace
