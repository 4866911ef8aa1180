/*
 * Reads the phone's power status through the platform power service and turns it into a
 * start-or-stop answer by comparing charge and temperature with limits cached from the options.
 * The cache is filled at Init and refreshed by CheckBattery once it is a minute old. A single
 * program-wide instance is created and destroyed through the functions at the end, which
 * BatteryInfo registers under the object's name. The remaining helpers turn status fields into the
 * texts of a logged report.
 */
#include "monitor/Battery.h"

#include <cmath>
#include <memory>
#include <span>
#include <string_view>

#include "core/Translator.h"
#include "drivers/ProvisioningXml.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"

namespace {

std::unique_ptr<TZLVNBattery> gBattery;

constexpr platform::DWORD kOptionsMaxAgeMs = 60000;

std::u16string Number(int64_t value) { return platform::Widen(std::to_string(value)); }

std::u16string LifeTime(platform::DWORD seconds) {
    // The platform's unknown-lifetime marker is shown as text rather than as a huge number of
    // seconds.
    return seconds == platform::BATTERY_LIFE_UNKNOWN ? u"Unknown" : Number(seconds);
}

bool ReadPowerStatus(platform::SystemPowerStatusEx2* status) {
    // This fails without an installed platform or power service, and also when the service returns
    // fewer bytes than a full status record.
    if (!platform::IsInstalled() || !platform::Sys().power) return false;
    std::span<platform::BYTE> bytes(reinterpret_cast<platform::BYTE*>(status), sizeof *status);
    return platform::Sys().power->GetSystemPowerStatusEx2(bytes, true) >= sizeof *status;
}

}  // namespace

TZLVNBattery::TZLVNBattery() {
    Name = "Battery";
    DisplayName = "Battery";
    if (TZLVNOptions* options = Options()) {
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(Name)) options->AddOption(*row);
    }
}

TZLVNBattery::~TZLVNBattery() = default;

void TZLVNBattery::Init() {
    TZLVNObject::Init();
    LogBatteryStatus();
    ReloadBatteryOptions();
}

void TZLVNBattery::ReloadBatteryOptions() {
    OptionsTick = platform::GetTickCount();
    TZLVNOptions* options = Options();
    if (!options) return;
    ShutdownEnabled = options->GetOption(OptBatteryShutdown)->AsBool;
    PercentLimit = options->GetOption(OptBatteryPercent)->AsDWord;
    TemperatureLimit = options->GetOption(OptBatteryTemperature)->AsDWord;
    IgnoreTemperature = options->GetOption(OptBatteryTemperatureIgnore)->AsBool;
}

BatteryCheckResult TZLVNBattery::CheckBattery(uint32_t* percent, int32_t* temperature,
                                              platform::SystemPowerStatusEx2* status) {
    BatteryCheckResult result = bcrOK;
    *percent = 100;
    *temperature = 0;
    // The limits are cached and refreshed here at most once per 60 000 ms, so an option change
    // takes effect within about a minute.
    if (TimeElapsed(OptionsTick, kOptionsMaxAgeMs)) ReloadBatteryOptions();

    platform::SystemPowerStatusEx2 current{};
    if (!ReadPowerStatus(&current)) {
        LogError(u"Could not retrieve battery status", Translate("errors.battery"), 3);
        return bcrOK;
    }
    *percent = current.batteryLifePercent;
    *temperature = NormaliseBatteryTemperature(current.batteryTemperature);
    // The caller's status copy is written only after a successful read.
    if (status) *status = current;

    // Tests run in this order, so a low charge wins over a hot battery. A limit of 0 turns its own
    // test off, and a missing battery always answers OK.
    if (!ShutdownEnabled || (current.batteryFlag & platform::BATTERY_FLAG_NO_BATTERY)) {
        result = bcrOK;
    } else if (PercentLimit != 0 && *percent <= PercentLimit) {
        result = bcrShutdownCharge;
    } else if (TemperatureLimit != 0 && *temperature != 0 &&
               static_cast<int64_t>(*temperature) >= int64_t{TemperatureLimit} * 10 &&
               !IgnoreTemperature) {
        result = bcrShutdownTemperature;
    }
    // The reported temperature is zeroed from the live option, not from the cached
    // IgnoreTemperature flag.
    if (TZLVNOptions* options = Options();
        options && options->GetOption(OptBatteryTemperatureIgnore)->AsBool) {
        *temperature = 0;
    }
    return result;
}

