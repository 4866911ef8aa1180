#pragma once
// The question seam answered by a script instead of a hand: every page is recorded as the
// wizard asked it (texts are language keys under a key-echoing translator); an answer
// queued for a page's text sets its list choice or edit text and presses a key; a page
// without one takes its default answer, as a close request gives it.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Questions.h"
#include "platform/Text.h"

struct PageAnswer {
    std::optional<int> Index;
    std::optional<std::u16string> Edit;
    bool Left = false;  // the left key (Previous, OK, Continue); else the right key
};

inline PageAnswer Typed(std::u16string text, bool left = false) {
    PageAnswer answer;
    answer.Edit = std::move(text);
    answer.Left = left;
    return answer;
}
inline PageAnswer Chose(int index, bool left = false) {
    PageAnswer answer;
    answer.Index = index;
    answer.Left = left;
    return answer;
}

struct AskedPage {
    std::string Text;
    std::string Caption;
    std::string LeftKey;
    std::string RightKey;
    bool DefaultLeft = false;
    std::vector<std::u16string> Items;
    int Index = -1;
    bool HasEdit = false;
    bool ReadOnly = false;
    std::u16string Edit;
    platform::HWND Owner = 0;
};

class ScriptedQuestions : public TZLVNQuestionService {
public:
    ScriptedQuestions() : previous_(QuestionService()) { SetQuestionService(this); }
    ~ScriptedQuestions() override { SetQuestionService(previous_); }

    int Ask(const TZLVNQuestion& q) override {
        AskedPage page;
        page.Text = platform::Narrow(q.Text);
        page.Caption = platform::Narrow(q.Caption);
        page.LeftKey = platform::Narrow(q.LeftKey);
        page.RightKey = platform::Narrow(q.RightKey);
        page.DefaultLeft = q.DefaultLeft;
        if (q.Items) page.Items = *q.Items;
        if (q.ItemIndex) page.Index = *q.ItemIndex;
        page.HasEdit = q.EditVisible && q.EditValue;
        page.ReadOnly = q.EditReadOnly;
        if (q.EditValue) page.Edit = *q.EditValue;
        page.Owner = q.OwnerWindow;
        Pages.push_back(page);
        if (OnAsk) OnAsk(Pages.back());
        auto script = Script.find(page.Text);
        if (script == Script.end() || script->second.empty()) return q.DefaultLeft ? 0 : kQuestionRight;
        const PageAnswer answer = script->second.front();
        script->second.pop_front();
        if (answer.Index && q.ItemIndex) *q.ItemIndex = *answer.Index;
        if (answer.Edit && q.EditValue) *q.EditValue = *answer.Edit;
        return answer.Left ? 0 : kQuestionRight;
    }

    ScriptedQuestions& Answer(const std::string& text, PageAnswer answer) {
        Script[text].push_back(std::move(answer));
        return *this;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const AskedPage& page : Pages) texts.push_back(page.Text);
        return texts;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const AskedPage& page : Pages) n += page.Text == text;
        return n;
    }

    std::map<std::string, std::deque<PageAnswer>> Script;
    std::vector<AskedPage> Pages;
    std::function<void(const AskedPage&)> OnAsk;

private:
    TZLVNQuestionService* previous_;
};
