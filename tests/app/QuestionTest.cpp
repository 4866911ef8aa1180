// The question dialog answered through its test seam: keys, check box, list and edit line
// in every combination that changes the answer.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

#include "AppTestSupport.h"
#include "core/Questions.h"
#include "kit/CheckBox.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "ui/QuestionForm.h"

namespace {

// Which key the answer callback presses. CloseOnly presses neither, so the result comes from
// DefaultLeft alone, as the NoKeysClosed cases show with 0 and 1.
enum class Action { Left, Right, CloseOnly };

// One table row in three groups: the question handed to ShowQuestion, what the callback does to
// the form, and what the form and the result must show.
struct QuestionCase {
    const char* name;
    // The question.
    std::u16string left{}, right{};
    bool defaultLeft = true;
    std::u16string caption{}, checkText{};
    bool checked = false;
    // An engaged but empty vector still hands over a list, so the combo panel is shown. That is
    // how EmptyListWithoutPreselection differs from a case with no list.
    std::optional<std::vector<std::u16string>> items{};
    // Left unset, the dialog gets a null ItemIndex pointer and nothing is written back.
    std::optional<int> itemIndex{};
    std::optional<std::u16string> editValue{};
    bool editVisible = true;
    bool readOnly = false;
    // What the user does.
    bool tick = false;
    // -1 leaves the list's selection alone; a value of 0 or more goes to SetCurrentIndex before
    // the key press.
    int choose = -1;
    // Null means nothing is typed. Text is only set while the edit line is enabled, as a user
    // could not type into a disabled one.
    const char16_t* type = nullptr;
    Action action = Action::CloseOnly;
    // What must come out.
    int result = 0;
    // An empty caption does not always hide its key. LoneRightKeyStaysRight expects an empty left
    // key to stay visible but disabled, while CheckTickedLeft expects an empty right key to be
    // hidden.
    bool leftVisible = true, leftEnabled = true, rightVisible = true, rightEnabled = true;
    // Checked only when set: the index the dialog must have written back through the ItemIndex
    // pointer.
    std::optional<int> outIndex{};
    // Checked only when set: the text the dialog must have written back through the EditValue
    // pointer.
    std::optional<std::u16string> outEdit{};
};

// Lets the test framework print the case by its name instead of its bytes.
void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

std::vector<QuestionCase> Cases() {
    std::vector<QuestionCase> cases;
    // Each case is taken by value and moved into the table.
    auto add = [&cases](QuestionCase c) { cases.push_back(std::move(c)); };
    add({.name = "TwoKeysLeft", .left = u"Yes", .right = u"No", .action = Action::Left, .result = 0});
    add({.name = "TwoKeysRight", .left = u"Yes", .right = u"No", .action = Action::Right, .result = 1});
    add({.name = "LoneRightKeyStaysRight", .left = u"", .right = u"x", .action = Action::Right,
         .result = 1, .leftEnabled = false});
    // Pressing the disabled left key does not answer, so the result is 1, the right default.
    add({.name = "DisabledLeftKeyDoesNothing", .left = u"", .right = u"x", .defaultLeft = false,
         .action = Action::Left, .result = 1, .leftEnabled = false});
    add({.name = "NoKeysClosedDefaultLeft", .result = 0, .leftVisible = false, .leftEnabled = false,
         .rightVisible = false, .rightEnabled = false});
    add({.name = "NoKeysClosedDefaultRight", .defaultLeft = false, .result = 1, .leftVisible = false,
         .leftEnabled = false, .rightVisible = false, .rightEnabled = false});
    add({.name = "CheckTickedLeft", .left = u"OK", .checkText = u"Show again", .tick = true,
         .action = Action::Left, .result = 2, .rightVisible = false, .rightEnabled = false});
    add({.name = "CheckPreTickedRight", .left = u"OK", .right = u"Cancel", .checkText = u"Show again",
         .checked = true, .action = Action::Right, .result = 3});
    // Checked is set but there is no check text, so the box is hidden and 2 is not added: the
    // result stays 0.
    add({.name = "HiddenCheckNeverCounts", .left = u"OK", .checked = true, .action = Action::Left,
         .result = 0, .rightVisible = false, .rightEnabled = false});
    add({.name = "ListChoice", .left = u"OK", .right = u"Cancel",
         .items = std::vector<std::u16string>{u"a", u"b", u"c"}, .itemIndex = 0, .choose = 2,
         .action = Action::Left, .result = 0, .outIndex = 2});
    // Without a preselection the list starts on its first choice (nothing when it is empty).
    add({.name = "ListWithoutPreselectionStartsAtFirst", .left = u"OK", .right = u"Cancel",
         .items = std::vector<std::u16string>{u"a", u"b", u"c"}, .action = Action::Right, .result = 1});
    add({.name = "EmptyListWithoutPreselection", .left = u"OK",
         .items = std::vector<std::u16string>{}, .action = Action::Left, .result = 0,
         .rightVisible = false, .rightEnabled = false});
    add({.name = "ListPreselectionKept", .left = u"OK", .right = u"Cancel",
         .items = std::vector<std::u16string>{u"a", u"b", u"c"}, .itemIndex = 2, .action = Action::Left,
         .result = 0, .outIndex = 2});
    // The preselection 5 cannot exist in an empty list, so the dialog writes back -1.
    add({.name = "EmptyListGivesMinusOne", .left = u"OK", .right = u"Cancel",
         .items = std::vector<std::u16string>{}, .itemIndex = 5, .action = Action::Left,
         .result = 0, .outIndex = -1});
    add({.name = "EditTyped", .left = u"OK", .right = u"Cancel", .editValue = u"old",
         .type = u"new", .action = Action::Left, .result = 0, .outEdit = u"new"});
    // The edit is hidden but not read-only, so it is still enabled and gets "new". The
    // written-back value must nevertheless stay "old".
    add({.name = "EditHiddenLeftUnchanged", .left = u"OK", .right = u"Cancel", .editValue = u"old",
         .editVisible = false, .type = u"new", .action = Action::Left, .result = 0, .outEdit = u"old"});
    // The read-only edit is disabled, and its value comes back unchanged even though the answer is
    // the right key.
    add({.name = "EditReadOnlyWrittenBack", .left = u"OK", .right = u"Cancel", .editValue = u"old",
         .readOnly = true, .action = Action::Right, .result = 1, .outEdit = u"old"});
    // Right 1 plus ticked box 2 gives 3. The choice 0 replaces the preselection 1, and the empty
    // edit value comes back as the typed text.
    add({.name = "EverythingAtOnce", .left = u"Next", .right = u"Back", .caption = u"Title",
         .checkText = u"Remember", .items = std::vector<std::u16string>{u"one", u"two"},
         .itemIndex = 1, .editValue = u"", .tick = true, .choose = 0, .type = u"typed",
         .action = Action::Right, .result = 3, .outIndex = 0, .outEdit = u"typed"});
    return cases;
}

class QuestionTest : public apptest::AppTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionTest, AnswerFollowsKeysAndControls) {
    const QuestionCase& c = GetParam();
    // These locals receive the dialog's write-back through q's pointers. The fallbacks are never
    // handed over, because the pointer is null whenever the optional is empty.
    int itemIndex = c.itemIndex.value_or(-7);
    std::u16string edit = c.editValue.value_or(u"untouched");

