#pragma once
// When the battery monitor stops sharing: the protection on or off, the lowest charge in
// percent (1..100), the highest temperature in degrees Celsius (41..100), and whether the
// temperature is watched at all. GUI thread only.
class TZLVNSetup;

class TBatteryWizard {
public:
    explicit TBatteryWizard(TZLVNSetup& setup) : setup_(setup) {}
    // The battery monitor reloads its options afterwards, also when the wizard raised.
    void Run();

    static constexpr unsigned kMinPercent = 1, kMaxPercent = 100;
    static constexpr unsigned kMinTemperature = 41, kMaxTemperature = 100;

private:
    void Steps();

    TZLVNSetup& setup_;
};
