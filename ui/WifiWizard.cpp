/*
 * Runs the ad-hoc Wi-Fi setup as a loop over steps. Each step method shows one TWizardPage, writes
 * its choice to its option at once and returns the next step, so Previous and Next are simply
 * different return values. The path is Mode, then Adhoc; only for an ad-hoc network does it go on
 * to Name (or manual entry) and Encryption, and with WEP to Phrase, Key and KeyIndex. Channel
 * follows only when the interfaces report a vendor driver. Run stops before the first page when no
 * Wi-Fi interface is enabled, and outside the main wizard it first asks through the setup's
 * sharing warning. After the loop it sets the reset flag and saves the options.
 */
#include "ui/WifiWizard.h"

#include <algorithm>

#include "core/Translator.h"
#include "drivers/ProvisioningXml.h"
#include "interfaces/Interfaces.h"
#include "platform/Platform.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/OptionValidation.h"
#include "ui/PassPhrase.h"
#include "ui/Setup.h"
#include "ui/WizardPage.h"
#include "wifi/WepKey.h"
#include "wifi/Wifi.h"

namespace {

constexpr char kCaption[] = "setup.wifi_wizard";
constexpr char kProductName[] = "Zelvanet";
// The order matches the three mode list entries, because the option's text is chosen by list
// position.
const char* const kModes[] = {"dynamic", "stored", "none"};

TZLVNOption* Option(const TZLVNOptionDef& row) { return Options()->GetOption(row); }

// Strips every code unit up to 32, that is the space and the control characters, from both ends; a
// text made only of these gives an empty result.
std::u16string TrimControls(const std::u16string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && text[first] <= 32) ++first;
    while (last > first && text[last - 1] <= 32) --last;
    return text.substr(first, last - first);
}

bool IsUpperLetter(char16_t c) { return c >= u'A' && c <= u'Z'; }

// A list page of this wizard; the selection clamped into the list.
TWizardPage ListPage(const char* text, bool first, std::vector<std::u16string> items, int index) {
    TWizardPage page = TWizardPage::Step(kCaption, text, first);
    page.HasList = true;
    // An index outside the list, such as -1 from a stored 0, selects the first entry.
    page.ItemIndex = index >= 0 && index < static_cast<int>(items.size()) ? index : 0;
    page.Items = std::move(items);
    return page;
}

bool Chosen(const TWizardPage& page, int index) { return page.ItemIndex == index; }
bool InList(const TWizardPage& page) {
    // The dialog may end with the index outside the list; the callers then leave the option
    // unchanged.
    return page.ItemIndex >= 0 && page.ItemIndex < static_cast<int>(page.Items.size());
}

std::vector<std::u16string> Numbers(int count) {
    std::vector<std::u16string> items;
    // Entries run from 1 to count, so list position i stands for the value i + 1.
    for (int i = 1; i <= count; ++i) items.push_back(platform::Widen(std::to_string(i)));
    return items;
}

}  // namespace

// Lower case is folded to upper case before the tests, so "abc_12" passes: it has 6 characters,
// starts with a letter and continues with letters, digits and "_". Letters outside A-Z fail.
bool TWifiWizard::IsValidNetworkName(const std::u16string& name) {
    if (name.size() < 6 || name.size() > 32) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        const bool letter = IsUpperLetter(c);
        if (i == 0 ? !letter : !(letter || (c >= u'0' && c <= u'9') || c == u'_')) return false;
    }
    return true;
}

bool TWifiWizard::IsUsableStoredName(const std::string& name) {
    return !name.empty() && name.size() <= 32 && IsPlainName(name);
}

