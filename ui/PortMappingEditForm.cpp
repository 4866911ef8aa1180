/*
 * Builds and runs the modal window for one port mapping and keeps its Save item in step with the
 * fields. StartNew or StartEdit fills the fields, and SetStoredMappings supplies the mappings to
 * check against. Each field change runs FilterEdit to strip characters the field does not allow,
 * then ValidateMapping, which picks the first problem, enables or disables Save and sets the error
 * line. PressSave checks once more and sets SaveAnswer before closing, and that flag is how the
 * caller learns to store Mapping(). Tests can queue answers in a static list, which ShowModal
 * takes one at a time, oldest first.
 */
#include "ui/PortMappingEditForm.h"

#include <QPointer>
#include <QTimer>
#include <deque>

#include "core/Questions.h"
#include "core/Translator.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "platform/Text.h"
#include "ui/ViewParts.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;
constexpr kit::Color kErrorRed = 0x0000FF;
// Only letters, digits, underscore and space can be typed into a new name, a narrower set than
// IsValidMappingName allows for stored names.
constexpr char16_t kNameCharacters[] =
    u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_ ";
constexpr char16_t kDigits[] = u"0123456789";
constexpr char16_t kAddressCharacters[] = u"0123456789.";
constexpr size_t kNameLongest = 32;
constexpr size_t kAddressLongest = 15;
// Passed as longest, it keeps the resize in FilterEdit from ever cutting.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

std::deque<std::function<void(TPortMappingEditForm&)>>& PendingAnswers() {
    // A function-local static: created on first use and shared by every edit window.
    static std::deque<std::function<void(TPortMappingEditForm&)>> answers;
    return answers;
}

std::u16string Trimmed(std::u16string text) {
    while (!text.empty() && text.front() == u' ') text.erase(text.begin());
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
}

kit::Label* NewLabel(kit::Control* parent, const char* name, int top, const char16_t* caption) {
    auto* label = new kit::Label(parent, name, caption);
    label->SetBounds(12, top, 100, 12);
    label->SetFontHeight(12);
    return label;
}

kit::Edit* NewEdit(kit::Control* parent, const char* name, int top, int width) {
    auto* edit = new kit::Edit(parent, name);
    edit->SetBounds(113, top, width, 22);
    edit->SetColor(kit::clWindow);
    return edit;
}

}  // namespace

TPortMappingEditForm::TPortMappingEditForm() {
    form_ = std::make_unique<kit::Form>("PortMappingEditForm", u"Port Mapping");
    form_->SetMenu(NewDialogMenu({u"Save", u"Cancel"}, {{"miSave", 0}, {"miCancel", 1}},
                                 "portmappingedit_menu_MainMenu"));
    miSave = form_->GetMenu()->Item(0);
    miCancel = form_->GetMenu()->Item(1);
    miSave->onClick = [this](kit::MenuItem&) { PressSave(); };
    miCancel->onClick = [this](kit::MenuItem&) { PressCancel(); };
    form_->onKeyPress = [this](int key) {
        if (key != Qt::Key_Escape) return false;
        // Escape clicks Cancel, so it takes the same path, MenuFeedback included.
        miCancel->Click();
        return true;
    };

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetBounds(64, 64, 240, 180);
    pnlContainer->SetColor(kWhite);
    ImgBottom = NewDialogStrip(pnlContainer, "ImgBottom", false);
    ImgTop = NewDialogStrip(pnlContainer, "ImgTop", true);
    lblName = NewLabel(pnlContainer, "lblName", 26, u"Name");
    lblLocalPort = NewLabel(pnlContainer, "lblLocalPort", 53, u"Local Port");
    lblProtocol = NewLabel(pnlContainer, "lblProtocol", 78, u"Protocol");
    lblDestIP = NewLabel(pnlContainer, "lblDestIP", 105, u"Destination IP");
    lblDestPort = NewLabel(pnlContainer, "lblDestPort", 132, u"Destination Port");
    edName = NewEdit(pnlContainer, "edName", 20, 119);
    edLocalPort = NewEdit(pnlContainer, "edLocalPort", 47, 63);
    cbProtocol = new kit::ComboBox(pnlContainer, "cbProtocol");
    cbProtocol->SetBounds(113, 74, 119, 22);
    cbProtocol->SetColor(kit::clWindow);
    cbProtocol->Add(u"TCP");
    cbProtocol->Add(u"UDP");
    cbProtocol->SetCurrentIndex(0);
    edRemoteIP = NewEdit(pnlContainer, "edRemoteIP", 100, 119);
    edRemotePort = NewEdit(pnlContainer, "edRemotePort", 127, 63);
    // Says why Save is off; fills the room between the last field and the bottom strip.
    lblError = new kit::Label(pnlContainer, "lblError");
    lblError->SetBounds(12, 150, 220, 10);
    lblError->SetAnchors(true, true, true, true);
    lblError->SetFontHeight(11);
    lblError->SetTextColor(kErrorRed);
    lblError->SetWordWrap(true);

    FinishDialogContainer(*form_, pnlContainer, "portmappingedit", ImgTop, ImgBottom);

    edName->onChange = [this](kit::Control&) {
        // An edited mapping's name is shown as stored and never filtered, so only a new name
        // passes through FilterEdit.
        if (!editing_) FilterEdit(edName, kNameCharacters, kNameLongest);
        ValidateMapping();
    };
    edLocalPort->onChange = [this](kit::Control&) {
        FilterEdit(edLocalPort, kDigits, kNoLimit);
        ValidateMapping();
    };
    edRemoteIP->onChange = [this](kit::Control&) {
        FilterEdit(edRemoteIP, kAddressCharacters, kAddressLongest);
        ValidateMapping();
    };
    edRemotePort->onChange = [this](kit::Control&) {
        FilterEdit(edRemotePort, kDigits, kNoLimit);
        ValidateMapping();
    };
    cbProtocol->onChange = [this](kit::Control&) { ValidateMapping(); };
    form_->onShow = [this](kit::Control&) { form_->BringToFront(); };

    // The name is empty at this point, so the check reports NameEmpty and leaves Save disabled.
    ValidateMapping();
    SaveAnswer = false;
}

