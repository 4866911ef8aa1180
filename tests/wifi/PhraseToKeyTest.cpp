// Pass phrases turned into WEP keys.
#include <gtest/gtest.h>

#include "WifiPhone.h"
#include "wifi/WepKey.h"

namespace {

// The key of the factory pass phrase "Tovrimelkast".
const std::string kFactoryKey = "95FB8FFD94F99CF09BFAA9DDC9";

struct PhraseCase {
    const char* label;
    std::string phrase;
    std::string key;
};

TEST(PhraseToKeyTest, KeysForPhrases) {
    const PhraseCase cases[] = {
        {"5 characters are a text key", "Hello", "Hello"},
        {"13 characters are a text key", "thirteen char", "thirteen char"},
        {"10 hex digits in mixed case", "0a1B2c3D4e", "0A1B2C3D4E"},
        {"26 hex digits", "0123456789abcdef0123456789", "0123456789ABCDEF0123456789"},
        {"10 characters, one not hex", "0a1B2c3D4g", "CBAA9BDFED8EBDF1D5A2B2F3C2"},
        // Doubled three times to 24 bytes, one running XOR, then 11 bytes folded in.
        {"3 characters", "abc", "9FFE9FFC9EF998F291E0A2E1C0"},
        // Already 13 or more bytes: not doubled, still run through the XOR.
        {"20 characters", "Twenty characters!!!", "B5C2A7CDBDCCEC9FF7B6E4E5C6"},
        {"7 characters, doubled once", "sevench", "FD9AEE8DE788E893F6A0E5CBE8"},
        {"blanks around are trimmed", " \t Hello\r\n", "Hello"},
        {"empty takes the default phrase", "", kFactoryKey},
        {"blank takes the default phrase", "   \t ", kFactoryKey},
        {"the default phrase itself", "Tovrimelkast", kFactoryKey},
        // Latin-1 bytes above 127 are neither blanks nor text-key characters.
        {"non-ASCII 4 characters", "caf\xe9", "177612FF9CF99F76156422EBC8"},
        {"non-ASCII 5 characters are derived", "ab\xe9" "cd", "15769FFC9CF99B7211652466CF"},
        {"non-ASCII at the ends is kept", "\xa0Hello\xa0", "7B32573D553A9A327A2F634F60"},
    };
    for (const PhraseCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string key = PhraseToWepKey(c.phrase, "Tovrimelkast");
        EXPECT_EQ(key, c.key);
        EXPECT_TRUE(IsValidWepKey(key));
    }
}

TEST(PhraseToKeyTest, DefaultPhraseIsASettingWithTheFactoryValue) {
    WifiPhone p;
    EXPECT_EQ(p.wifi->DefaultPassPhrase(), "Tovrimelkast");
    EXPECT_EQ(p.wifi->PhraseToKey(""), kFactoryKey);
    RegWriteString(std::string(kSettingsRoot) + "\\" + std::string(kDefaultPassPhraseValue), "Hello");
    EXPECT_EQ(p.wifi->PhraseToKey(" "), "Hello");
    EXPECT_EQ(p.wifi->PhraseToKey("abc"), "9FFE9FFC9EF998F291E0A2E1C0");
}

}  // namespace