    TZLVNQuestion q;
    q.Text = u"Body text";
    q.LeftKey = c.left;
    q.RightKey = c.right;
    q.DefaultLeft = c.defaultLeft;
    q.Caption = c.caption;
    q.CheckText = c.checkText;
    q.Checked = c.checked;
    // Points into the parameter held by the framework, which lives for the whole test.
    q.Items = c.items ? &*c.items : nullptr;
    q.ItemIndex = c.itemIndex ? &itemIndex : nullptr;
    q.EditVisible = c.editVisible;
    q.EditValue = c.editValue ? &edit : nullptr;
    q.EditReadOnly = c.readOnly;

    bool asked = false;
    // The callback stands in for the user on the next question's form, so it is registered before
    // ShowQuestion. asked proves it actually ran.
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& f) {
        asked = true;
        EXPECT_EQ(f.Form().Name(), "QuestionForm");
        EXPECT_EQ(f.Form().Caption(), u"Zelvanet");
        EXPECT_EQ(f.lblText->Caption(), u"Body text");
        // Each optional panel is shown only when its input was given: caption text, check text, a
        // list, or an edit value that is also visible.
        EXPECT_EQ(f.pnlCaption->Visible(), !c.caption.empty());
        EXPECT_EQ(f.lblCaption->Caption(), c.caption);
        EXPECT_EQ(f.pnlCheck->Visible(), !c.checkText.empty());
        EXPECT_EQ(f.pnlCombo->Visible(), c.items.has_value());
        EXPECT_EQ(f.pnlEdit->Visible(), c.editValue.has_value() && c.editVisible);
        EXPECT_EQ(f.ebEdit->Enabled(), !c.readOnly);
        // Without a preselection the combo starts at 0, or -1 for an empty list. With one, and no
        // later choice, it shows the preselected index. An empty list with a preselection skips
        // this check.
        if (c.items && !c.itemIndex) {
            EXPECT_EQ(f.cbCombo->CurrentIndex(), c.items->empty() ? -1 : 0);
        } else if (c.items && c.choose < 0 && !c.items->empty()) {
            EXPECT_EQ(f.cbCombo->CurrentIndex(), *c.itemIndex);
        }
        if (c.items) {
            EXPECT_EQ(f.cbCombo->Count(), static_cast<int>(c.items->size()));
        }
        EXPECT_EQ(f.LeftKey()->Caption(), c.left);
        EXPECT_EQ(f.LeftKey()->Visible(), c.leftVisible);
        EXPECT_EQ(f.LeftKey()->Enabled(), c.leftEnabled);
        EXPECT_EQ(f.RightKey()->Caption(), c.right);
        EXPECT_EQ(f.RightKey()->Visible(), c.rightVisible);
        EXPECT_EQ(f.RightKey()->Enabled(), c.rightEnabled);
        // Controls are changed before the key press, because the press answers the question and
        // takes their state with it.
        if (c.tick) f.cbCheck->SetChecked(true);
        if (c.choose >= 0) f.cbCombo->SetCurrentIndex(c.choose);
        if (c.type && f.ebEdit->Enabled()) f.ebEdit->SetText(c.type);
        if (c.action == Action::Left) f.PressLeftKey();
        if (c.action == Action::Right) f.PressRightKey();
    });
    // ShowQuestion returns once the callback has pressed a key or closed the form.
    EXPECT_EQ(ShowQuestion(q), c.result);
    EXPECT_TRUE(asked);
    if (c.outIndex) {
        EXPECT_EQ(itemIndex, *c.outIndex);
    }
    if (c.outEdit) {
        EXPECT_EQ(edit, *c.outEdit);
    }
}

