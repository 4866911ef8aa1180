/*
 * Runs the first-start setup wizard as a fixed sequence of pages: interfaces are refreshed, the
 * cellular and Wi-Fi wizards of the setup object run, a Wi-Fi adapter is asked for when none is
 * enabled, five basic profiles are created and device-specific options set. OptSetupWizard is set
 * and the options saved only at the end, so a run that throws earlier leaves the wizard to run
 * again. Every long step shows the wait cursor and hides it again both on success and before
 * rethrowing an exception.
 */
#include "ui/MainWizard.h"

#include <vector>

#include "drivers/ProvisioningXml.h"
#include "interfaces/Interfaces.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/OptionValidation.h"
#include "ui/Setup.h"
#include "ui/WizardPage.h"

namespace {

constexpr char kCaption[] = "setup.wizard";

// A page with one key, Continue, whose answer is not used.
void Inform(const char* text) {
    TWizardPage page;
    page.Caption = kCaption;
    page.Text = text;
    page.LeftKey = "common.continue";
    page.DefaultLeft = true;
    page.Show();
}

// Shorthand for the option object of a catalog row; it is only reached after Run has checked
// Options().
TZLVNOption* Option(const TZLVNOptionDef& row) { return Options()->GetOption(row); }

void RefreshInterfaces() {
    // The cursor is hidden on both paths: an exception from Refresh is rethrown after hiding it.
    ShowWaitCursor();
    try {
        if (TZLVNInterfaces* interfaces = Interfaces()) interfaces->Refresh();
    } catch (...) {
        HideWaitCursor();
        throw;
    }
    HideWaitCursor();
}

}  // namespace

void TMainWizard::Run() {
    // Skipped entirely when options are missing or the wizard has already completed.
    if (!Options() || Option(OptSetupWizard)->AsBool) return;
    Inform("setup.wizard_start");
    // The interface list is refreshed before the wizards and the Wi-Fi check read it.
    RefreshInterfaces();
    setup_.CellularWizard(true);

    TZLVNInterfaces* interfaces = Interfaces();
    // An enabled Wi-Fi interface settles the question; otherwise the user may promote another
    // adapter.
    if (interfaces && interfaces->CountEnabled(InterfaceType::Wifi) > 0)
        Option(OptWifiPresent)->SetBool(true);
    else
        ChooseWifiAdapter();

    setup_.WifiWizard(true);
    Inform("setup.wizard_interfaces_done");
    CreateProfiles();
    // Devices whose OEM info matches get the battery-temperature and Wi-Fi-hardware-on options
    // turned on.
    if (NeedsDeviceAdjustments(GetOEMInfo())) {
        Option(OptBatteryTemperatureIgnore)->SetBool(true);
        Option(OptWifiHardwareOnWarning)->SetBool(true);
    }
    // Marked done only after every step has returned, then saved.
    Option(OptSetupWizard)->SetBool(true);
    TZLVNSetup::SaveOptions();
    Inform("setup.wizard_complete");
}

