#pragma once
// Vibration feedback for taps: a short run of the vibration motor (notification LED 1)
// for finger-sized button presses and for menu commands and soft keys. Each vibration
// runs on its own short thread so the user interface never waits for the motor.
// Main thread only; the vibration threads touch nothing but the LED and the clock.
#include <cstdint>

#include "core/Object.h"
#include "platform/Types.h"

class TZLVNFeedback : public TZLVNObject {
  public:
    // Names the object, declares its options and reads them.
    TZLVNFeedback();
    ~TZLVNFeedback() override;

    void Init() override;
    void ReloadFeedbackOptions();
    void ButtonFeedback();
    void MenuFeedback();
    // Switches LED 1 on, and off again `ms` later on the platform clock, on a new thread.
    void Vibrate(uint32_t ms);

    platform::DWORD LastReload = 0;
    bool Enabled = false;
    bool VibrateButton = true;
    uint32_t VibrateButtonMS = 50;
    bool VibrateMenu = true;
    uint32_t VibrateMenuMS = 50;

  private:
    void ReloadIfStale();
};

inline constexpr platform::DWORD kVibrationLed = 1;
inline constexpr platform::DWORD kVibrationStackSize = 256;
inline constexpr platform::DWORD kVibrationExitCode = 1;

// The program-wide feedback object; nullptr before CreateFeedback and after DestroyFeedback.
TZLVNFeedback* Feedback();
void CreateFeedback();
void DestroyFeedback();