void TZLVNBattery::LogBatteryStatus() {
    platform::SystemPowerStatusEx2 s{};
    if (!ReadPowerStatus(&s)) {
        LogInfo(u"Could not retrieve battery status", 3);
        return;
    }
    int32_t temperature = s.batteryTemperature;
    // Only the hundredths step of NormaliseBatteryTemperature is applied here, not its Fahrenheit
    // conversion.
    if (temperature > 2000) temperature /= 10;
    LogInfo(u"Battery status:", 3);
    LogInfo(u"- AC Line Status: " + AcLineText(s.acLineStatus), 3);
    LogInfo(u"- Flags: " + BatteryFlagText(s.batteryFlag), 3);
    // The per-battery details are logged only when a battery is present, and the same holds for
    // the backup battery below.
    if (!(s.batteryFlag & platform::BATTERY_FLAG_NO_BATTERY)) {
        LogInfo(u"-- Percent: " + Number(s.batteryLifePercent), 3);
        LogInfo(u"-- LifeTime (s): " + LifeTime(s.batteryLifeTime), 3);
        LogInfo(u"-- Full LifeTime (s): " + LifeTime(s.batteryFullLifeTime), 3);
        LogInfo(u"-- Voltage (mV): " + Number(s.batteryVoltage), 3);
        LogInfo(u"-- Current (mA): " + Number(s.batteryCurrent), 3);
        LogInfo(u"-- Average Current (mA): " + Number(s.batteryAverageCurrent), 3);
        LogInfo(u"-- Average Interval (ms): " + Number(s.batteryAverageInterval), 3);
        LogInfo(u"-- Consumed (mAH): " + Number(s.batteryMAHourConsumed), 3);
        LogInfo(u"-- Temperature (C): " + Number(temperature), 3);
        LogInfo(u"-- Chemistry: " + BatteryChemistryText(s.batteryChemistry), 3);
    }
    LogInfo(u"- Backup Flags: " + BatteryFlagText(s.backupBatteryFlag), 3);
    if (!(s.backupBatteryFlag & platform::BATTERY_FLAG_NO_BATTERY)) {
        LogInfo(u"-- Backup Percent: " + Number(s.backupBatteryLifePercent), 3);
        LogInfo(u"-- Backup LifeTime (s): " + LifeTime(s.backupBatteryLifeTime), 3);
        LogInfo(u"-- Backup Full LifeTime (s): " + LifeTime(s.backupBatteryFullLifeTime), 3);
        LogInfo(u"-- Backup Voltage (mV): " + Number(s.backupBatteryVoltage), 3);
    }
}

int32_t NormaliseBatteryTemperature(int32_t reported) {
    int32_t t = reported;
    if (t > 2000) t /= 10;
    // Default rounding mode: to nearest, ties to even.
    if (t > 750) t = static_cast<int32_t>(std::nearbyint((t - 320) * 5.0 / 9.0));
    return t;
}

std::u16string AcLineText(uint8_t acLine) {
    switch (acLine) {
        case platform::AC_LINE_OFFLINE: return u"Offline";
        case platform::AC_LINE_ONLINE: return u"Online";
        case platform::AC_LINE_BACKUP_POWER: return u"Backup Power";
        default: return u"Unknown";
    }
}

std::u16string BatteryFlagText(uint8_t flag) {
    // The whole unknown value is handled first, since its bits would otherwise match masks in the
    // table.
    if (flag == platform::BATTERY_FLAG_UNKNOWN) return u"Unknown";
    struct Bit {
        uint8_t mask;
        std::u16string_view word;
    };
    static constexpr Bit kBits[] = {
        {platform::BATTERY_FLAG_HIGH, u"High "},         {platform::BATTERY_FLAG_LOW, u"Low "},
        {platform::BATTERY_FLAG_CRITICAL, u"Critical "}, {platform::BATTERY_FLAG_CHARGING, u"Charging "},
        {platform::BATTERY_FLAG_NO_BATTERY, u"None "},
    };
    std::u16string text;
    // Each set bit adds its word in table order. For example, HIGH together with CHARGING gives
    // "High Charging " before the trailing space is trimmed. A flag matching no mask ends as
    // "Unknown".
    for (const Bit& bit : kBits) {
        if (flag & bit.mask) text += bit.word;
    }
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text.empty() ? u"Unknown" : text;
}

std::u16string BatteryChemistryText(uint8_t chemistry) {
    // The numeric chemistry codes map to names here. Any other code reads "Unknown".
    switch (chemistry) {
        case 1: return u"Alkaline";
        case 2: return u"Nickel Cadmium";
        case 3: return u"Nickel Metal Hydride";
        case 4: return u"Lithium Ion";
        case 5: return u"Lithium Polymer";
        case 6: return u"Zinc Air";
        default: return u"Unknown";
    }
}

TZLVNBattery* Battery() { return gBattery.get(); }

void CreateBattery() {
    // A second create call keeps the existing monitor rather than replacing it.
    if (!gBattery) gBattery = std::make_unique<TZLVNBattery>();
}

void DestroyBattery() { gBattery.reset(); }

const TZLVNObjectInfo BatteryInfo{"Battery", "Battery", CreateBattery, DestroyBattery};
