/*
 * Builds the question form from a TZLVNQuestion, runs it modally and reads the answer back, and
 * serves as the program's question service on top of it. Build lays out the panels and wires the
 * soft keys, Return, Escape and window close to PressKey or CloseWithoutKey. Both of those set
 * closeRequested_ before posting a close, so only the first request counts. ShowModal lets a
 * queued test answer, an unattended run or CloseAtOnce close the form by itself once it is shown.
 * Ask counts open questions, keeps a stack of open forms for AnswerAllByDefault, and brings the
 * owner window back afterwards.
 */
#include "ui/QuestionForm.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <deque>

#include "kit/CheckBox.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "monitor/Feedback.h"
#include "ui/DisplayScaling.h"
#include "ui/Skin.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;
constexpr kit::Color kStripGreen = 0x008000;

// A function-local static, so the queue exists before any question is asked. ShowModal takes
// entries front first, at most one per question.
std::deque<std::function<void(TQuestionForm&)>>& PendingAnswers() {
    static std::deque<std::function<void(TQuestionForm&)>> answers;
    return answers;
}

// Unattended runs (start-up pictures, benchmarks) must never wait for a hand on the keys.
bool Unattended() { return qEnvironmentVariable("ZELVANET_QUIT_AFTER_STARTUP") == QLatin1String("1"); }

// Panels start at the design width of 240. Their alignment later decides where they end up.
kit::Panel* NewPanel(kit::Control* parent, const char* name, kit::Align align, int height,
                     kit::Color color) {
    auto* panel = new kit::Panel(parent, name);
    panel->SetBounds(0, 0, 240, height);
    panel->SetAlign(align);
    panel->SetColor(color);
    return panel;
}

// The panel's only child keeps a margin equal to its left offset on both sides.
void StretchChild(kit::Panel* panel, kit::Control* child, bool height) {
    // Example: a child at Left 4 in a panel 480 wide gets 480 - 8 = 472. std::max keeps a panel
    // narrower than twice the offset from giving a negative width.
    panel->onResize = [child, height](kit::Control& p) {
        child->SetWidth(std::max(0, p.ClientWidth() - 2 * child->Left()));
        if (height) child->SetHeight(std::max(0, p.ClientHeight() - 2 * child->Top()));
    };
}

}  // namespace

TQuestionForm::TQuestionForm(const TZLVNQuestion& question) : question_(question) { Build(); }

TQuestionForm::~TQuestionForm() = default;

