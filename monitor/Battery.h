#pragma once
// The battery monitor: reads the phone's power status and decides whether sharing may
// start or must stop because the charge is too low or the battery too hot. It only
// decides. The face asks it before connecting and at each status refresh; when the answer
// is a stop it must post the stop to itself rather than stop inside the status report
// that carried the answer (the report may come from inside a session start or stop).
// Main thread only.
#include <cstdint>
#include <string>

#include "core/Object.h"
#include "platform/Power.h"

enum BatteryCheckResult : uint8_t {
    bcrOK = 0,
    bcrShutdownCharge = 1,
    bcrShutdownTemperature = 2,
};

class TZLVNBattery : public TZLVNObject {
  public:
    // Names the object and declares its options.
    TZLVNBattery();
    ~TZLVNBattery() override;

    // Logs the power status report and loads the cached options; never fails.
    void Init() override;
    void ReloadBatteryOptions();
    // `percent` is the charge (255 unknown), `temperature` whole tenths of a degree Celsius
    // (0 = not reported or ignored); `status` may be null. A status that cannot be read
    // answers OK with 100 % and 0, so sharing never stops for that reason.
    BatteryCheckResult CheckBattery(uint32_t* percent, int32_t* temperature,
                                    platform::SystemPowerStatusEx2* status = nullptr);
    void LogBatteryStatus();

    platform::DWORD OptionsTick = 0;
    bool ShutdownEnabled = true;
    uint32_t PercentLimit = 10;
    uint32_t TemperatureLimit = 65;
    bool IgnoreTemperature = false;
};

// Tenths of a degree Celsius from what a driver reports: hundredths (above 2000) are
// divided by 10, then tenths of a degree Fahrenheit (above 750) are converted, rounded to
// the nearest, halves to the even neighbour.
int32_t NormaliseBatteryTemperature(int32_t reported);
// True when a check result asks to stop a running session.
inline bool BatteryStopsSharing(BatteryCheckResult result) { return result != bcrOK; }

// Texts of the status report.
std::u16string AcLineText(uint8_t acLine);
std::u16string BatteryFlagText(uint8_t flag);
std::u16string BatteryChemistryText(uint8_t chemistry);

// The program-wide monitor; nullptr before CreateBattery and after DestroyBattery.
TZLVNBattery* Battery();
void CreateBattery();
void DestroyBattery();
