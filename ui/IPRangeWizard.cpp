/*
 * Runs a one-page wizard that chooses the shared network's range from eight fixed /24 choices and
 * writes that range's .1 address into the interface-address option of every profile that has one.
 * ChoiceOf preselects the list from profile 0's current address, and AddressOf turns the chosen
 * index back into an address. The options are saved only after the left answer and only when the
 * result is a valid IPv4 address.
 */
#include "ui/IPRangeWizard.h"

#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/OptionValidation.h"
#include "ui/Setup.h"
#include "ui/WizardPage.h"

namespace {

const char* const kChoices[] = {"192.168.0.x", "192.168.1.x", "192.168.2.x", "192.168.3.x",
                                "10.0.0.x",    "10.0.1.x",    "10.0.2.x",    "10.0.3.x"};
constexpr int kChoiceCount = static_cast<int>(std::size(kChoices));

}  // namespace

int TIPRangeWizard::ChoiceOf(const std::string& address) {
    if (!address.ends_with(".1")) return 0;
    const std::string range = address.substr(0, address.size() - 2) + ".x";
    for (int i = 0; i < kChoiceCount; ++i)
        if (range == kChoices[i]) return i;
    return 0;
}

std::string TIPRangeWizard::AddressOf(int choice) {
    if (choice < 0 || choice >= kChoiceCount) return {};
    std::string address = kChoices[choice];
    // Every choice contains ".x", so find always locates it here.
    address.replace(address.find(".x"), 2, ".1");
    return address;
}

void TIPRangeWizard::Run() {
    // If the sharing warning is declined, the wizard ends before any page is shown.
    if (!setup_.WarnSharing()) return;
    TZLVNOptions* options = Options();
    TZLVNProfile* base = options->GetProfile(0);
    TZLVNOption* current = base ? base->GetOption(OptIntfIPAddress) : nullptr;

    TWizardPage page;
    page.Caption = "setup.iprange_wizard";
    page.Text = "setup.iprange_select";
    page.LeftKey = "common.ok";
    page.RightKey = "common.cancel";
    page.DefaultLeft = true;
    page.HasList = true;
    for (const char* choice : kChoices) page.Items.push_back(platform::Widen(choice));
    // When there is no profile 0 or it lacks the option, the empty string preselects choice 0.
    page.ItemIndex = ChoiceOf(current ? current->AsString : std::string());
    if (!TWizardPage::IsLeft(page.Show())) return;

    const std::string address = AddressOf(page.ItemIndex);
    if (!IsIPv4Address(address)) return;
    // The same address is written to each profile that has the option; profiles without it are
    // skipped.
    for (int i = 0; i < options->ProfileCount(); ++i)
        if (TZLVNOption* option = options->GetProfile(i)->GetOption(OptIntfIPAddress))
            option->SetString(address);
    TZLVNSetup::SaveOptions();
}
