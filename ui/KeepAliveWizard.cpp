/*
 * Walks through the keep-alive settings as a small state machine: enable, mode, target list, then
 * interval. Each step is a wizard page, and each page writes its option as soon as it is answered.
 * From the second page on, the left answer steps back and any other answer moves forward;
 * switching the feature off ends the walk. The target and interval pages repeat, with a notice in
 * between, until their input is accepted. Options are saved and a completion notice is shown once
 * the loop ends.
 */
#include "ui/KeepAliveWizard.h"

#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/Setup.h"
#include "ui/WizardPage.h"

namespace {

constexpr char kCaption[] = "setup.keepalive_wizard";
constexpr size_t kMaxTargetLength = 1024;

TZLVNOption* Option(const TZLVNOptionDef& row) { return Options()->GetOption(row); }

// `first` is passed on to TWizardPage::Step; only the enable page sets it.
TWizardPage ListPage(const char* text, bool first, std::vector<std::u16string> items, int index) {
    TWizardPage page = TWizardPage::Step(kCaption, text, first);
    page.HasList = true;
    page.Items = std::move(items);
    page.ItemIndex = index;
    return page;
}

}  // namespace

bool TKeepAliveWizard::IsValidTarget(const std::u16string& text) {
    // Empty text, or text longer than 1024 UTF-16 units, is rejected before the scan.
    if (text.empty() || text.size() > kMaxTargetLength) return false;
    size_t partLength = 0;
    for (char16_t c : text) {
        // Each "|" closes a part, and an empty part is rejected: "a||b" and "|a" fail here, while
        // "a|" fails at the final check.
        if (c == u'|') {
            if (partLength == 0) return false;
            partLength = 0;
            continue;
        }
        // Spaces, control characters and anything outside ASCII 33..126 are rejected.
        if (c <= 32 || c >= 127) return false;
        ++partLength;
    }
    return partLength > 0;
}

void TKeepAliveWizard::Run() {
    setup_.WarnDelay();
    enum class Step { Enable, Mode, Target, Interval, Done } step = Step::Enable;
    while (step != Step::Done) {
        switch (step) {
        case Step::Enable: {
            TZLVNOption* enabled = Option(OptKeepAlive);
            TWizardPage page = ListPage("setup.keepalive_enable_select", true,
                                        TranslatedItems({"common.enable", "common.disable"}),
                                        enabled->AsBool ? 0 : 1);
            page.Show();
            // An index outside 0..1 leaves the option unchanged; the next step depends on the
            // stored value, not on the page.
            if (page.ItemIndex == 0 || page.ItemIndex == 1) enabled->SetBool(page.ItemIndex == 0);
            // The enable page has no back step: the answer is ignored, and only the option decides
            // between continuing and finishing.
            step = enabled->AsBool ? Step::Mode : Step::Done;
            break;
        }
        case Step::Mode: {
            TZLVNOption* mode = Option(OptKeepAliveMode);
            // Not translated: the names of the two methods.
            TWizardPage page = ListPage("setup.keepalive_mode_select", false, {u"Ping", u"HTTP Get"},
                                        mode->AsString == "ping" ? 0 : 1);
            const int answer = page.Show();
            if (page.ItemIndex == 0 || page.ItemIndex == 1)
                mode->SetString(page.ItemIndex == 0 ? "ping" : "http");
            step = TWizardPage::IsLeft(answer) ? Step::Enable : Step::Target;
            break;
        }
        case Step::Target: {
            TZLVNOption* target = Option(OptKeepAliveTarget);
            TWizardPage page = TWizardPage::Step(kCaption, "setup.keepalive_host_input", false);
            page.HasEdit = true;
            page.EditValue = platform::Widen(target->AsString);
            int answer = 0;
            // The page is shown again until the text is valid, so even a back answer takes effect
            // only with valid input.
            for (;;) {
                answer = page.Show();
                if (IsValidTarget(page.EditValue)) break;
                TWizardPage::Notice(kCaption, "setup.keepalive_host_invalid").Show();
            }
            target->SetString(platform::Narrow(page.EditValue));
            step = TWizardPage::IsLeft(answer) ? Step::Mode : Step::Interval;
            break;
        }
        case Step::Interval: {
            TZLVNOption* interval = Option(OptKeepAliveInterval);
            TWizardPage page = TWizardPage::Step(kCaption, "setup.keepalive_interval_input", false);
            page.HasEdit = true;
            page.EditValue = platform::Widen(interval->AsString);
            int answer = 0;
            uint32_t seconds = 0;
            for (;;) {
                answer = page.Show();
                // The loop ends only when FilteredNumber accepts the text within
                // kMinInterval..kMaxInterval, and `seconds` keeps the value from that call.
                if (TZLVNSetup::FilteredNumber(page.EditValue, kMinInterval, kMaxInterval, &seconds)) break;
                TWizardPage::Notice(kCaption, "setup.keepalive_interval_error").Show();
            }
            interval->SetDWord(seconds);
            step = TWizardPage::IsLeft(answer) ? Step::Target : Step::Done;
            break;
        }
        case Step::Done: break;
        }
    }
    // Saving happens once after the walk, including when the user only switched the feature off.
    TZLVNSetup::SaveOptions();
    TWizardPage::Notice(kCaption, "setup.keepalive_complete").Show();
}
