/*
 * Turns one status report into the (label name, text) pairs of the statistics pages. Each value is
 * formatted to a display string, and "-" stands for a value the report leaves at 0 or unknown.
 * StatisticsTexts fills the overview page, then the battery page, then one page per interface
 * through AddInterfacePage, then the NAT page, in that order. The formatters it calls are declared
 * in the header and work on their own. Only PowerStateText translates.
 */
#include "ui/BasicStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Translator.h"
#include "platform/Text.h"
#include "sharing/TCPIP.h"
#include "ui/BatteryGauge.h"

namespace {

// The bit of batteryFlag that PowerStateText tests for charging.
constexpr platform::BYTE kFlagCharging = 0x08;
constexpr platform::BYTE kFlagUnknown = 0xFF;

// Two overloads, so a 64-bit unsigned counter above the signed range prints its true value and a
// negative current keeps its sign.
std::u16string Decimal(int64_t value) { return platform::Widen(std::to_string(value)); }
std::u16string Decimal(uint64_t value) { return platform::Widen(std::to_string(value)); }

// Tenths as "-2.5": the sign stays also when the whole degrees are 0.
std::u16string Tenths(int64_t tenths) {
    // The digits come from the magnitude because -25 / 10 and -25 % 10 are -2 and -5, which would
    // print as "-2.-5"; this way -25 gives 2 and 5, printed as "-2.5".
    const int64_t magnitude = std::llabs(tenths);
    return (tenths < 0 ? u"-" : u"") + Decimal(magnitude / 10) + u"." + Decimal(magnitude % 10);
}

// Appends the ten value labels of one interface page; `source` picks the source or the target
// names, and both arrays list their labels in the same order, so index i names the same value on
// either page.
void AddInterfacePage(TBasicTexts& texts, const TZLVNTCPIPStatistics& stats, bool source) {
    static const char* const kSource[] = {
        "lblStatsSourceAddressIP", "lblStatsSourceAddressHW", "lblStatsSourceInSpeed",
        "lblStatsSourceInTotal",   "lblStatsSourceOutSpeed",  "lblStatsSourceOutTotal",
        "lblStatsSourceInDiscards", "lblStatsSourceInErrors", "lblStatsSourceOutDiscards",
        "lblStatsSourceOutErrors"};
    static const char* const kTarget[] = {
        "lblStatsTargetAddressIP", "lblStatsTargetAddressHW", "lblStatsTargetInSpeed",
        "lblStatsTargetInTotal",   "lblStatsTargetOutSpeed",  "lblStatsTargetOutTotal",
        "lblStatsTargetInDiscards", "lblStatsTargetInErrors", "lblStatsTargetOutDiscards",
        "lblStatsTargetOutErrors"};
    const char* const* n = source ? kSource : kTarget;
    // The address and its prefix are joined before widening and shown as one text.
    texts.emplace_back(n[0], platform::Widen(stats.IPAddress + stats.Prefix));
    texts.emplace_back(n[1], HardwareAddressText(stats.Row));
    // Values 0..3 are, in order, in speed, in total, out speed and out total, matching labels
    // 2..5; the overview page reads the same four slots.
    for (int i = 0; i < 4; ++i) texts.emplace_back(n[2 + i], stats.Values[i]);
    // The discard and error counters come straight from the interface row, widened to 64 bits for
    // Decimal.
    texts.emplace_back(n[6], Decimal(uint64_t{stats.Row.dwInDiscards}));
    texts.emplace_back(n[7], Decimal(uint64_t{stats.Row.dwInErrors}));
    texts.emplace_back(n[8], Decimal(uint64_t{stats.Row.dwOutDiscards}));
    texts.emplace_back(n[9], Decimal(uint64_t{stats.Row.dwOutErrors}));
}

}  // namespace

std::u16string TemperatureCelsiusText(int32_t tenths) {
    // 0 counts as not reported, so a reading of exactly 0.0 C also shows "-".
    if (tenths == 0) return u"-";
    return Tenths(tenths) + u" C";
}

std::u16string TemperatureBothText(int32_t tenths) {
    if (tenths == 0) return u"-";
    // Fahrenheit in tenths: F*10 = C*10*1.8 + 320, rounded to the nearest tenth. 365 (36.5 C)
    // gives 657 + 320 = 977, shown as "97.7 F"; -5 gives -9 + 320 = 311, shown as "31.1 F".
    const int64_t fahrenheit = std::llround(tenths * 1.8 + 320);
    return Tenths(tenths) + u" C / " + Tenths(fahrenheit) + u" F";
}

std::u16string VoltageText(uint32_t millivolts) {
    if (millivolts == 0) return u"-";
    return Decimal(uint64_t{millivolts}) + u" mV";
}

std::u16string CurrentText(int32_t milliamperes) {
    if (milliamperes == 0) return u"-";
    return Decimal(int64_t{milliamperes}) + u" mA";
}

std::u16string PercentText(uint32_t percent) {
    if (!BatteryPercentKnown(percent)) return u"-";
    return Decimal(uint64_t{percent}) + u" %";
}

