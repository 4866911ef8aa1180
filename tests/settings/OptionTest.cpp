/*
 * Checks that each TZLVNOption setter updates the bool, DWORD, integer and string views together
 * and sets Modified, and that CopyFrom takes the name, type and value but not the Modified flag.
 * Each table row applies one setter to a fresh option and compares all four views.
 */
#include "settings/Option.h"

#include <gtest/gtest.h>

#include <functional>

#include "settings/OptionCatalog.h"

namespace {

TEST(OptionTest, SettersKeepAllFourValuesInStep) {
    struct Case {
        const char* name;
        std::function<void(TZLVNOption&)> set;
        bool asBool;
        uint32_t asDWord;
        int32_t asInteger;
        const char* asString;
    };
    // AsBool depends on the setter. SetDWord(0xFFFFFFFF) gives true but SetInteger(-1) gives
    // false. A numeric string gives false unless it is exactly "True". Strings take an optional
    // sign, so "-12" stores 0xFFFFFFF4. "5x", "" and "4294967295", which is too large for int32,
    // all leave the numbers at zero.
    const Case cases[] = {
        {"bool true", [](TZLVNOption& o) { o.SetBool(true); }, true, 1, 1, "True"},
        {"bool false", [](TZLVNOption& o) { o.SetBool(false); }, false, 0, 0, "False"},
        {"dword all ones", [](TZLVNOption& o) { o.SetDWord(0xFFFFFFFF); }, true, 0xFFFFFFFF, -1, "-1"},
        {"dword zero", [](TZLVNOption& o) { o.SetDWord(0); }, false, 0, 0, "0"},
        {"integer -1", [](TZLVNOption& o) { o.SetInteger(-1); }, false, 0xFFFFFFFF, -1, "-1"},
        {"integer 7", [](TZLVNOption& o) { o.SetInteger(7); }, true, 7, 7, "7"},
        {"string True", [](TZLVNOption& o) { o.SetString("True"); }, true, 1, 1, "True"},
        {"string true (case counts)", [](TZLVNOption& o) { o.SetString("true"); }, false, 0, 0, "true"},
        {"string 5", [](TZLVNOption& o) { o.SetString("5"); }, false, 5, 5, "5"},
        {"string -12", [](TZLVNOption& o) { o.SetString("-12"); }, false, 0xFFFFFFF4, -12, "-12"},
        {"string +3", [](TZLVNOption& o) { o.SetString("+3"); }, false, 3, 3, "+3"},
        {"string 5x", [](TZLVNOption& o) { o.SetString("5x"); }, false, 0, 0, "5x"},
        {"string too large", [](TZLVNOption& o) { o.SetString("4294967295"); }, false, 0, 0, "4294967295"},
        {"string empty", [](TZLVNOption& o) { o.SetString(""); }, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZLVNOption option;
        c.set(option);
        EXPECT_TRUE(option.Modified);
        EXPECT_EQ(option.AsBool, c.asBool);
        EXPECT_EQ(option.AsDWord, c.asDWord);
        EXPECT_EQ(option.AsInteger, c.asInteger);
        EXPECT_EQ(option.AsString, c.asString);
    }
}

// SetDWord marked the source modified, yet the copy reports Modified false while carrying the same
// name, type and string form.
TEST(OptionTest, CopyKeepsTheOwnModifiedFlag) {
    TZLVNOption source;
    source.Name = "NAT\\PORTSTART";
    source.ValueType = otDWord;
    source.SetDWord(1025);
    TZLVNOption copy;
    copy.CopyFrom(source);
    EXPECT_FALSE(copy.Modified);
    EXPECT_EQ(copy.Name, source.Name);
    EXPECT_EQ(copy.ValueType, otDWord);
    EXPECT_EQ(copy.AsString, "1025");
}

}  // namespace
