// The text forms of the statistics pages and the battery gauge's composition, without a
// window: what each value looks like, and how far the gauge fills in which colour.
#include <gtest/gtest.h>

#include "platform/IpHelper.h"
#include "sharing/TCPIP.h"
#include "ui/BasicStatistics.h"
#include "ui/BasicTextCache.h"
#include "ui/BatteryGauge.h"
#include "ui/SkinBitmap.h"

namespace {

// Temperatures are in tenths of a degree: 365 reads 36.5 C, and 36.5 * 9 / 5 + 32 gives 97.7 F;
// -200 gives -20.0 C and -4.0 F. Zero values and a charge of 255 or past 100 read as the dash.
TEST(BasicTexts, ValuesTakeTheirForms) {
    const struct {
        const char* what;
        std::u16string shown;
        std::u16string expected;
    } cases[] = {
        {"temperature 0 is not reported", TemperatureCelsiusText(0), u"-"},
        {"both forms of 0", TemperatureBothText(0), u"-"},
        {"below zero keeps its sign", TemperatureCelsiusText(-25), u"-2.5 C"},
        {"a fraction of a degree below zero", TemperatureCelsiusText(-5), u"-0.5 C"},
        {"overview form", TemperatureCelsiusText(365), u"36.5 C"},
        {"battery page form", TemperatureBothText(365), u"36.5 C / 97.7 F"},
        {"Fahrenheit below zero", TemperatureBothText(-200), u"-20.0 C / -4.0 F"},
        {"voltage", VoltageText(3912), u"3912 mV"},
        {"no voltage", VoltageText(0), u"-"},
        {"discharge current", CurrentText(-250), u"-250 mA"},
        {"no current", CurrentText(0), u"-"},
        {"charge", PercentText(57), u"57 %"},
        {"full", PercentText(100), u"100 %"},
        {"the system does not know the charge", PercentText(255), u"-"},
        {"nor anything past 100", PercentText(101), u"-"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the case in any failure reported inside this iteration.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.shown, c.expected);
    }
}

// The bytes are printed up to dwPhysAddrLen, capped at the eight bytes of the field. A length of
// 200 prints the same eight pairs as a length of 8, and 0 prints the dash.
TEST(BasicTexts, HardwareAddressShowsItsOwnLength) {
    const struct {
        const char* what;
        uint32_t length;
        std::u16string expected;
    } cases[] = {
        {"an Ethernet address", 6, u"00:1A:2B:3C:4D:5E"},
        {"an eight-byte address", 8, u"00:1A:2B:3C:4D:5E:6F:70"},
        {"no address", 0, u"-"},
        {"a length past the field reads the field only", 200, u"00:1A:2B:3C:4D:5E:6F:70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh zeroed row for each case, so no length or byte carries over from the last one.
        platform::MIB_IFROW row{};
        const uint8_t mac[8] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f, 0x70};
        std::copy(std::begin(mac), std::end(mac), row.bPhysAddr);
        row.dwPhysAddrLen = c.length;
        EXPECT_EQ(HardwareAddressText(row), c.expected);
    }
}

// Flag 0x08 alone must change the text from 0x01. 0xFF contains that bit too but must read like
// the plain battery text, and a connected AC line must change it again.
TEST(BasicTexts, ChargingShowsOnlyWhenTheFlagIsKnown) {
    platform::SystemPowerStatusEx2 status{};
    status.acLineStatus = platform::AC_LINE_OFFLINE;
    status.batteryFlag = 0x01;
    const std::u16string onBattery = PowerStateText(status);
    status.batteryFlag = 0x08;
    const std::u16string charging = PowerStateText(status);
    EXPECT_NE(charging, onBattery);
    status.batteryFlag = 0xFF;  // unknown: every bit set, charging among them
    EXPECT_EQ(PowerStateText(status), onBattery);
    status.acLineStatus = platform::AC_LINE_ONLINE;
    EXPECT_NE(PowerStateText(status), onBattery);
}

TEST(BasicTexts, PagesTakeTheirValuesFromTheRecords) {
    TZLVNTCPIPStatistics source;
    source.Values[0] = u"1 B/s";
    source.Values[1] = u"2 kB";
    source.Values[2] = u"3 B/s";
    source.Values[3] = u"4 kB";
    source.IPAddress = "10.0.0.5";
    source.Prefix = "/8";
    source.Row.dwInErrors = 7;
    source.Row.dwOutDiscards = 9;
    TZLVNTCPIPStatistics target;
    TBasicStatisticsInput in;
    in.Source = &source;
    in.Target = &target;
    // 255 is the unknown charge, expected as the dash on both battery labels.
    in.Percent = 255;
    in.NAT.TotalMappings = 5;
    // Inbound mappings exceed the total, 7 against 5; the out-mappings label must still read 0.
    in.NAT.InboundMappings = 7;  // a driver that counts oddly
    // This is 2^32, one past the largest 32-bit value, which must show in full.
    in.NAT.BytesPublicToPrivate = 0x100000000ull;
    const TBasicTexts texts = StatisticsTexts(in);
    // Looks a label up by name in the returned pairs. A missing name fails the test and yields an
    // empty text.
    auto text = [&](const char* name) {
        for (const auto& [n, t] : texts)
            if (std::string(n) == name) return t;
        ADD_FAILURE() << name << " missing";
        return std::u16string();
    };
    EXPECT_EQ(text("lblStatsOverviewInSourceSec"), u"1 B/s");
    EXPECT_EQ(text("lblStatsOverviewOutSourceTotal"), u"4 kB");
    EXPECT_EQ(text("lblStatsSourceOutSpeed"), u"3 B/s");
    EXPECT_EQ(text("lblStatsSourceAddressIP"), u"10.0.0.5/8");
    EXPECT_EQ(text("lblStatsSourceInErrors"), u"7");
    EXPECT_EQ(text("lblStatsSourceOutDiscards"), u"9");
    EXPECT_EQ(text("lblStatsTargetInSpeed"), u"?") << "a record nobody filled yet";
    EXPECT_EQ(text("lblStatsOverviewBatteryPercent"), u"-");
    EXPECT_EQ(text("lblStatsBatteryLevelPercent"), u"-");
    EXPECT_EQ(text("lblStatsNATInMappings"), u"7");
    EXPECT_EQ(text("lblStatsNATOutMappings"), u"0") << "never a wrapped-around count";
    EXPECT_EQ(text("lblStatsNATInBytes"), u"4294967296") << "64-bit counters";
}

// Set answers whether an element's text must be written: true for its first text or a changed one,
// false for a repeat. Elements are told apart by address, so a and b keep separate entries.
TEST(BasicTextCache, WritesOnlyWhatChanged) {
    TBasicTextCache cache;
    int a = 0, b = 0;
    EXPECT_TRUE(cache.Set(&a, u"x")) << "first text of an element";
    EXPECT_FALSE(cache.Set(&a, u"x"));
    EXPECT_TRUE(cache.Set(&b, u"x"));
    EXPECT_TRUE(cache.Set(&a, u"y"));
    cache.Clear();
    EXPECT_TRUE(cache.Set(&a, u"y")) << "after a clear every element is written once";
}

// Pictures of one colour each, standing (28 x 55) or lying (55 x 28), at `scale`.
struct Pictures {
    TSkinBitmap empty, green, orange, red;
    Pictures(bool vertical, int scale) {
        // Standing pictures are 28 wide and 55 high, and lying ones the other way round, both
        // times scale: at scale 2 a standing picture is 56 x 110.
        const int w = (vertical ? 28 : 55) * scale, h = (vertical ? 55 : 28) * scale;
        // The empty picture is opaque white, the colour that FilledRows and the checks below read
        // as unfilled.
        for (auto [p, colour] : {std::pair{&empty, 0xFFFFFFFFu}, std::pair{&green, 0xFF00FF00u},
                                 std::pair{&orange, 0xFFFF8000u}, std::pair{&red, 0xFFFF0000u}}) {
            p->Width = w;
            p->Height = h;
            p->Pixels.assign(static_cast<size_t>(w) * h, colour);
        }
    }
    TBatteryGaugeImages Images() const { return {&empty, &green, &orange, &red}; }
};

// Counts the rows whose leftmost pixel differs from the empty white, so a fill must reach column 0
// to be counted.
int FilledRows(const QImage& picture) {
    int rows = 0;
    for (int y = 0; y < picture.height(); ++y)
        if (picture.pixel(0, y) != 0xFFFFFFFFu) ++rows;
    return rows;
}

// The cases expect 7 filled rows at 0 % rising to 51 at 100 %, twice that at scale 2. The bottom
// row is red below 25 %, orange from 25 % to 49 % and green from 50 %. At 255 and 101 the gauge
// stays empty.
TEST(BatteryGauge, FillsAsFarAsTheChargeInItsColour) {
    const struct {
        uint32_t percent;
        int scale;
        int rows;          // filled rows of the standing gauge
        uint32_t colour;   // of the bottom row
    } cases[] = {
        {0, 1, 7, 0xFFFF0000u},    {24, 1, 18, 0xFFFF0000u},  {25, 1, 18, 0xFFFF8000u},
        {49, 1, 29, 0xFFFF8000u},  {50, 1, 29, 0xFF00FF00u},  {100, 1, 51, 0xFF00FF00u},
        {100, 2, 102, 0xFF00FF00u}, {0, 2, 14, 0xFFFF0000u},
        {255, 1, 0, 0xFFFFFFFFu},  // unknown: an empty gauge, never a fill past the picture
        {101, 1, 0, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + " % at scale " + std::to_string(c.scale));
        Pictures pictures(true, c.scale);
        TBatteryGauge gauge;
        // A fresh gauge must compose on its first Update.
        ASSERT_TRUE(gauge.Update(true, c.percent, pictures.Images(), c.scale));
        EXPECT_EQ(gauge.Picture().size(), QSize(28 * c.scale, 55 * c.scale));
        EXPECT_EQ(FilledRows(gauge.Picture()), c.rows);
        EXPECT_EQ(gauge.Picture().pixel(0, gauge.Picture().height() - 1), c.colour);
        EXPECT_EQ(gauge.Picture().pixel(0, 0), 0xFFFFFFFFu) << "the top stays empty";
    }
}

TEST(BatteryGauge, LyingGaugeFillsFromTheLeftAndIsComposedOnlyOnChange) {
    Pictures lying(false, 1);
    TBatteryGauge gauge;
    ASSERT_TRUE(gauge.Update(false, 100, lying.Images(), 1));
    EXPECT_EQ(gauge.Picture().size(), QSize(55, 28));
    // At 100 % the lying gauge fills columns 0 to 50, the same 51 as the standing gauge's rows.
    EXPECT_EQ(gauge.Picture().pixel(50, 10), 0xFF00FF00u);
    EXPECT_EQ(gauge.Picture().pixel(51, 10), 0xFFFFFFFFu) << "51 of 55 columns";
    // Update answers false when neither the charge nor the orientation changed. Turning or a new
    // charge makes it compose again, and Vertical and Percent keep the last values.
    EXPECT_FALSE(gauge.Update(false, 100, lying.Images(), 1)) << "same charge, same orientation";
    Pictures standing(true, 1);
    EXPECT_TRUE(gauge.Update(true, 100, standing.Images(), 1)) << "turned";
    EXPECT_TRUE(gauge.Update(true, 99, standing.Images(), 1));
    EXPECT_TRUE(gauge.Vertical());
    EXPECT_EQ(gauge.Percent(), 99);
}

}  // namespace
