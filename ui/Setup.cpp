/*
 * Holds the program-wide setup object, which start-up creates through SetupInfo and which runs the
 * first-run wizard from Init until the SetupWizard option is set. Each wizard method builds its
 * wizard class around this object and runs it. The warnings ask only while the TCP/IP sharing
 * object reports an active session. CreateBasicProfile turns a source and target interface pair
 * into a new current profile and records it in one of five quick-start slots. NumberFilter and
 * FilteredNumber turn typed text into checked whole numbers, and SaveOptions writes the options
 * under the wait cursor.
 */
#include "ui/Setup.h"

#include <algorithm>
#include <memory>

#include "core/Questions.h"
#include "core/ThreadHandles.h"
#include "core/Translator.h"
#include "drivers/ProvisioningXml.h"
#include "interfaces/Interfaces.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"
#include "ui/BatteryWizard.h"
#include "ui/CellularWizard.h"
#include "ui/ConfigForm.h"
#include "ui/IPRangeWizard.h"
#include "ui/KeepAliveWizard.h"
#include "ui/MainWizard.h"
#include "ui/OptionValidation.h"
#include "ui/QuestionForm.h"
#include "ui/WifiWizard.h"

namespace {

std::unique_ptr<TZLVNSetup> gSetup;

// A session counts as running only when the sharing object exists and is Active; without that
// object every warning below is skipped.
bool SessionRuns() {
    const TZLVNTCPIP* tcpip = TCPIP();
    return tcpip && tcpip->Active;
}

// Quick-start slot n (1..5) is row n-1: the first option stores the profile name, the second its
// button picture set from ProfileKindName.
const TZLVNOptionDef* const kProfileSlots[5][2] = {
    {&OptBasicProfile1, &OptBasicProfile1Button}, {&OptBasicProfile2, &OptBasicProfile2Button},
    {&OptBasicProfile3, &OptBasicProfile3Button}, {&OptBasicProfile4, &OptBasicProfile4Button},
    {&OptBasicProfile5, &OptBasicProfile5Button},
};

// The basic face declares the quick-start slots; without it they are declared here, so
// that they are saved as the texts they are.
TZLVNOption* SlotOption(TZLVNOptions& options, const TZLVNOptionDef& row) {
    // The row is declared only when it is missing from the catalog, so repeated calls add no
    // duplicates.
    if (std::find(options.Catalog.begin(), options.Catalog.end(), &row) == options.Catalog.end())
        options.AddOption(row);
    return options.GetOption(row);
}

}  // namespace

TZLVNSetup::TZLVNSetup() {
    Name = "Setup";
    DisplayName = "Setup";
    // Declares every option row registered under the name Setup; with no options object the
    // constructor only names itself.
    if (TZLVNOptions* options = Options())
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(Name)) options->AddOption(*row);
}

TZLVNSetup::~TZLVNSetup() = default;

// The program is closing: every page takes its default answer at once, so no page the
// wizard walks through now was answered by the user.
static bool AnsweredByDefault() {
    const TZLVNQuestionDialog* dialog = QuestionDialog();
    return dialog && dialog->AnsweringByDefault();
}

void TZLVNSetup::Init() {
    TZLVNObject::Init();
    TZLVNOptions* options = Options();
    // There is nothing to do without options, or once SetupWizard is true, which marks the wizard
    // as done.
    if (!options || options->GetOption(OptSetupWizard)->AsBool) return;
    // Closing before the wizard starts skips it and leaves SetupWizard untouched.
    if (AnsweredByDefault()) return;
    MainWizard();
    // Only a setup the user went through counts as done; a close on the way (which
    // answered the remaining pages by default) brings the wizard back next time.
    if (AnsweredByDefault() && options->GetOption(OptSetupWizard)->AsBool) {
        options->GetOption(OptSetupWizard)->SetBool(false);
        SaveOptions();
    }
}

// Each wizard is a temporary bound to this setup; Run returns when the wizard closes, and InWizard
// is passed through unchanged.
void TZLVNSetup::MainWizard() { TMainWizard(*this).Run(); }
void TZLVNSetup::CellularWizard(bool InWizard) { TCellularWizard(*this, InWizard).Run(); }
void TZLVNSetup::WifiWizard(bool InWizard) { TWifiWizard(*this, InWizard).Run(); }
void TZLVNSetup::BatteryWizard() { TBatteryWizard(*this).Run(); }
void TZLVNSetup::KeepAliveWizard() { TKeepAliveWizard(*this).Run(); }
void TZLVNSetup::IPRangeWizard() { TIPRangeWizard(*this).Run(); }

bool TZLVNSetup::WarnSharing() { return AskSharingWarning(); }

// Shows a single OK notice while a session runs; the answer is ignored, so callers always go on.
bool TZLVNSetup::WarnDelay() {
    if (SessionRuns())
        ShowQuestion(0, Translate("config.warning_delay"), Translate("common.ok"), {}, true,
                     Translate("common.warning"));
    return true;
}

bool TZLVNSetup::WarnReconnect() { return ShowReconnectNotice(); }

bool TZLVNSetup::AskSharingWarning() {
    // Without a running session the caller goes on without a question.
    if (!SessionRuns()) return true;
    const int answer = ShowQuestion(0, Translate("config.warning_sharing"), Translate("common.continue"),
                                    Translate("common.cancel"), true, Translate("common.warning"));
    // The right-hand button is Cancel, so an answer carrying kQuestionRight stops the caller;
    // every other answer, Continue included, lets it go on.
    return (answer & kQuestionRight) == 0;
}

bool TZLVNSetup::ShowReconnectNotice() {
    if (SessionRuns())
        ShowQuestion(0, Translate("config.warning_reconnect"), Translate("common.ok"), {}, true,
                     Translate("common.warning"));
    return true;
}

