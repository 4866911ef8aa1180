#pragma once
// Questions to the user for engine code. The engine never includes ui/: the question
// dialog implements this interface and start-up installs it; engine tests install a fake
// that records the question and answers as the test says. UI thread only.
#include <string>
#include <vector>

#include "platform/Types.h"

// One call of the question dialog, as its caller describes it. Texts arrive translated.
struct TZLVNQuestion {
    platform::HWND OwnerWindow = 0;  // 0: the window in front when asked
    std::u16string Text;
    std::u16string LeftKey;   // empty: no left answer
    std::u16string RightKey;  // empty: no right key
    bool DefaultLeft = true;  // the answer when the dialog closes without a key
    std::u16string Caption;   // empty: no caption line
    std::u16string CheckText; // empty: no check box
    bool Checked = false;
    const std::vector<std::u16string>* Items = nullptr;  // null: no drop-down list
    int* ItemIndex = nullptr;  // in: preselection; out: the choice at close (-1 for none)
    bool EditVisible = false;
    std::u16string* EditValue = nullptr;  // null: no edit line; out: the edited text
    bool EditReadOnly = false;
    // The right key goes forward (a wizard's "Previous | Next"): Return presses it and
    // Escape the left one. Otherwise the left key is the forward one (OK, Continue).
    bool RightGoesForward = false;
};

// Result bits of a question.
inline constexpr int kQuestionRight = 1;    // right key, or closed with DefaultLeft false
inline constexpr int kQuestionChecked = 2;  // the check box was shown and ticked

class TZLVNQuestionService {
public:
    virtual ~TZLVNQuestionService() = default;
    // Blocks in a modal loop until answered; the result bits above.
    virtual int Ask(const TZLVNQuestion& question) = 0;
};

inline TZLVNQuestionService*& QuestionServiceSlot() {
    static TZLVNQuestionService* service = nullptr;
    return service;
}
// The installed service (not owned), or nullptr.
inline TZLVNQuestionService* QuestionService() { return QuestionServiceSlot(); }
inline void SetQuestionService(TZLVNQuestionService* service) { QuestionServiceSlot() = service; }

// Without a service (no window yet, or already gone) the question takes its default answer.
inline int ShowQuestion(const TZLVNQuestion& question) {
    if (TZLVNQuestionService* service = QuestionService()) return service->Ask(question);
    return question.DefaultLeft ? 0 : kQuestionRight;
}

inline int ShowQuestion(platform::HWND ownerWindow, const std::u16string& text,
                        const std::u16string& leftKey, const std::u16string& rightKey,
                        bool defaultLeft, const std::u16string& caption,
                        const std::u16string& checkText = {}, bool checked = false,
                        const std::vector<std::u16string>* items = nullptr,
                        int* itemIndex = nullptr, bool editVisible = false,
                        std::u16string* editValue = nullptr, bool editReadOnly = false) {
    TZLVNQuestion q;
    q.OwnerWindow = ownerWindow;
    q.Text = text;
    q.LeftKey = leftKey;
    q.RightKey = rightKey;
    q.DefaultLeft = defaultLeft;
    q.Caption = caption;
    q.CheckText = checkText;
    q.Checked = checked;
    q.Items = items;
    q.ItemIndex = itemIndex;
    q.EditVisible = editVisible;
    q.EditValue = editValue;
    q.EditReadOnly = editReadOnly;
    return ShowQuestion(q);
}