TPortMappingEditForm::~TPortMappingEditForm() = default;

void TPortMappingEditForm::FilterEdit(kit::Edit* edit, const char16_t* allowed, size_t longest) {
    // The flag makes a call that arrives while SetText below is running return at once, so the
    // filter never runs on its own output.
    if (filtering_) return;
    const std::u16string text = edit->Text();
    const std::u16string_view keep(allowed);
    std::u16string filtered;
    bool dropped = false;
    for (char16_t c : text) {
        if (keep.find(c) == std::u16string_view::npos) dropped = true;
        else filtered.push_back(c);
    }
    // Truncation comes after filtering: typing 40 allowed characters into the name keeps the first
    // 32.
    if (filtered.size() > longest) filtered.resize(longest);
    // Set on every name change, so typing "a-b", which becomes "ab", shows NameCharacters until a
    // later change drops nothing; the nested call during SetText returns before reaching this
    // line, so the flag survives.
    if (edit == edName) nameRefused_ = dropped;
    if (filtered == text) return;
    filtering_ = true;
    edit->SetText(filtered);  // leaves the caret at the end
    filtering_ = false;
}

void TPortMappingEditForm::StartNew() {
    editing_ = false;
    nameRefused_ = false;
    edName->SetText(u"");
    edName->SetEnabled(true);
    // ParsePort refuses "0", so a new mapping cannot be saved until both ports are typed.
    edLocalPort->SetText(u"0");
    cbProtocol->SetCurrentIndex(0);
    edRemoteIP->SetText(u"");
    edRemotePort->SetText(u"0");
    edName->SetFocus();
    ValidateMapping();
}

void TPortMappingEditForm::StartEdit(const TPortMapping& mapping) {
    // The key is the stored name: the field shows it and never filters it.
    stored_ = mapping;
    editing_ = true;
    nameRefused_ = false;
    edName->SetText(platform::Widen(mapping.Name));
    edName->SetEnabled(false);
    edLocalPort->SetText(platform::Widen(std::to_string(mapping.Port)));
    std::string protocol = mapping.Protocol;
    // Upper-cased in ASCII so that a stored "udp" selects UDP; any protocol other than UDP shows
    // as TCP.
    for (char& c : protocol)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    cbProtocol->SetCurrentIndex(protocol == "UDP" ? 1 : 0);
    edRemoteIP->SetText(platform::Widen(mapping.InternalName));
    edRemotePort->SetText(platform::Widen(std::to_string(mapping.InternalPort)));
    // Focus starts on the local port because the name field is disabled when editing.
    edLocalPort->SetFocus();
    ValidateMapping();
}

void TPortMappingEditForm::SetStoredMappings(TPortMappings stored) {
    others_ = std::move(stored);
    ValidateMapping();
}