void TZLVNSetup::ShowConfiguration() {
    // Declining the sharing warning leaves the editor closed.
    if (!WarnSharing()) return;
    // Builds, shows, brings the main window back to the front and frees the form, also
    // when showing it raised.
    ShowConfigEditor(MainWindowHandle());
}

TZLVNProfile* TZLVNSetup::CreateBasicProfile(int slot, InterfaceType source, InterfaceType target) {
    TZLVNInterfaces* interfaces = Interfaces();
    TZLVNOptions* options = Options();
    // A slot outside 1..5, or a missing interfaces or options object, returns nullptr before
    // anything is created or logged.
    if (!interfaces || !options || slot < 1 || slot > 5) return nullptr;
    // Both kinds need an enabled interface, so a missing one creates no profile and leaves the
    // slot's texts as they were.
    if (interfaces->CountEnabled(source) == 0 || interfaces->CountEnabled(target) == 0) return nullptr;
    std::string name = "%source to %target";
    // Both placeholders are seven characters long; if TypeName gave X for the source and Y for the
    // target, the name would be "X to Y".
    name.replace(name.find("%source"), 7, TypeName(source));
    name.replace(name.find("%target"), 7, TypeName(target));
    LogInfo(u"New profile: " + platform::Widen(name), 0);

    // The new profile becomes the current one and is named before its rows are filled in.
    TZLVNProfile* profile = options->NewProfile();
    options->SetCurrentProfile(profile);
    profile->SetProfileName(name);
    // The sharing object declares the per-profile rows; without it there are none to set.
    auto set = [profile](const TZLVNOptionDef& row, auto&& assign) {
        if (TZLVNOption* option = profile->GetOption(row)) assign(*option);
    };
    set(OptIntfPublic, [&](TZLVNOption& o) { o.SetString(interfaces->FindFirstEnabled(source)->ShortName); });
    set(OptIntfPrivate, [&](TZLVNOption& o) { o.SetString(interfaces->FindFirstEnabled(target)->ShortName); });
    set(OptIntfPublicPriority, [&](TZLVNOption& o) { o.SetInteger(static_cast<int32_t>(source) + 1); });
    set(OptIntfPrivatePriority, [&](TZLVNOption& o) { o.SetInteger(static_cast<int32_t>(target) + 1); });
    // The slot texts live in the global options, not in the profile: slot 3 writes the name and
    // ProfileKindName(source, target) into the rows of kProfileSlots[2].
    SlotOption(*options, *kProfileSlots[slot - 1][0])->SetString(name);
    SlotOption(*options, *kProfileSlots[slot - 1][1])->SetString(ProfileKindName(source, target));
    return profile;
}

std::u16string TZLVNSetup::NumberFilter(const std::u16string& text) {
    // Characters at or below 32 (space and control characters) are trimmed from both ends first.
    size_t first = 0;
    size_t last = text.size();
    while (first < last && text[first] <= 32) ++first;
    while (last > first && text[last - 1] <= 32) --last;
    std::u16string part = text.substr(first, last - first);
    // Cutting at the first dot and then at the first comma keeps only the whole part: "1.234,5"
    // stops at the dot and gives "1".
    if (size_t dot = part.find(u'.'); dot != std::u16string::npos) part.resize(dot);
    if (size_t comma = part.find(u','); comma != std::u16string::npos) part.resize(comma);
    std::u16string digits;
    // Any other character, a minus sign included, is dropped, so "-3" gives "3".
    for (char16_t c : part)
        if (c >= u'0' && c <= u'9') digits += c;
    return digits;
}

bool TZLVNSetup::FilteredNumber(const std::u16string& text, uint32_t low, uint32_t high,
                                uint32_t* value) {
    int64_t number = 0;
    // Text with no digits leaves nothing to parse and returns false.
    if (!ParseWholeNumber(platform::Narrow(NumberFilter(text)), &number)) return false;
    // The comparison is done in 64 bits: with low 1 and high 65535, "70000" fails here. *value is
    // written only when both checks pass.
    if (number < low || number > high) return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

void TZLVNSetup::SaveOptions() {
    TZLVNOptions* options = Options();
    if (!options) return;
    // The wait cursor is hidden on both paths; when Save throws, it is hidden before the exception
    // goes on to the caller.
    ShowWaitCursor();
    try {
        options->Save();
    } catch (...) {
        HideWaitCursor();
        throw;
    }
    HideWaitCursor();
}

std::string ProfileKindName(InterfaceType source, InterfaceType target) {
    using T = InterfaceType;
    const struct {
        T Source;
        T Target;
        const char* Name;
    } kinds[] = {
        {T::Cellular, T::Wifi, "3g-wifi"},      {T::Cellular, T::USB, "3g-usb"},
        {T::Cellular, T::Bluetooth, "3g-bluetooth"}, {T::WiMAX, T::USB, "4g-usb"},
        {T::WiMAX, T::Bluetooth, "4g-bluetooth"}, {T::Wifi, T::USB, "wifi-usb"},
        {T::USB, T::Wifi, "usb-wifi"},
    };
    // The lookup is directional: Cellular to Wifi gives "3g-wifi", but Wifi to Cellular matches no
    // row and gives "unknown".
    for (const auto& kind : kinds)
        if (kind.Source == source && kind.Target == target) return kind.Name;
    return "unknown";
}

TZLVNSetup* Setup() { return gSetup.get(); }

void CreateSetup() {
    // A second call keeps the existing object.
    if (!gSetup) gSetup = std::make_unique<TZLVNSetup>();
}

void DestroySetup() { gSetup.reset(); }

// The start-up table row: name, display name, then the create and destroy functions.
const TZLVNObjectInfo SetupInfo{"Setup", "Setup", CreateSetup, DestroySetup};