void TQuestionForm::Build() {
    // The two blank menu items are the two soft keys. LeftKey and RightKey read them by index 0
    // and 1, so their order must stay.
    form_ = std::make_unique<kit::Form>("QuestionForm", u"Zelvanet");
    form_->SetMenu(kit::Menu::FromTemplate({u" ", u" "}));
    form_->GetMenu()->Name = "MainMenu1";

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetBounds(0, 0, 240, 320);
    pnlContainer->SetColor(kWhite);
    // Alignment follows creation order: the top group stacks down, the bottom group up.
    ImgTop = NewPanel(pnlContainer, "ImgTop", kit::Align::Top, 20, kStripGreen);
    ImgBottom = NewPanel(pnlContainer, "ImgBottom", kit::Align::Bottom, 20, kStripGreen);
    pnlCaption = NewPanel(pnlContainer, "pnlCaption", kit::Align::Top, 29, kWhite);
    pnlCaption->SetVisible(false);
    pnlCheck = NewPanel(pnlContainer, "pnlCheck", kit::Align::Top, 30, kit::clNone);
    pnlCheck->SetVisible(false);
    // Created before pnlCombo, so stacking up from ImgBottom, the edit line sits lowest with the
    // list above it.
    pnlEdit = NewPanel(pnlContainer, "pnlEdit", kit::Align::Bottom, 30, kit::clNone);
    pnlEdit->SetVisible(false);
    pnlCombo = NewPanel(pnlContainer, "pnlCombo", kit::Align::Bottom, 30, kit::clNone);
    pnlCombo->SetVisible(false);
    // The client-aligned text panel takes whatever height the edge panels leave; 200 is only a
    // starting value.
    pnlText = NewPanel(pnlContainer, "pnlText", kit::Align::Client, 200, kit::clNone);

    lblCaption = new kit::Label(pnlCaption, "lblCaption");
    lblCaption->SetBounds(4, 4, 232, 21);
    lblCaption->SetFontBold(true);
    lblCaption->SetFontHeight(18);
    lblCaption->SetTextColor(0x0000FF);
    lblCaption->SetTextAlign(kit::TextAlign::Center);
    lblCaption->SetColor(kWhite);
    StretchChild(pnlCaption, lblCaption, false);

    cbCheck = new kit::CheckBox(pnlCheck, "cbCheck");
    cbCheck->SetBounds(4, 4, 232, 20);
    StretchChild(pnlCheck, cbCheck, false);

    lblText = new kit::Label(pnlText, "lblText");
    lblText->SetBounds(4, 4, 232, 153);
    lblText->SetFontHeight(14);
    lblText->SetColor(kWhite);
    lblText->SetWordWrap(true);
    // Only the text label stretches in height as well, filling its panel less the margins.
    StretchChild(pnlText, lblText, true);

    ebEdit = new kit::Edit(pnlEdit, "ebEdit");
    ebEdit->SetBounds(4, 4, 232, 22);
    ebEdit->SetColor(kit::clWindow);
    StretchChild(pnlEdit, ebEdit, false);

    cbCombo = new kit::ComboBox(pnlCombo, "cbCombo");
    cbCombo->SetBounds(4, 4, 232, 22);
    cbCombo->SetColor(kit::clWindow);
    StretchChild(pnlCombo, cbCombo, false);

    pnlContainer->SetAlign(kit::Align::Client);
    ScaleControlTree(pnlContainer);
    // A panel whose width the scaling left unchanged got no resize: stretch once now.
    for (kit::Panel* panel : {pnlCaption, pnlCheck, pnlText, pnlEdit, pnlCombo})
        if (panel->onResize) panel->onResize(*panel);
    // The skin is optional. Without one, the two strips keep their plain green.
    if (TZLVNSkin* skin = Skin()) {
        skin->SetSection("dialog");
        skin->NewBackgroundPaint(ImgTop, "top");
        skin->NewBackgroundPaint(ImgBottom, "bottom");
    }

    const TZLVNQuestion& q = question_;
    lblCaption->SetCaption(q.Caption);
    pnlCaption->SetVisible(!q.Caption.empty());
    lblText->SetCaption(q.Text);
    cbCheck->SetCaption(q.CheckText);
    cbCheck->SetChecked(q.Checked);
    pnlCheck->SetVisible(!q.CheckText.empty());
    // Without EditValue there is nothing to write back, so the edit line stays hidden. EditVisible
    // can also hide it while a value exists, and Result then writes nothing back.
    if (q.EditValue) {
        ebEdit->SetText(*q.EditValue);
        pnlEdit->SetVisible(q.EditVisible);
        ebEdit->SetEnabled(!q.EditReadOnly);
        ebEdit->SetFocus();
    } else {
        pnlEdit->SetVisible(false);
    }
    if (q.Items) {
        cbCombo->Clear();
        for (const std::u16string& item : *q.Items) cbCombo->Add(item);
        // ItemIndex chooses the start entry. Without it, the first entry is chosen when the list
        // has any.
        if (q.ItemIndex) cbCombo->SetCurrentIndex(*q.ItemIndex);
        else if (!q.Items->empty()) cbCombo->SetCurrentIndex(0);
        cbCombo->SetFocus();
    }
    // The list panel shows whenever Items is given, even an empty list.
    pnlCombo->SetVisible(q.Items != nullptr);

    kit::MenuItem* left = LeftKey();
    kit::MenuItem* right = RightKey();
    left->SetCaption(q.LeftKey);
    // A lone right key must stay on the right, so the left one is kept, empty and off.
    left->SetVisible(!q.LeftKey.empty() || !q.RightKey.empty());
    left->SetEnabled(!q.LeftKey.empty());
    right->SetCaption(q.RightKey);
    right->SetVisible(!q.RightKey.empty());
    right->SetEnabled(!q.RightKey.empty());
    // Index 0 is the left key. PressKey refuses a hidden or disabled key, so taps on an empty key
    // do nothing.
    left->onClick = [this](kit::MenuItem&) { PressKey(0); };
    right->onClick = [this](kit::MenuItem&) { PressKey(1); };

    // The answer until a key is pressed. Closing without a key keeps it.
    AnswerLeft = q.DefaultLeft;

    // Return goes forward and Escape back or cancels, whichever side those keys are on;
    // edit boxes and open lists see the keys first.
    form_->onKeyPress = [this](int key) {
        // Returning true consumes the key; false leaves it to other handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) PressForwardKey();
        else if (key == Qt::Key_Escape) PressBackKey();
        else return false;
        return true;
    };

    form_->onClose = [this](kit::Form&, bool& accept) {
        // Closing the window is always accepted, but both keys go off so nothing can press them
        // after the close started.
        accept = true;
        DisableKeys();
    };
    form_->onShow = [this](kit::Control&) { form_->BringToFront(); };
}

