/*
 * Tests TZLVNBattery against a simulated phone. SetBattery writes the battery state into the
 * world, and SetOptions writes the option store and reloads the battery's cached limits. Check
 * then asks CheckBattery for a decision and fills percent and temperature. Tables cover the
 * thresholds and temperature scales, with further tests for the sixty-second option cache, a
 * failing status read, the status report lines and the text helpers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "MonitorPhone.h"
#include "monitor/Battery.h"

namespace {

using platform::sim::device::BatteryState;
using platform::sim::device::TemperatureScale;

class BatteryTest : public MonitorPhone {
  protected:
    BatteryTest() { battery = std::make_unique<TZLVNBattery>(); }

    // The phone's battery at `percent` and `celsius10`, reported in `scale`.
    void SetBattery(double percent, double celsius10,
                    TemperatureScale scale = TemperatureScale::Celsius10, bool charging = false,
                    bool present = true) {
        // Starts from the world's current state, so fields not set here keep their values.
        BatteryState state = World().Battery();
        state.percent = percent;
        state.temperature = celsius10;
        state.scale = scale;
        state.charging = charging;
        state.present = present;
        World().SetBattery(state);
    }
    void SetOptions(uint32_t percentLimit, uint32_t temperatureLimit, bool ignore = false,
                    bool shutdown = true) {
        Options()->GetOption(OptBatteryPercent)->SetDWord(percentLimit);
        Options()->GetOption(OptBatteryTemperature)->SetDWord(temperatureLimit);
        Options()->GetOption(OptBatteryTemperatureIgnore)->SetBool(ignore);
        Options()->GetOption(OptBatteryShutdown)->SetBool(shutdown);
        // The limits are cached, so without this reload a Check would still see the old options.
        battery->ReloadBatteryOptions();
    }
    BatteryCheckResult Check() { return battery->CheckBattery(&percent, &temperature); }

    std::unique_ptr<TZLVNBattery> battery;
    uint32_t percent = 0;
    int32_t temperature = 0;
};

// celsius10 is the temperature in tenths of a degree Celsius. The temperature limit is in whole
// degrees, so 65 means 650, and 652 stops. Charge stops at or below its limit; a limit of 0 turns
// that check off. With the ignore flag, or with no battery, the reported temperature is 0.
// Hundredths give 4500, read as 450, which reaches limit 45. Fahrenheit tenths give 1130, also
// read as 450, which stays below 46.
TEST_F(BatteryTest, ThresholdsDecideTheCheck) {
    struct Case {
        const char* what;
        double percent;
        double celsius10;
        TemperatureScale scale;
        uint32_t percentLimit, temperatureLimit;
        bool ignore, charging, present, shutdown;
        BatteryCheckResult result;
        int32_t reportedTemperature;
    } const cases[] = {
        {"charge at the limit", 10, 280, TemperatureScale::Celsius10, 10, 65, false, false, true, true, bcrShutdownCharge, 280},
        {"charge above the limit", 11, 280, TemperatureScale::Celsius10, 10, 65, false, false, true, true, bcrOK, 280},
        {"charge limit 0", 1, 280, TemperatureScale::Celsius10, 0, 65, false, false, true, true, bcrOK, 280},
        {"charging does not help", 5, 280, TemperatureScale::Celsius10, 10, 65, false, true, true, true, bcrShutdownCharge, 280},
        {"652 is not below 650", 80, 652, TemperatureScale::Celsius10, 10, 65, false, false, true, true, bcrShutdownTemperature, 652},
        {"649 is", 80, 649, TemperatureScale::Celsius10, 10, 65, false, false, true, true, bcrOK, 649},
        {"frost is never too hot", 80, -50, TemperatureScale::Celsius10, 10, 65, false, false, true, true, bcrOK, -50},
        {"temperature limit 0", 80, 700, TemperatureScale::Celsius10, 10, 0, false, false, true, true, bcrOK, 700},
        {"hot but ignored", 80, 700, TemperatureScale::Celsius10, 10, 65, true, false, true, true, bcrOK, 0},
        {"no battery", 1, 900, TemperatureScale::Celsius10, 10, 65, false, false, false, true, bcrOK, 0},
        {"protection off", 1, 700, TemperatureScale::Celsius10, 10, 65, false, false, true, false, bcrOK, 700},
        {"hundredths (4500)", 80, 450, TemperatureScale::Celsius100, 10, 45, false, false, true, true, bcrShutdownTemperature, 450},
        {"Fahrenheit tenths (1130)", 80, 450, TemperatureScale::Fahrenheit10, 10, 46, false, false, true, true, bcrOK, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBattery(c.percent, c.celsius10, c.scale, c.charging, c.present);
        SetOptions(c.percentLimit, c.temperatureLimit, c.ignore, c.shutdown);
        EXPECT_EQ(Check(), c.result);
        EXPECT_EQ(temperature, c.reportedTemperature);
        // Without a battery the percent is not checked.
        if (c.present) {
            EXPECT_EQ(percent, static_cast<uint32_t>(c.percent));
        }
    }
}

// Each scale must give back the same tenths of Celsius, so 640 passes and 660 stops against 650 on
// all three.
TEST_F(BatteryTest, CrossingEachThresholdIsDetectedOnEveryTemperatureScale) {
    SetOptions(10, 65);
    for (TemperatureScale scale : {TemperatureScale::Celsius10, TemperatureScale::Celsius100,
                                   TemperatureScale::Fahrenheit10}) {
        SCOPED_TRACE(platform::sim::device::TemperatureScaleName(scale));
        SetBattery(50, 640, scale);
        EXPECT_EQ(Check(), bcrOK);
        EXPECT_EQ(temperature, 640);
        SetBattery(50, 660, scale);
        EXPECT_EQ(Check(), bcrShutdownTemperature);
        EXPECT_EQ(temperature, 660);
        SetBattery(11, 300, scale);
        EXPECT_EQ(Check(), bcrOK);
        SetBattery(10, 300, scale);
        EXPECT_EQ(Check(), bcrShutdownCharge);
        // Only a decision: asking again answers the same, so the face can post the stop
        // and act once its status report has returned.
        EXPECT_EQ(Check(), bcrShutdownCharge);
        // A charge stop is one of the results that end sharing.
        EXPECT_TRUE(BatteryStopsSharing(Check()));
    }
}

TEST_F(BatteryTest, AFractionalChargeFallingToTheLimitIsDetected) {
    SetOptions(10, 65);
    // The first check must pass, so the later stop comes from the new 10.5 % alone.
    SetBattery(12, 300);
    ASSERT_EQ(Check(), bcrOK);
    World().SetBattery([&] {
        BatteryState state = World().Battery();
        state.percent = 10.5;
        return state;
    }());
    EXPECT_EQ(Check(), bcrShutdownCharge) << "10.5 % reads as 10 %, which is not above 10";
}

// The status read is made to fail. The check then reports 100 % and 0 degrees instead of the
// stored 1 % and 900, so it does not stop, and two lines are logged.
TEST_F(BatteryTest, UnreadableStatusIsLoggedAndNeverStopsSharing) {
    SetBattery(1, 900);
    SetOptions(10, 65);
    phone.Faults().Set("GetSystemPowerStatusEx2", 1);
    Lines.clear();
    EXPECT_EQ(Check(), bcrOK);
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(temperature, 0);
    EXPECT_EQ(Lines, (std::vector<LoggedLine>{
                         {"(error) Could not retrieve battery status", "Battery", 0, 0},
                         {"E: errors.battery", "Battery", 1, 3},
                     }));
    // The failure affects only that one read. The next check sees 1 % and stops.
    EXPECT_EQ(Check(), bcrShutdownCharge) << "the next refresh reads the status again";
}

// The option store is changed to 50 without a reload, so the cached limit of 10 keeps 40 %
// passing. After exactly 60000 ms the cache is still used; one more millisecond triggers a reload,
// and 40 ≤ 50 stops.
TEST_F(BatteryTest, CachedOptionsAreReloadedAfterSixtySeconds) {
    SetBattery(40, 300);
    SetOptions(10, 65);
    Options()->GetOption(OptBatteryPercent)->SetDWord(50);
    EXPECT_EQ(Check(), bcrOK) << "options younger than 60 s are used as cached";
    phone.AdvanceBy(60000);
    EXPECT_EQ(Check(), bcrOK);
    phone.AdvanceBy(1);
    EXPECT_EQ(Check(), bcrShutdownCharge);
    EXPECT_EQ(battery->PercentLimit, 50u);
}

// A Celsius100 reading of 300 is reported as 300 with no conversion. Every report line is logged
// at detail 3.
TEST_F(BatteryTest, InitWritesTheStatusReport) {
    SetBattery(80, 300, TemperatureScale::Celsius100);
    Lines.clear();
    battery->Init();
    const std::vector<std::string> report = TextsFrom("Battery");
    ASSERT_GE(report.size(), 17u);
    EXPECT_EQ(report[0], "Battery status:");
    EXPECT_EQ(report[1], "- AC Line Status: Offline");
    EXPECT_EQ(report[2], "- Flags: High");
    EXPECT_EQ(report[3], "-- Percent: 80");
    EXPECT_EQ(report[11], "-- Temperature (C): 300") << "hundredths divided, no conversion";
    EXPECT_EQ(report[12], "-- Chemistry: Lithium Ion");
    EXPECT_EQ(report[13], "- Backup Flags: High");
    EXPECT_EQ(report[15], "-- Backup LifeTime (s): Unknown");
    for (const LoggedLine& line : Lines) EXPECT_EQ(line.Detail, 3) << line;

    // With no battery, the flags read None and the battery lines are skipped, so index 3 already
    // holds the backup flags.
    SetBattery(80, 300, TemperatureScale::Celsius10, false, false);
    Lines.clear();
    battery->LogBatteryStatus();
    const std::vector<std::string> none = TextsFrom("Battery");
    ASSERT_GE(none.size(), 4u);
    EXPECT_EQ(none[2], "- Flags: None");
    EXPECT_EQ(none[3], "- Backup Flags: High") << "no battery lines without a battery";
}

// 0x09 names two flags together. 0x80 reads None, while 0 and 255 both read Unknown. Out-of-range
// AC line and chemistry codes also read Unknown.
TEST(BatteryTexts, FlagsAcLineAndChemistry) {
    EXPECT_EQ(BatteryFlagText(0x09), u"High Charging");
    EXPECT_EQ(BatteryFlagText(0x06), u"Low Critical");
    EXPECT_EQ(BatteryFlagText(0x80), u"None");
    EXPECT_EQ(BatteryFlagText(0), u"Unknown");
    EXPECT_EQ(BatteryFlagText(255), u"Unknown");
    EXPECT_EQ(AcLineText(2), u"Backup Power");
    EXPECT_EQ(AcLineText(7), u"Unknown");
    EXPECT_EQ(BatteryChemistryText(6), u"Zinc Air");
    EXPECT_EQ(BatteryChemistryText(0), u"Unknown");
}

// Only the raw value is given, with no scale, so its range alone decides: up to 750 it is kept as
// Celsius tenths, and 751 is already treated as Fahrenheit tenths.
TEST(BatteryTemperature, Normalisation) {
    EXPECT_EQ(NormaliseBatteryTemperature(1130), 450) << "113.0 F";
    EXPECT_EQ(NormaliseBatteryTemperature(4500), 450) << "hundredths";
    EXPECT_EQ(NormaliseBatteryTemperature(750), 750) << "750 is still Celsius";
    EXPECT_EQ(NormaliseBatteryTemperature(751), 239) << "(751 - 320) * 5 / 9 = 239.44";
    EXPECT_EQ(NormaliseBatteryTemperature(-50), -50);
    EXPECT_EQ(NormaliseBatteryTemperature(0), 0);
}

}  // namespace