bool TWifiWizard::PhraseAndKey(const std::u16string& typed, std::string* phrase, std::string* key) {
    const std::u16string trimmed = TrimControls(typed);
    // Checked on the trimmed text, so blanks at the ends are dropped rather than refused; control
    // codes, DEL and anything above 0xFF are refused.
    for (char16_t c : trimmed)
        if (c < 32 || c == 127 || c > 0xFF) return false;
    const std::string narrow = platform::Narrow(trimmed);
    TZLVNWifi* wifi = Wifi();
    // The Wifi object derives the key when it exists; otherwise PhraseToWepKey is called with an
    // empty second argument.
    const std::string derived = wifi ? wifi->PhraseToKey(narrow) : PhraseToWepKey(narrow, {});
    // Both outputs are written only after the key has proved valid, so a refused phrase leaves
    // them untouched.
    if (!IsValidWepKey(derived)) return false;
    *phrase = narrow;
    *key = derived;
    return true;
}

void TWifiWizard::Run() {
    if (!inWizard_ && !setup_.WarnSharing()) return;
    TZLVNInterfaces* interfaces = Interfaces();
    // With no interface object or no enabled Wi-Fi interface, Run ends without saving anything;
    // the error page appears only outside the main wizard, so inside it this setup is skipped
    // silently.
    if (!interfaces || interfaces->CountEnabled(InterfaceType::Wifi) == 0) {
        if (!inWizard_) {
            TWizardPage error;
            error.Caption = "common.error";
            error.Text = "setup.wifi_error";
            error.LeftKey = "common.ok";
            error.DefaultLeft = true;
            error.Show();
        }
        return;
    }
    // Read once per run; it decides whether the Channel page follows the encryption settings.
    vendorDriver_ = interfaces->HasVendorWifiDriver();

    Step step = Step::Mode;
    // Each step returns its successor. Only Adhoc, Encryption, KeyIndex and Channel can return
    // Done.
    while (step != Step::Done) {
        switch (step) {
        case Step::Mode: step = Mode(); break;
        case Step::Adhoc: step = Adhoc(); break;
        case Step::Name: step = Name(); break;
        case Step::Encryption: step = Encryption(); break;
        case Step::Phrase: step = Phrase(); break;
        case Step::Key: step = Key(); break;
        case Step::KeyIndex: step = KeyIndex(); break;
        case Step::Channel: step = Channel(); break;
        case Step::Done: break;
        }
    }
    // The reset flag is set and the options are saved after every finished loop, including a run
    // that ends because ad-hoc is off.
    Option(OptWifiNetworkReset)->SetBool(true);
    TZLVNSetup::SaveOptions();
    if (!inWizard_) {
        TWizardPage complete;
        complete.Caption = kCaption;
        complete.Text = "setup.wifi_complete";
        complete.RightKey = "common.ok";
        complete.DefaultLeft = true;
        complete.Show();
    }
}

TWifiWizard::Step TWifiWizard::Mode() {
    TZLVNOption* mode = Option(OptWifiNetworkMode);
    // The stored mode is looked up by its text; an unknown value preselects the first entry.
    const auto* match = std::find(std::begin(kModes), std::end(kModes), mode->AsString);
    TWizardPage page = ListPage("setup.wifi_mode_select", true,
                                TranslatedItems({"setup.wifi_mode_dynamic", "setup.wifi_mode_stored",
                                                 "setup.wifi_mode_none"}),
                                match == std::end(kModes) ? 0 : static_cast<int>(match - kModes));
    page.Show();
    // This first page has no left key, so every ending moves on to Adhoc.
    if (InList(page)) mode->SetString(kModes[page.ItemIndex]);
    return Step::Adhoc;
}

TWifiWizard::Step TWifiWizard::Adhoc() {
    TZLVNOption* adhoc = Option(OptWifiNetworkAdhoc);
    TWizardPage page = ListPage("setup.wifi_adhoc_select", false,
                                TranslatedItems({"setup.wifi_adhoc_adhoc", "setup.wifi_adhoc_none"}),
                                adhoc->AsBool ? 0 : 1);
    const int answer = page.Show();
    // The choice is stored whichever key ended the page, so going back keeps it.
    if (InList(page)) adhoc->SetBool(Chosen(page, 0));
    if (TWizardPage::IsLeft(answer)) return Step::Mode;
    // Next with ad-hoc off ends the wizard without the name and encryption pages.
    return adhoc->AsBool ? Step::Name : Step::Done;
}