// Index 0 and 1 of the two-item menu made in Build.
kit::MenuItem* TQuestionForm::LeftKey() const { return form_->GetMenu()->Item(0); }
kit::MenuItem* TQuestionForm::RightKey() const { return form_->GetMenu()->Item(1); }

void TQuestionForm::DisableKeys() {
    LeftKey()->SetEnabled(false);
    RightKey()->SetEnabled(false);
}

namespace {
bool Usable(const kit::MenuItem* item) { return item->Enabled() && item->Visible(); }
}  // namespace

void TQuestionForm::PressForwardKey() {
    // Example: with RightGoesForward, Return presses the right key if it is usable, otherwise the
    // left one.
    const int forward = question_.RightGoesForward ? 1 : 0;
    // A lone key (a notice's OK) is the way on, whichever side it is on.
    if (Usable(forward == 0 ? LeftKey() : RightKey())) PressKey(forward);
    else PressKey(1 - forward);
}

void TQuestionForm::PressBackKey() {
    const int back = question_.RightGoesForward ? 0 : 1;
    if (Usable(back == 0 ? LeftKey() : RightKey())) {
        PressKey(back);
        return;
    }
    // No way back: a notice's lone key only acknowledges, but a wizard's lone Next must
    // not be taken by the key that means back.
    if (!question_.RightGoesForward) PressKey(1 - back);
}

void TQuestionForm::PressKey(int key) {
    kit::MenuItem* item = key == 0 ? LeftKey() : RightKey();
    // closeRequested_ lets only the first press count, even before the posted close arrives.
    if (!Usable(item) || closeRequested_) return;
    if (TZLVNFeedback* feedback = Feedback()) feedback->MenuFeedback();
    DisableKeys();
    // Set before the close is posted, so Result reads the key that was pressed.
    AnswerLeft = key == 0;
    closeRequested_ = true;
    form_->PostClose();
}

void TQuestionForm::CloseWithoutKey() {
    // Same guard as PressKey, but the keys and AnswerLeft are left untouched, so Result gives
    // DefaultLeft unless a key was pressed before.
    if (closeRequested_) return;
    closeRequested_ = true;
    form_->PostClose();
}

void TQuestionForm::ShowModal() {
    std::function<void(TQuestionForm&)> answer;
    if (!PendingAnswers().empty()) {
        answer = std::move(PendingAnswers().front());
        PendingAnswers().pop_front();
    }
    // Any of the three makes the form close by itself. Otherwise it waits for the user.
    if (answer || Unattended() || CloseAtOnce) {
        // Twice deferred: after the show, its layout and the form's own snapshot.
        QPointer<kit::Form> guard(form_.get());
        // Replaces the onShow set in Build but still brings the form to the front.
        form_->onShow = [this, guard, answer](kit::Control&) {
            form_->BringToFront();
            QTimer::singleShot(0, form_.get(), [this, guard, answer] {
                QTimer::singleShot(0, form_.get(), [this, guard, answer] {
                    if (!guard) return;
                    if (answer) answer(*this);
                    // Does nothing when the answer already pressed a key, since closeRequested_ is
                    // then set.
                    CloseWithoutKey();
                });
            });
        };
    }
    form_->ShowModal();
}

