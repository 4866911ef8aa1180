/*
 * Gives a short vibration for button presses and menu commands by switching notification LED 1 on
 * and then off on a throw-away thread. The settings that gate each kind of feedback and set its
 * length are read into fields in the constructor and at Init. They are re-read after a tap once
 * the cache is a minute old. One program-wide instance is managed by the create and destroy
 * functions.
 */
#include "monitor/Feedback.h"

#include <memory>
#include <span>

#include "core/ThreadHandles.h"
#include "drivers/ProvisioningXml.h"
#include "platform/Clock.h"
#include "platform/Led.h"
#include "platform/Platform.h"
#include "platform/Threads.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"

namespace {

std::unique_ptr<TZLVNFeedback> gFeedback;

constexpr platform::DWORD kOptionsMaxAgeMs = 60000;

// State 1 switches the LED on and 0 switches it off. The settings record is passed to the driver
// as raw bytes, and its result is not examined.
void SwitchLed(platform::Led& led, platform::LONG state) {
    platform::NledSettingsInfo settings{};
    settings.ledNum = kVibrationLed;
    settings.offOnBlink = state;
    led.NLedSetDevice(platform::NLED_SETTINGS_INFO_ID,
                      std::span(reinterpret_cast<const platform::BYTE*>(&settings), sizeof settings));
}

}  // namespace

TZLVNFeedback::TZLVNFeedback() {
    Name = "Feedback";
    DisplayName = "Feedback";
    if (TZLVNOptions* options = Options()) {
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(Name)) options->AddOption(*row);
    }
    // Reading the options here already makes the fields valid before Init runs.
    ReloadFeedbackOptions();
}

TZLVNFeedback::~TZLVNFeedback() = default;

void TZLVNFeedback::Init() {
    TZLVNObject::Init();
    ReloadFeedbackOptions();
}

void TZLVNFeedback::ReloadFeedbackOptions() {
    LastReload = platform::GetTickCount();
    TZLVNOptions* options = Options();
    if (!options) return;
    Enabled = options->GetOption(OptFeedback)->AsBool;
    VibrateButton = options->GetOption(OptFeedbackVibrateButton)->AsBool;
    VibrateButtonMS = options->GetOption(OptFeedbackVibrateButtonMS)->AsDWord;
    VibrateMenu = options->GetOption(OptFeedbackVibrateMenu)->AsBool;
    VibrateMenuMS = options->GetOption(OptFeedbackVibrateMenuMS)->AsDWord;
}

void TZLVNFeedback::ButtonFeedback() {
    // The tap uses the settings cached so far. A stale cache is refreshed only after it, so an
    // option change shows from a later tap on.
    if (Enabled && VibrateButton) Vibrate(VibrateButtonMS);
    ReloadIfStale();
}

void TZLVNFeedback::MenuFeedback() {
    if (Enabled && VibrateMenu) Vibrate(VibrateMenuMS);
    ReloadIfStale();
}

void TZLVNFeedback::ReloadIfStale() {
    if (TimeElapsed(LastReload, kOptionsMaxAgeMs)) ReloadFeedbackOptions();
}

void TZLVNFeedback::Vibrate(uint32_t ms) {
    if (!platform::IsInstalled()) return;
    const platform::Services& sys = platform::Sys();
    if (!sys.threads || !sys.led || !sys.clock) return;
    // The LED and clock pointers are copied so that the worker never reads the program-wide
    // service table.
    platform::Led* led = sys.led;
    platform::Clock* clock = sys.clock;
    // Failures are not checked: the tap then simply gives no vibration.
    const platform::HANDLE thread = sys.threads->CreateThread(
        [led, clock, ms] {
            SwitchLed(*led, 1);
            clock->Sleep(ms);
            SwitchLed(*led, 0);
            return kVibrationExitCode;
        },
        kVibrationStackSize);
    // A handle of 0 means no thread was started. Otherwise the handle goes to the shared handle
    // list, or is closed at once when there is none, so it is never leaked.
    if (thread == 0) return;
    if (TZLVNThreadHandles* handles = ThreadHandles())
        handles->Add(thread);
    else
        sys.threads->CloseHandle(thread);
}

TZLVNFeedback* Feedback() { return gFeedback.get(); }

void CreateFeedback() {
    if (!gFeedback) gFeedback = std::make_unique<TZLVNFeedback>();
}

// Destroying does not wait for vibration threads; they use only the copied LED and clock pointers.
void DestroyFeedback() { gFeedback.reset(); }

const TZLVNObjectInfo FeedbackInfo{"Feedback", "Feedback", CreateFeedback, DestroyFeedback};