std::u16string HardwareAddressText(const platform::MIB_IFROW& row) {
    // The row says how many of the field's bytes are the address; the rest is padding.
    const size_t length = std::min<size_t>(row.dwPhysAddrLen, platform::MAXLEN_PHYSADDR);
    if (length == 0) return u"-";
    std::u16string text;
    for (size_t i = 0; i < length; ++i) {
        char hex[3];
        // Each byte becomes two upper-case hex digits, with a colon before every byte after the
        // first, so six bytes give 17 characters.
        std::snprintf(hex, sizeof hex, "%02X", row.bPhysAddr[i]);
        if (i > 0) text += u":";
        text += platform::Widen(hex);
    }
    return text;
}

std::u16string PowerStateText(const platform::SystemPowerStatusEx2& status) {
    // 255 is "unknown": all bits set, charging among them, which says nothing.
    if (status.batteryFlag != kFlagUnknown && (status.batteryFlag & kFlagCharging))
        return Translate("battery.flag_charging");
    // Charging wins over the mains state; otherwise any acLineStatus other than online counts as
    // offline.
    return Translate(status.acLineStatus == platform::AC_LINE_ONLINE ? "battery.ac_online"
                                                                      : "battery.ac_offline");
}

TBasicTexts StatisticsTexts(const TBasicStatisticsInput& in) {
    // A missing interface reads the texts of a default-constructed record, so every label of both
    // interface pages and the overview still gets a text.
    static const TZLVNTCPIPStatistics kNone;
    const TZLVNTCPIPStatistics& source = in.Source ? *in.Source : kNone;
    const TZLVNTCPIPStatistics& target = in.Target ? *in.Target : kNone;
    TBasicTexts texts;
    texts.reserve(40);
    // Overview page: the four traffic values of each interface, then the charge and the Celsius
    // temperature.
    texts.emplace_back("lblStatsOverviewInSourceSec", source.Values[0]);
    texts.emplace_back("lblStatsOverviewInSourceTotal", source.Values[1]);
    texts.emplace_back("lblStatsOverviewOutSourceSec", source.Values[2]);
    texts.emplace_back("lblStatsOverviewOutSourceTotal", source.Values[3]);
    texts.emplace_back("lblStatsOverviewInTargetSec", target.Values[0]);
    texts.emplace_back("lblStatsOverviewInTargetTotal", target.Values[1]);
    texts.emplace_back("lblStatsOverviewOutTargetSec", target.Values[2]);
    texts.emplace_back("lblStatsOverviewOutTargetTotal", target.Values[3]);
    // Formatted once and used for both the overview and the battery page.
    const std::u16string percent = PercentText(in.Percent);
    texts.emplace_back("lblStatsOverviewBatteryPercent", percent);
    texts.emplace_back("lblStatsOverviewBatteryTemperature", TemperatureCelsiusText(in.Temperature));

    texts.emplace_back("lblStatsBatteryLevelPercent", percent);
    // The battery page shows both scales, while the overview shows only Celsius.
    texts.emplace_back("lblStatsBatteryTemperatureDisplay", TemperatureBothText(in.Temperature));
    texts.emplace_back("lblStatsBatteryStateDisplay", PowerStateText(in.Power));
    texts.emplace_back("lblStatsBatteryVoltageDisplay", VoltageText(in.Power.batteryVoltage));
    texts.emplace_back("lblStatsBatteryCurrentDisplay", CurrentText(in.Power.batteryCurrent));

    // Source page before target page, which keeps the pairs in page order.
    AddInterfacePage(texts, source, true);
    AddInterfacePage(texts, target, false);

    const TNATStatistics& nat = in.NAT;
    // A driver that counts more inbound than all mappings must not show four billion.
    const uint32_t outbound =
        nat.TotalMappings >= nat.InboundMappings ? nat.TotalMappings - nat.InboundMappings : 0;
    // With 7 total and 2 inbound mappings the page shows 2 in and 5 out; with 3 total and 5
    // inbound it shows 0 out.
    texts.emplace_back("lblStatsNATInMappings", Decimal(uint64_t{nat.InboundMappings}));
    texts.emplace_back("lblStatsNATOutMappings", Decimal(uint64_t{outbound}));
    texts.emplace_back("lblStatsNATInBytes", Decimal(uint64_t{nat.BytesPublicToPrivate}));
    texts.emplace_back("lblStatsNATOutBytes", Decimal(uint64_t{nat.BytesPrivateToPublic}));
    texts.emplace_back("lblStatsNATInPackets", Decimal(uint64_t{nat.PacketsPublicToPrivate}));
    texts.emplace_back("lblStatsNATOutPackets", Decimal(uint64_t{nat.PacketsPrivateToPublic}));
    texts.emplace_back("lblStatsNATInDropped", Decimal(uint64_t{nat.RejectedPublicToPrivate}));
    texts.emplace_back("lblStatsNATOutDropped", Decimal(uint64_t{nat.RejectedPrivateToPublic}));
    return texts;
}
