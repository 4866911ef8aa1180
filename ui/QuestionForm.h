#pragma once
// The one modal dialog for every question, warning, error, input prompt and wizard page:
// caption line, check box, word-wrapped text, drop-down list and edit line stacked on a
// full-screen form, answered with the two soft keys. Each question builds the form anew
// and destroys it after reading the answer back. GUI thread only.
#include <functional>
#include <memory>
#include <vector>

#include "core/Questions.h"

namespace kit {
class CheckBox;
class ComboBox;
class Edit;
class Form;
class Label;
class MenuItem;
class Panel;
}  // namespace kit

class TQuestionForm {
public:
    explicit TQuestionForm(const TZLVNQuestion& question);
    ~TQuestionForm();
    TQuestionForm(const TQuestionForm&) = delete;
    TQuestionForm& operator=(const TQuestionForm&) = delete;

    // Shows the form modally; returns once it closed. The answer is then read with Result.
    void ShowModal();
    // Result bits (kQuestionRight, kQuestionChecked) and the write-back of the list choice
    // and the edited text into the caller's references.
    int Result();

    // A soft key as a tap gives it: vibration, both keys off, answer, close request.
    // Does nothing while the key is disabled or hidden.
    void PressLeftKey() { PressKey(0); }
    void PressRightKey() { PressKey(1); }
    // Return and Escape: the key that goes forward, and the one that goes back or cancels.
    void PressForwardKey();
    void PressBackKey();
    // Closing without a soft key: the answer stays DefaultLeft.
    void CloseWithoutKey();

    kit::Form& Form() { return *form_; }
    kit::MenuItem* LeftKey() const;
    kit::MenuItem* RightKey() const;
    kit::Panel* pnlContainer = nullptr;
    kit::Panel* ImgTop = nullptr;
    kit::Panel* ImgBottom = nullptr;
    kit::Panel* pnlCaption = nullptr;
    kit::Label* lblCaption = nullptr;
    kit::Panel* pnlCheck = nullptr;
    kit::CheckBox* cbCheck = nullptr;
    kit::Panel* pnlText = nullptr;
    kit::Label* lblText = nullptr;
    kit::Panel* pnlEdit = nullptr;
    kit::Edit* ebEdit = nullptr;
    kit::Panel* pnlCombo = nullptr;
    kit::ComboBox* cbCombo = nullptr;
    bool AnswerLeft = true;
    // Closes without a key as soon as the form is up (the program is closing).
    bool CloseAtOnce = false;

private:
    void Build();
    void PressKey(int key);
    void DisableKeys();

    TZLVNQuestion question_;
    std::unique_ptr<kit::Form> form_;
    bool closeRequested_ = false;
};

// The question service of the program: installed by start-up, removed by shut-down.
class TZLVNQuestionDialog : public TZLVNQuestionService {
public:
    int Ask(const TZLVNQuestion& question) override;

    // Questions open now, nested ones included.
    int OpenCount() const { return open_; }
    // Runs each time the last open question has closed.
    std::function<void()> onAllClosed;
    // The program is closing: every open question closes without a key, so it takes its
    // default answer, and so does every question asked from now on, at once.
    void AnswerAllByDefault();
    bool AnsweringByDefault() const { return answerByDefault_; }

    // Answers the next question instead of the user: `answer` runs once the form is shown
    // and laid out; it may look at the form, tick, choose, type and press a key. When it
    // leaves the form open, the form is closed without a key. Answers queue up in order.
    static void AnswerNextQuestionForTesting(std::function<void(TQuestionForm&)> answer);
    // Forgets answers not used yet.
    static void ClearAnswersForTesting();

private:
    int open_ = 0;
    std::vector<TQuestionForm*> forms_;  // open now, innermost last
    bool answerByDefault_ = false;
};

// The program-wide dialog service.
TZLVNQuestionDialog* QuestionDialog();
void CreateQuestionDialog();  // also installs it as the question service
void DestroyQuestionDialog();
