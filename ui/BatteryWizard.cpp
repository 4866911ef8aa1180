/*
 * Runs the battery protection setup as a page-by-page state machine in Steps, and each step writes
 * its option as soon as its page gives a valid answer. Previous on a number page or the detection
 * page goes one step back. Turning protection off ends the wizard at once. Options are saved and a
 * completion notice is shown at the end. Run makes the battery monitor reload its options whether
 * Steps returns or throws.
 */
#include "ui/BatteryWizard.h"

#include "monitor/Battery.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/Setup.h"
#include "ui/WizardPage.h"

namespace {

constexpr char kCaption[] = "setup.battery_wizard";

TZLVNOption* Option(const TZLVNOptionDef& row) { return Options()->GetOption(row); }

// Battery() may return null, and then there is nothing to reload.
void ReloadBattery() {
    if (TZLVNBattery* battery = Battery()) battery->ReloadBatteryOptions();
}

// An edit page for a number in low..high; a value outside shows `invalidText` and the page
// again with what was typed. Nothing is stored until the value is valid. True: Previous.
bool AskNumber(const char* text, const char* invalidText, TZLVNOption* option, uint32_t low,
               uint32_t high) {
    TWizardPage page = TWizardPage::Step(kCaption, text, false);
    page.HasEdit = true;
    page.EditValue = platform::Widen(option->AsString);
    for (;;) {
        const int answer = page.Show();
        uint32_t value = 0;
        // The loop leaves only with a value in low..high, so Previous with an invalid value also
        // gets the notice and the page again.
        if (TZLVNSetup::FilteredNumber(page.EditValue, low, high, &value)) {
            option->SetDWord(value);
            return TWizardPage::IsLeft(answer);
        }
        TWizardPage::Notice(kCaption, invalidText).Show();
    }
}

}  // namespace

void TBatteryWizard::Run() {
    try {
        Steps();
    } catch (...) {
        ReloadBattery();
        throw;
    }
    ReloadBattery();
}

void TBatteryWizard::Steps() {
    setup_.WarnDelay();
    enum class Step { Shutdown, Percentage, Temperature, Detection, Done } step = Step::Shutdown;
    while (step != Step::Done) {
        switch (step) {
        case Step::Shutdown: {
            TZLVNOption* shutdown = Option(OptBatteryShutdown);
            TWizardPage page = TWizardPage::Step(kCaption, "setup.battery_shutdown", true);
            page.HasList = true;
            page.Items = TranslatedItems({"common.enable", "common.disable"});
            // Index 0 is Enable; an index other than 0 or 1 leaves the option as it was.
            page.ItemIndex = shutdown->AsBool ? 0 : 1;
            page.Show();
            if (page.ItemIndex == 0 || page.ItemIndex == 1) shutdown->SetBool(page.ItemIndex == 0);
            // The answer key is not read here, so this step never goes back; a stored "off" skips
            // every later page.
            step = shutdown->AsBool ? Step::Percentage : Step::Done;
            break;
        }
        case Step::Percentage:
            step = AskNumber("setup.battery_percentage", "setup.battery_percentage_invalid",
                             Option(OptBatteryPercent), kMinPercent, kMaxPercent)
                       ? Step::Shutdown
                       : Step::Temperature;
            break;
        case Step::Temperature:
            step = AskNumber("setup.battery_temperature_celsius",
                             "setup.battery_temperature_celsius_invalid",
                             Option(OptBatteryTemperature), kMinTemperature, kMaxTemperature)
                       ? Step::Percentage
                       : Step::Detection;
            break;
        case Step::Detection: {
            TZLVNOption* ignore = Option(OptBatteryTemperatureIgnore);
            TWizardPage page = TWizardPage::Step(kCaption, "setup.battery_temperature_detect_select", false);
            page.HasList = true;
            page.Items = TranslatedItems({"setup.battery_temperature_detect_enable",
                                          "setup.battery_temperature_detect_disable"});
            // The list is worded as detection and the option as ignoring, so index 0 (enable)
            // stores false.
            page.ItemIndex = ignore->AsBool ? 1 : 0;
            const int answer = page.Show();
            if (page.ItemIndex == 0 || page.ItemIndex == 1) ignore->SetBool(page.ItemIndex == 1);
            step = TWizardPage::IsLeft(answer) ? Step::Temperature : Step::Done;
            break;
        }
        case Step::Done: break;
        }
    }
    // Reached only through Done: after protection was left off, or after the detection page was
    // passed forward.
    TZLVNSetup::SaveOptions();
    TWizardPage::Notice(kCaption, "setup.battery_complete").Show();
}
