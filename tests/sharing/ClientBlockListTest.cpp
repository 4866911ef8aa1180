// The saved block list's text: what counts as an address, and what a list keeps.
#include "sharing/ClientBlockList.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientBlockListTest, ListTextsParseToTheirAddressesOnceEach) {
    const TMacAddress a{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const TMacAddress b{0x02, 0x5A, 0xFF, 0x00, 0x10, 0x01};
    // Whole is what ParseBlockList returns, true only when every entry in the text parsed; Macs is
    // what it keeps, one per address in order of first appearance.
    struct Case {
        const char* Text;
        bool Whole;
        std::vector<TMacAddress> Macs;
    } const cases[] = {
        {"", true, {}},
        {"00:1A:2B:3C:4D:5E", true, {a}},
        {" 00-1a-2b-3c-4d-5e , 02:5A:FF:00:10:01,", true, {a, b}},
        {"00:1A:2B:3C:4D:5E, 00:1a:2b:3c:4d:5e", true, {a}},
        {"00:1A:2B:3C:4D, 02:5A:FF:00:10:01", false, {b}},
        {"00:1A:2B:3C:4D:5G", false, {}},
        {"00:1A:2B:3C:4D:5E0", false, {}},
        {"00;1A;2B;3C;4D;5E", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        std::vector<TMacAddress> macs;
        // A false result still leaves the good entries in macs: the "00:1A:2B:3C:4D" row keeps b.
        EXPECT_EQ(ParseBlockList(c.Text, &macs), c.Whole);
        EXPECT_EQ(macs, c.Macs);
    }
    // Formatting writes uppercase, colon-separated pairs joined by ", ".
    EXPECT_EQ(FormatBlockList({a, b}), "00:1A:2B:3C:4D:5E, 02:5A:FF:00:10:01");
}

}  // namespace