TWifiWizard::Step TWifiWizard::Name() {
    std::vector<std::string> names;
    // The wait cursor covers only the query; the catch hides it again before rethrowing.
    ShowWaitCursor();
    try {
        if (TZLVNWifi* wifi = Wifi())
            if (auto stored = wifi->QueryAdhocNetworks()) names = std::move(*stored);
    } catch (...) {
        HideWaitCursor();
        throw;
    }
    HideWaitCursor();

    const std::string current = Option(OptWifiNetworkName)->AsString;
    const auto listed = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // The list is completed so that it holds the current name, or the product name when there is
    // none. An empty query gives a single entry; a current name that is not stored goes first;
    // with no current name, the product name goes first unless it is stored already. For example,
    // stored {A, B} and current C give {C, A, B}.
    if (names.empty())
        names.push_back(current.empty() ? kProductName : current);
    else if (!current.empty() && !listed(current))
        names.insert(names.begin(), current);
    else if (current.empty() && !listed(kProductName))
        names.insert(names.begin(), kProductName);

    // A single candidate skips the list and opens manual entry with that name, with fromList
    // false.
    if (names.size() < 2) return ManualName(platform::Widen(names.front()), false);

    std::vector<std::u16string> items;
    for (const std::string& name : names) items.push_back(platform::Widen(name));
    // The manual entry is always last, at index names.size().
    items.push_back(Translate("setup.wifi_name_manual"));
    TWizardPage page = ListPage("setup.wifi_name_select", false, std::move(items), 0);
    const int answer = page.Show();
    const bool back = TWizardPage::IsLeft(answer);
    const int index = page.ItemIndex;
    // Previous on the manual entry goes back to Adhoc; Next opens manual entry starting from the
    // first name.
    if (index == static_cast<int>(names.size()))
        return back ? Step::Adhoc : ManualName(platform::Widen(names.front()), true);
    // Any other index outside the list shows the list again.
    if (index < 0 || index > static_cast<int>(names.size())) return Step::Name;
    // A stored name the options cannot carry gives a notice and shows the list again, whichever
    // key was pressed.
    if (!IsUsableStoredName(names[index])) {
        TWizardPage::Notice(kCaption, "setup.wifi_name_invalid").Show();
        return Step::Name;
    }
    Option(OptWifiNetworkName)->SetString(names[index]);
    return back ? Step::Adhoc : Step::Encryption;
}

TWifiWizard::Step TWifiWizard::ManualName(const std::u16string& start, bool fromList) {
    // Loops until the trimmed text is a valid name. An invalid name brings a notice and then a
    // fresh page holding `start` again, even after Previous, so the typed text is not kept.
    for (;;) {
        TWizardPage page = TWizardPage::Step(kCaption, "setup.wifi_name_input", false);
        page.HasEdit = true;
        page.EditValue = start;
        const int answer = page.Show();
        const std::u16string typed = TrimControls(page.EditValue);
        if (!IsValidNetworkName(typed)) {
            TWizardPage::Notice(kCaption, "setup.wifi_name_invalid").Show();
            continue;
        }
        Option(OptWifiNetworkName)->SetString(platform::Narrow(typed));
        if (!TWizardPage::IsLeft(answer)) return Step::Encryption;
        // Without a list to go back to, Previous leads to the page before the name.
        return fromList ? Step::Name : Step::Adhoc;
    }
}

