// Keys of the phone: arrows through a button grid as it is laid out, Return and Escape as
// the soft keys of the question dialog and the About window.
#include "kit/ArrowNavigation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <map>
#include <memory>

#include "KitTestSupport.h"
#include "kit/BitBtn.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "ui/AboutForm.h"
#include "ui/QuestionForm.h"

namespace {

// The control the form would give keys to (its window need not be the active one).
bool HasFocus(const kit::Control* control) { return control->Focused(); }

void Press(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// The five profile buttons and Quit, made in an order unlike their places on screen:
//   P1 P2 P3
//   P4 P5 Quit      (P5 an empty slot, disabled)
class ButtonGrid : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<kit::Form>("GridForm", u"Zelvanet");
        grid = new kit::Panel(form.get(), "pnlBasicMain");
        grid->SetBounds(0, 0, 240, 200);
        const struct {
            const char* name;
            int col, row;
        } order[] = {{"Quit", 2, 1}, {"P3", 2, 0}, {"P1", 0, 0},
                     {"P5", 1, 1},   {"P4", 0, 1}, {"P2", 1, 0}};
        for (const auto& b : order) {
            auto* button = new kit::BitBtn(grid, b.name, u"x");
            button->SetBounds(8 + b.col * 78, 20 + b.row * 90, 66, 66);
            buttons[b.name] = button;
        }
        buttons["P5"]->SetEnabled(false);
        kit::ArrowNavigation::Install(grid);
        form->Show();
        form->BringToFront();
    }
    std::string Focused() const {
        for (const auto& [name, button] : buttons)
            if (HasFocus(button)) return name;
        return "";
    }

    std::unique_ptr<kit::Form> form;
    kit::Panel* grid = nullptr;
    std::map<std::string, kit::BitBtn*> buttons;
};

TEST_F(ButtonGrid, ArrowsMoveToTheNeighbourOnScreen) {
    struct Step {
        const char* from;
        int key;
        const char* to;
    };
    const Step steps[] = {
        {"Quit", Qt::Key_Up, "P3"},     {"Quit", Qt::Key_Left, "P4"},   // over the empty slot
        {"Quit", Qt::Key_Right, "Quit"}, {"Quit", Qt::Key_Down, "Quit"}, // edges: stays
        {"P1", Qt::Key_Right, "P2"},    {"P2", Qt::Key_Right, "P3"},
        {"P2", Qt::Key_Down, "P4"},     // nothing below in its column: the first of the row
        {"P1", Qt::Key_Down, "P4"},     {"P4", Qt::Key_Up, "P1"},
        {"P3", Qt::Key_Left, "P2"},     {"P4", Qt::Key_Right, "Quit"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.from) + " key " + std::to_string(s.key));
        buttons[s.from]->setFocus();
        ASSERT_EQ(Focused(), s.from);
        Press(buttons[s.from], s.key);
        EXPECT_EQ(Focused(), s.to);
    }
}

TEST_F(ButtonGrid, LaterButtonsJoinAndEditBoxesKeepTheirArrows) {
    auto* late = new kit::BitBtn(grid, "Late", u"x");
    late->SetBounds(8, 200, 66, 30);
    late->SetVisible(true);  // made after the form was shown
    auto* edit = new kit::Edit(grid, "ebName");
    edit->SetBounds(100, 200, 100, 22);
    edit->SetText(u"abc");
    edit->SetVisible(true);
    buttons["P4"]->setFocus();
    Press(buttons["P4"], Qt::Key_Down);
    EXPECT_TRUE(HasFocus(late));
    edit->setFocus();
    Press(edit, Qt::Key_Left);
    EXPECT_TRUE(HasFocus(edit));
    EXPECT_EQ(edit->cursorPosition(), 2) << "the edit box moved its cursor";
}

struct QuestionKey {
    const char* name;
    std::u16string left, right;
    bool edit;
    int key;
    bool defaultLeft;
    int result;  // kQuestionRight or 0
};

class QuestionKeys : public testing::TestWithParam<QuestionKey> {};

TEST_P(QuestionKeys, ReturnAndEscapeAnswerAsTheSoftKeys) {
    const QuestionKey& c = GetParam();
    TZLVNQuestion q;
    q.Text = u"Stop sharing?";
    q.LeftKey = c.left;
    q.RightKey = c.right;
    q.DefaultLeft = c.defaultLeft;
    std::u16string value = u"ZelvanetAP";
    if (c.edit) {
        q.EditValue = &value;
        q.EditVisible = true;
    }
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& form) {
        if (c.edit) {
            form.ebEdit->SetText(u"HomeAP");
            Press(form.ebEdit, c.key);  // the edit box leaves the key to the dialog
        } else {
            Press(&form.Form(), c.key);
        }
    });
    TZLVNQuestionDialog dialog;
    EXPECT_EQ(dialog.Ask(q), c.result);
    if (c.edit) {
        EXPECT_EQ(value, u"HomeAP") << "the edited text is read back";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, QuestionKeys,
    testing::Values(
        QuestionKey{"ReturnLeft", u"Yes", u"No", false, Qt::Key_Return, false, 0},
        QuestionKey{"EnterLeft", u"Yes", u"No", false, Qt::Key_Enter, false, 0},
        QuestionKey{"EscapeRight", u"Yes", u"No", false, Qt::Key_Escape, true, kQuestionRight},
        QuestionKey{"ReturnInEdit", u"OK", u"Cancel", true, Qt::Key_Return, false, 0},
        QuestionKey{"EscapeInEdit", u"OK", u"Cancel", true, Qt::Key_Escape, true, kQuestionRight},
        // A key without a caption answers nothing: the default stands.
        QuestionKey{"ReturnNoLeftKey", u"", u"Close", false, Qt::Key_Return, false, kQuestionRight},
        QuestionKey{"EscapeNoRightKey", u"OK", u"", false, Qt::Key_Escape, true, 0}),
    [](const testing::TestParamInfo<QuestionKey>& info) { return std::string(info.param.name); });

TEST(AboutKeys, ReturnAndEscapeClose) {
    struct Case {
        int key;
        bool closes;
    };
    const Case cases[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, true}, {Qt::Key_A, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TAboutForm about;
        bool closed = false;
        QTimer::singleShot(0, [&] {
            Press(&about.Form(), c.key);
            QCoreApplication::processEvents();  // a close request is a posted message
            closed = !about.Form().isVisible();
            if (!closed) about.Form().PostClose();
        });
        about.ShowModal();
        EXPECT_EQ(closed, c.closes);
    }
}

}  // namespace
