#pragma once
// The texts of the five statistics pages of the basic face: from the two session
// interfaces' records, the battery check and the NAT driver's totals to one text per
// value label. GUI thread only (the translated battery state reads the languages).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drivers/DriverRecords.h"
#include "platform/IpHelper.h"
#include "platform/Power.h"

struct TZLVNTCPIPStatistics;

// Tenths of a degree Celsius: "-" for 0 (not reported), else "36.5 C".
std::u16string TemperatureCelsiusText(int32_t tenths);
// "36.5 C / 97.7 F"; "-" for 0.
std::u16string TemperatureBothText(int32_t tenths);
// "3900 mV" / "-250 mA"; "-" for 0.
std::u16string VoltageText(uint32_t millivolts);
std::u16string CurrentText(int32_t milliamperes);
// "57 %"; "-" for a charge the system does not know.
std::u16string PercentText(uint32_t percent);
// The address as long as the row says it is, "00:1A:2B:3C:4D:5E"; "-" for none.
std::u16string HardwareAddressText(const platform::MIB_IFROW& row);
// The translated mains or battery state, or the charging text while charging.
std::u16string PowerStateText(const platform::SystemPowerStatusEx2& status);

// What one status report shows on the pages besides the interfaces' kind names.
struct TBasicStatisticsInput {
    const TZLVNTCPIPStatistics* Source = nullptr;
    const TZLVNTCPIPStatistics* Target = nullptr;
    uint32_t Percent = 255;
    int32_t Temperature = 0;
    platform::SystemPowerStatusEx2 Power{};
    TNATStatistics NAT{};
};

// (value label name, text) for every value label of the five pages, in page order.
using TBasicTexts = std::vector<std::pair<const char*, std::u16string>>;
TBasicTexts StatisticsTexts(const TBasicStatisticsInput& input);