int TQuestionForm::Result() {
    // Example: the right key with the box ticked gives kQuestionRight | kQuestionChecked; the left
    // key with no check text gives 0.
    int result = AnswerLeft ? 0 : kQuestionRight;
    if (!question_.CheckText.empty() && cbCheck->Checked()) result |= kQuestionChecked;
    // The chosen index and text are stored through ItemIndex and EditValue. The text is stored
    // only while the edit line is shown.
    if (question_.ItemIndex) *question_.ItemIndex = cbCombo->CurrentIndex();
    if (question_.EditValue && pnlEdit->Visible()) *question_.EditValue = ebEdit->Text();
    return result;
}

int TZLVNQuestionDialog::Ask(const TZLVNQuestion& question) {
    // Without an explicit owner, the window in front now is the one brought back afterwards.
    const platform::HWND owner = question.OwnerWindow ? question.OwnerWindow : kit::GetForegroundWindow();
    // OpenMark counts this question for the whole of Ask. The last one to leave runs onAllClosed,
    // an exception included.
    struct OpenMark {
        TZLVNQuestionDialog& dialog;
        explicit OpenMark(TZLVNQuestionDialog& d) : dialog(d) { ++dialog.open_; }
        ~OpenMark() {
            if (--dialog.open_ == 0 && dialog.onAllClosed) dialog.onAllClosed();
        }
    } mark(*this);
    // The form goes with `dialog` on every path, an exception included.
    auto dialog = std::make_unique<TQuestionForm>(question);
    // After AnswerAllByDefault, each new question closes as soon as it is shown.
    dialog->CloseAtOnce = answerByDefault_;
    // Listed removes the innermost form from forms_ when Ask leaves, matching the nesting of Ask
    // calls.
    struct Listed {
        std::vector<TQuestionForm*>& forms;
        ~Listed() { forms.pop_back(); }
    } listed{forms_};
    forms_.push_back(dialog.get());
    dialog->ShowModal();
    // Hidden before the owner is brought forward. The controls stay alive for Result until dialog
    // is destroyed.
    dialog->Form().Hide();
    // Only a window that is up comes back to the front: bringing a form forward would
    // also show one that start-up has not shown yet.
    if (kit::Form* form = kit::Form::FromHandle(owner); form && form->isVisible())
        kit::SetForegroundWindow(owner);
    return dialog->Result();
}

void TZLVNQuestionDialog::AnswerAllByDefault() {
    // The flag covers questions asked later; the loop closes the ones open now, each inside its
    // own modal loop.
    answerByDefault_ = true;
    for (TQuestionForm* form : forms_) form->CloseWithoutKey();
}

void TZLVNQuestionDialog::AnswerNextQuestionForTesting(std::function<void(TQuestionForm&)> answer) {
    // Static, so every dialog object shares the one queue.
    PendingAnswers().push_back(std::move(answer));
}

void TZLVNQuestionDialog::ClearAnswersForTesting() { PendingAnswers().clear(); }

namespace {
std::unique_ptr<TZLVNQuestionDialog> gQuestionDialog;
}

TZLVNQuestionDialog* QuestionDialog() { return gQuestionDialog.get(); }

void CreateQuestionDialog() {
    // A second call keeps the existing object and installs it again.
    if (!gQuestionDialog) gQuestionDialog = std::make_unique<TZLVNQuestionDialog>();
    SetQuestionService(gQuestionDialog.get());
}

void DestroyQuestionDialog() {
    // Uninstalls only when this object is the installed service, so the freed object is never left
    // installed.
    if (QuestionService() == gQuestionDialog.get()) SetQuestionService(nullptr);
    gQuestionDialog.reset();
}
