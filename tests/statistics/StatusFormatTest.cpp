// Address, prefix and byte texts of the status line.
#include <gtest/gtest.h>

#include "interfaces/StatusFormat.h"

namespace {

// A dotted mask as the IP helper stores it: its first byte lowest.
uint32_t Stored(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
           static_cast<uint32_t>(d) << 24;
}

TEST(StatusFormatTest, AddressesAndPrefixesReadAsDottedForms) {
    EXPECT_EQ(FormatIPv4(Stored(192, 168, 0, 1)), "192.168.0.1");
    EXPECT_EQ(FormatIPv4(0), "0.0.0.0");
    struct TCase {
        uint32_t Mask;
        const char* Prefix;
    };
    const TCase cases[] = {
        {Stored(255, 255, 255, 0), "/24"},   {Stored(255, 255, 255, 252), "/30"},
        {Stored(255, 255, 255, 255), "/32"}, {0, "/0"},
        {Stored(255, 0, 0, 0), "/8"},        {Stored(255, 255, 240, 0), "/20"},
        {Stored(255, 255, 0, 255), "/16"},  // not contiguous: its first run only
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(FormatIPv4(c.Mask));
        EXPECT_EQ(FormatPrefix(c.Mask), c.Prefix);
    }
}

TEST(StatusFormatTest, BytesAndRatesUseStrictThresholdsAndATruncatedDecimal) {
    struct TCase {
        double Value;
        bool PerSecond;
        const char16_t* Text;
    };
    // Each unit step needs a value strictly above 1024 of the unit below. So 1024 stays "1024 B",
    // and exactly 2^30 bytes is "1024.0 mB". The decimal is cut, not rounded: 1048575 / 1024 =
    // 1023.999 gives "1023.9", and 2000.4 / 1024 = 1.953 gives "1.9". A rate in whole bytes rounds
    // at one half: 0.5 gives 1 and 0.49 gives 0.
    const TCase cases[] = {
        {0, false, u"0 B"},
        {1024, false, u"1024 B"},
        {1025, false, u"1.0 kB"},
        {1536, false, u"1.5 kB"},
        {1048575, false, u"1023.9 kB"},
        {1048576, false, u"1024.0 kB"},
        {1073741824, false, u"1024.0 mB"},
        {5.0 * 1073741824, false, u"5.0 gB"},
        {2000.4, true, u"1.9 kB/s"},
        {0.5, true, u"1 B/s"},
        {0.49, true, u"0 B/s"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(FormatBytes(c.Value, c.PerSecond), c.Text);
    }
    // The cut applies here too: 1.96 gives "1.9", not "2.0".
    EXPECT_EQ(FormatOneDecimal(1.96), u"1.9");
}

}  // namespace