TWifiWizard::Step TWifiWizard::Encryption() {
    TZLVNOption* encryption = Option(OptWifiNetworkEncryption);
    TWizardPage page = ListPage("setup.wifi_encrypt_select", false,
                                TranslatedItems({"setup.wifi_encrypt_wep", "setup.wifi_encrypt_none"}),
                                encryption->AsBool ? 0 : 1);
    const int answer = page.Show();
    if (InList(page)) encryption->SetBool(Chosen(page, 0));
    if (TWizardPage::IsLeft(answer)) return Step::Name;
    // With WEP, Next goes to the phrase; without it, to Channel or Done.
    return encryption->AsBool ? Step::Phrase : AfterEncryptionSettings();
}

TWifiWizard::Step TWifiWizard::AfterEncryptionSettings() {
    return vendorDriver_ ? Step::Channel : Step::Done;
}

TWifiWizard::Step TWifiWizard::Phrase() {
    TWizardPage page = TWizardPage::Step(kCaption, "setup.wifi_encrypt_input", false);
    page.HasEdit = true;
    page.EditValue = platform::Widen(Option(OptWifiNetworkPhrase)->AsString);
    // An empty line would give every setup the factory phrase's key: a fresh phrase is
    // proposed instead. Clearing it still falls back to the factory phrase.
    if (TrimControls(page.EditValue).empty()) page.EditValue = platform::Widen(NewPassPhrase());
    // After an invalid phrase the same page object is shown again, so the typed text stays there
    // for correction.
    for (;;) {
        const int answer = page.Show();
        std::string phrase, key;
        if (!PhraseAndKey(page.EditValue, &phrase, &key)) {
            TWizardPage::Notice(kCaption, "setup.wifi_phrase_invalid").Show();
            continue;
        }
        // Phrase and key are both stored before the branch, so going back keeps them.
        Option(OptWifiNetworkPhrase)->SetString(phrase);
        Option(OptWifiNetworkKey)->SetString(key);
        return TWizardPage::IsLeft(answer) ? Step::Encryption : Step::Key;
    }
}

TWifiWizard::Step TWifiWizard::Key() {
    TWizardPage page = TWizardPage::Step(kCaption, "setup.wifi_encrypt_output", false);
    page.HasEdit = true;
    page.EditReadOnly = true;
    page.EditValue = platform::Widen(Option(OptWifiNetworkKey)->AsString);
    // The page is read-only, so its edit value is not read back; the key shown is the stored
    // option.
    const int answer = page.Show();
    // The key goes to the clipboard as shown, so that it can be passed to the clients.
    if (platform::IsInstalled() && platform::Sys().system)
        platform::Sys().system->SetClipboardText(platform::Widen(Option(OptWifiNetworkKey)->AsString));
    return TWizardPage::IsLeft(answer) ? Step::Phrase : Step::KeyIndex;
}

TWifiWizard::Step TWifiWizard::KeyIndex() {
    TZLVNOption* index = Option(OptWifiNetworkIndex);
    // Stored indexes 1 to 4 map to list positions 0 to 3; a stored 0 or a value above 4 preselects
    // 1.
    TWizardPage page = ListPage("setup.wifi_encrypt_index", false, Numbers(4),
                                static_cast<int>(index->AsDWord) - 1);
    const int answer = page.Show();
    if (InList(page)) index->SetDWord(static_cast<uint32_t>(page.ItemIndex + 1));
    return TWizardPage::IsLeft(answer) ? Step::Key : AfterEncryptionSettings();
}

TWifiWizard::Step TWifiWizard::Channel() {
    TZLVNOption* channel = Option(OptWifiNetworkChannel);
    // Channels 1 to 13 map to list positions 0 to 12, in the same way as the key index.
    TWizardPage page = ListPage("setup.wifi_channel", false, Numbers(13),
                                static_cast<int>(channel->AsDWord) - 1);
    const int answer = page.Show();
    if (InList(page)) channel->SetDWord(static_cast<uint32_t>(page.ItemIndex + 1));
    if (!TWizardPage::IsLeft(answer)) return Step::Done;
    // Previous goes back to KeyIndex with WEP and to Encryption without it.
    return Option(OptWifiNetworkEncryption)->AsBool ? Step::KeyIndex : Step::Encryption;
}