// Each instance is named after its case, so a failure names the row.
INSTANTIATE_TEST_SUITE_P(Cases, QuestionTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class QuestionKeysTest : public apptest::AppTest {};

// After one press both keys are disabled, so the second press on the left key cannot turn the
// right answer into a left one.
TEST_F(QuestionKeysTest, KeysAreOffOncePressed) {
    TZLVNQuestion q;
    q.LeftKey = u"Yes";
    q.RightKey = u"No";
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([](TQuestionForm& f) {
        f.PressRightKey();
        EXPECT_FALSE(f.LeftKey()->Enabled());
        EXPECT_FALSE(f.RightKey()->Enabled());
        f.PressLeftKey();  // a second press while closing changes nothing
    });
    EXPECT_EQ(ShowQuestion(q), kQuestionRight);
}

// Return goes forward and Escape back or cancels, whichever side those keys are on: OK
// and Continue are left keys, a wizard's Next is the right one. A lone key acknowledges,
// except that Escape never takes a wizard's lone Next.
TEST_F(QuestionKeysTest, ReturnGoesForwardEscapeGoesBack) {
    // rightForward sets RightGoesForward and the opposite DefaultLeft. pressed records whether a
    // key answered or the dialog only closed to its default.
    const struct {
        const char* what;
        const char16_t* left;
        const char16_t* right;
        bool rightForward;
        bool escape;
        bool pressed;  // a key answered
        int result;
    } cases[] = {
        {"OK|Cancel Return", u"OK", u"Cancel", false, false, true, 0},
        {"OK|Cancel Escape", u"OK", u"Cancel", false, true, true, kQuestionRight},
        {"Previous|Next Return", u"Previous", u"Next", true, false, true, kQuestionRight},
        {"Previous|Next Escape", u"Previous", u"Next", true, true, true, 0},
        {"lone Next Return", u"", u"Next", true, false, true, kQuestionRight},
        {"lone Next Escape", u"", u"Next", true, true, false, kQuestionRight},
        {"lone left OK Escape", u"OK", u"", false, true, true, 0},
        {"lone right OK Return", u"", u"OK", false, false, true, kQuestionRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZLVNQuestion q;
        q.LeftKey = c.left;
        q.RightKey = c.right;
        q.DefaultLeft = !c.rightForward;
        q.RightGoesForward = c.rightForward;
        bool pressed = false;
        TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& f) {
            // The key event goes to the form itself, not to a key widget, so the form decides
            // which side Return or Escape maps to.
            QKeyEvent key(QEvent::KeyPress, c.escape ? Qt::Key_Escape : Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&f.Form(), &key);
            // A press is recognised by both keys being off, which KeysAreOffOncePressed shows
            // happens after any press. For the lone Next with Escape this stays false, yet the
            // right default still gives the result.
            pressed = !f.LeftKey()->Enabled() && !f.RightKey()->Enabled();
        });
        EXPECT_EQ(ShowQuestion(q), c.result);
        EXPECT_EQ(pressed, c.pressed);
    }
}

}  // namespace