void TMainWizard::ChooseWifiAdapter() {
    TZLVNInterfaces* interfaces = Interfaces();
    std::vector<const TZLVNInterface*> others;
    TWizardPage page;
    page.Caption = kCaption;
    page.Text = "setup.wizard_wifi_override";
    page.LeftKey = "common.continue";
    page.RightKey = "common.cancel";
    page.DefaultLeft = true;
    page.HasList = true;
    // Only interfaces of type Other are offered, each shown with short name and description;
    // others keeps the same order as the items, so the list index picks the interface.
    for (int i = 0; interfaces && i < interfaces->Count(); ++i) {
        const TZLVNInterface* iface = interfaces->GetItem(i);
        if (!iface || iface->Type != InterfaceType::Other) continue;
        others.push_back(iface);
        page.Items.push_back(platform::Widen(iface->ShortName + " : " + iface->Description));
    }
    // Nothing to offer means no Wi-Fi.
    if (others.empty()) {
        Option(OptWifiPresent)->SetBool(false);
        return;
    }
    for (;;) {
        // Keeps the previous selection across retries and resets an out-of-range one to the first
        // item.
        page.ItemIndex = 0 <= page.ItemIndex && page.ItemIndex < static_cast<int>(others.size())
                             ? page.ItemIndex
                             : 0;
        const int answer = page.Show();
        // Any answer but the left key, Continue, means no Wi-Fi.
        if (!TWizardPage::IsLeft(answer)) {
            Option(OptWifiPresent)->SetBool(false);
            return;
        }
        const int index = page.ItemIndex;
        // Without a valid selection the page is shown again.
        if (index < 0 || index >= static_cast<int>(others.size())) continue;
        const TZLVNInterface& chosen = *others[index];
        // An adapter whose names fail the checks gets a notice, then the list again.
        if (!CanNameWifiAdapter(chosen)) {
            TWizardPage::Notice(kCaption, "setup.wizard_wifi_override_invalid").Show();
            continue;
        }
        ShowWaitCursor();
        try {
            // The adapter's names are stored and radio control switched off before the list is
            // refreshed.
            Option(OptWifiPresent)->SetBool(true);
            Option(OptWifiBusName)->SetString(chosen.BusName);
            Option(OptWifiShortName)->SetString(chosen.ShortName);
            Option(OptWifiFullName)->SetString(chosen.FullName);
            Option(OptWifiDescription)->SetString(chosen.Description);
            Option(OptWifiRadioControl)->SetBool(false);
            // The list now makes a Wi-Fi interface of it; `chosen` is gone with the old list.
            if (interfaces) interfaces->Refresh();
        } catch (...) {
            HideWaitCursor();
            throw;
        }
        HideWaitCursor();
        return;
    }
}

void TMainWizard::CreateProfiles() {
    using T = InterfaceType;
    ShowWaitCursor();
    try {
        // Profiles 1 to 3 always pair cellular with Wi-Fi, USB and Bluetooth; 4 and 5 depend on
        // whether an enabled WiMAX interface exists.
        setup_.CreateBasicProfile(1, T::Cellular, T::Wifi);
        setup_.CreateBasicProfile(2, T::Cellular, T::USB);
        setup_.CreateBasicProfile(3, T::Cellular, T::Bluetooth);
        TZLVNInterfaces* interfaces = Interfaces();
        if (interfaces && interfaces->FindFirstEnabled(T::WiMAX)) {
            setup_.CreateBasicProfile(4, T::WiMAX, T::USB);
            setup_.CreateBasicProfile(5, T::WiMAX, T::Bluetooth);
        } else {
            setup_.CreateBasicProfile(4, T::Wifi, T::USB);
            setup_.CreateBasicProfile(5, T::USB, T::Wifi);
        }
        // Sorted once all five exist.
        Options()->SortProfiles();
    } catch (...) {
        HideWaitCursor();
        throw;
    }
    HideWaitCursor();
}

// ASCII upper case first, so case is ignored: the text matches when it starts with the first
// pattern or contains either of the other two.
bool TMainWizard::NeedsDeviceAdjustments(const std::u16string& oemInfo) {
    std::u16string upper = oemInfo;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return upper.starts_with(u"TITA") || upper.find(u"S01SH") != std::u16string::npos ||
           upper.find(u"WS011SH") != std::u16string::npos;
}

bool TMainWizard::CanNameWifiAdapter(const TZLVNInterface& iface) {
    // The lengths the configuration editor allows for the same options.
    const struct {
        // References into iface; the table lives only for this call.
        const std::string& Text;
        size_t MaxLength;
    } names[] = {{iface.ShortName, 64}, {iface.FullName, 128}, {iface.BusName, 128},
                 {iface.Description, 128}};
    // Each name must fit its limit and pass IsPlainName; for example a 65-character short name
    // fails.
    for (const auto& name : names)
        if (name.Text.size() > name.MaxLength || !IsPlainName(name.Text)) return false;
    // An empty short name passes the loop but is still refused.
    return !iface.ShortName.empty();
}