TMappingError TPortMappingEditForm::ValidateMapping() {
    TMappingError error = TMappingError::None;
    const std::u16string name = Trimmed(edName->Text());
    // When editing, the stored name is tested instead of the field, so a stored name that
    // IsValidMappingName refuses blocks saving.
    if (editing_) {
        if (!IsValidMappingName(stored_.Name)) error = TMappingError::NameCharacters;
    } else if (nameRefused_) {
        error = TMappingError::NameCharacters;
    } else if (name.empty()) {
        error = TMappingError::NameEmpty;
    }
    // Each check runs only when all earlier ones passed, so only the first problem is reported: an
    // empty name together with port "0" gives NameEmpty.
    if (error == TMappingError::None && !ParsePort(edLocalPort->Text()))
        error = TMappingError::LocalPort;
    if (error == TMappingError::None &&
        !IsDottedIPv4(platform::Narrow(Trimmed(edRemoteIP->Text()))))
        error = TMappingError::RemoteAddress;
    if (error == TMappingError::None && !ParsePort(edRemotePort->Text()))
        error = TMappingError::RemotePort;
    // Cleared on every run so the error text never names a mapping found by an earlier check.
    conflictWith_.clear();
    if (error == TMappingError::None)
        error = FindMappingConflict(others_, Mapping(), editing_ ? &stored_.Name : nullptr,
                                    &conflictWith_);
    miSave->SetEnabled(error == TMappingError::None);
    // ErrorText of None is empty, which blanks the error line once everything passes.
    lblError->SetCaption(ErrorText(error));
    return error;
}

std::u16string TPortMappingEditForm::ErrorText(TMappingError error) const {
    return MappingErrorText(error, conflictWith_);
}

TPortMapping TPortMappingEditForm::Mapping() const {
    TPortMapping m;
    // A new name is the field text as typed; the trimmed form is used only to test for emptiness.
    m.Name = editing_ ? stored_.Name : platform::Narrow(edName->Text());
    // A port that does not parse becomes 0; ValidateMapping reaches Mapping() only after both
    // ports have parsed.
    m.Port = ParsePort(edLocalPort->Text()).value_or(0);
    m.Protocol = cbProtocol->CurrentIndex() == 1 ? "UDP" : "TCP";
    m.InternalName = platform::Narrow(Trimmed(edRemoteIP->Text()));
    m.InternalPort = ParsePort(edRemotePort->Text()).value_or(0);
    // An edited mapping keeps its state; a new one starts enabled.
    m.IsEnabled = editing_ ? stored_.IsEnabled : true;
    return m;
}

void TPortMappingEditForm::PressSave() {
    MenuFeedback();
    // Checked again, so that a call made while the fields do not pass, such as one from a test
    // answer, is still refused with the same text as the error line.
    const TMappingError error = ValidateMapping();
    if (error != TMappingError::None) {
        ShowQuestion(form_->Handle(), ErrorText(error), Translate("common.ok"), {}, true,
                     Translate("common.error"));
        return;
    }
    // Set before the close is posted, so the owner reads it after ShowModal returns.
    SaveAnswer = true;
    form_->PostClose();
}

void TPortMappingEditForm::PressCancel() {
    MenuFeedback();
    form_->PostClose();
}

void TPortMappingEditForm::ShowModal() {
    std::function<void(TPortMappingEditForm&)> answer;
    // At most one queued answer is taken per window, oldest first.
    if (!PendingAnswers().empty()) {
        answer = std::move(PendingAnswers().front());
        PendingAnswers().pop_front();
    }
    if (answer) {
        // The QPointer becomes null once the form object is destroyed, so the delayed call then
        // does nothing.
        QPointer<kit::Form> guard(form_.get());
        // Replaces the onShow set in the constructor but keeps its BringToFront.
        form_->onShow = [this, guard, answer](kit::Control&) {
            form_->BringToFront();
            // The zero-delay timer runs the answer from the event loop once the modal loop is
            // running, not inside the show event.
            QTimer::singleShot(0, form_.get(), [this, guard, answer] {
                if (!guard) return;
                answer(*this);
                // An answer that neither saved nor cancelled leaves the window visible; closing it
                // here leaves SaveAnswer false, which the caller treats as Cancel.
                if (guard && form_->isVisible()) form_->PostClose();
            });
        };
    }
    form_->ShowModal();
}

void TPortMappingEditForm::AnswerNextForTesting(std::function<void(TPortMappingEditForm&)> answer) {
    PendingAnswers().push_back(std::move(answer));
}

void TPortMappingEditForm::ClearAnswersForTesting() { PendingAnswers().clear(); }
