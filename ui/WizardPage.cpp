/*
 * Builds the two page presets and turns a page into a TZLVNQuestion. Language keys are translated
 * only when the page is shown, and empty keys give empty texts. The list and edit fields are
 * passed by pointer, so the dialog writes the selection and the edited text straight back into the
 * page.
 */
#include "ui/WizardPage.h"

#include "core/Questions.h"
#include "core/ThreadHandles.h"
#include "core/Translator.h"

namespace {
std::u16string TranslatedOrNone(const std::string& key) {
    // Translate is not called for an empty key, so that key gives no caption or no soft key.
    return key.empty() ? std::u16string() : Translate(key);
}
}  // namespace

TWizardPage TWizardPage::Step(const char* caption, const char* text, bool first) {
    TWizardPage page;
    page.Caption = caption;
    page.Text = text;
    if (!first) page.LeftKey = "common.previous";
    page.RightKey = "common.next";
    page.DefaultLeft = false;
    page.RightGoesForward = true;
    return page;
}

TWizardPage TWizardPage::Notice(const char* caption, const char* text) {
    TWizardPage page;
    page.Caption = caption;
    page.Text = text;
    page.RightKey = "common.ok";
    page.DefaultLeft = false;
    return page;
}

int TWizardPage::Show() {
    TZLVNQuestion question;
    // An Owner of 0 falls back to the main window on each Show.
    question.OwnerWindow = Owner ? Owner : MainWindowHandle();
    question.Text = Translate(Text);
    question.LeftKey = TranslatedOrNone(LeftKey);
    question.RightKey = TranslatedOrNone(RightKey);
    question.DefaultLeft = DefaultLeft;
    question.RightGoesForward = RightGoesForward;
    question.Caption = TranslatedOrNone(Caption);
    if (HasList) {
        // The pointers point into this page, and they are used only during the ShowQuestion call
        // below.
        question.Items = &Items;
        question.ItemIndex = &ItemIndex;
    }
    if (HasEdit) {
        question.EditVisible = true;
        question.EditValue = &EditValue;
        question.EditReadOnly = EditReadOnly;
    }
    return ShowQuestion(question);
}

// Any result without the kQuestionRight bit counts as left.
bool TWizardPage::IsLeft(int result) { return (result & kQuestionRight) == 0; }

std::vector<std::u16string> TranslatedItems(std::initializer_list<const char*> keys) {
    std::vector<std::u16string> items;
    for (const char* key : keys) items.push_back(Translate(key));
    return items;
}
