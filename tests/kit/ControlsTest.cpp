/*
 * Checks the kit's Qt-based controls through real Qt events and through pixels read from
 * off-screen grabs. For each hook the kit offers, the tests check when it is called and what it
 * receives. Index-based accessors must ignore out-of-range positions and report empty text or -1
 * for them. The button fixture installs a draw hook that records every state it is given. StateNow
 * can therefore read the state of exactly one fresh paint.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "kit/BitBtn.h"
#include "kit/CheckBox.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/ImageList.h"
#include "kit/ListBox.h"
#include "kit/ListView.h"
#include "kit/Panel.h"
#include "kit/TreeView.h"

namespace {

// Renders the widget with grab, so colours can be read without showing it on screen.
QRgb Pixel(QWidget& w, int x, int y) { return w.grab().toImage().pixel(x, y); }

// Two buttons on one shown form let focus move away from the tested button between cases.
class ButtonTest : public testing::Test {
protected:
    kit::Form form{"ButtonForm", u"Zelvanet"};
    kit::BitBtn button{&form, "bbTest", u"Go"};
    kit::BitBtn other{&form, "bbOther", u"Other"};
    std::vector<int> states;

    void SetUp() override {
        button.SetBounds(10, 10, 40, 40);
        other.SetBounds(60, 10, 40, 40);
        // Paints red and claims the drawing: nothing of the kit's own may show.
        button.onDrawState = [this](kit::BitBtn& b, QPainter& p, int state) {
            states.push_back(state);
            p.fillRect(b.rect(), Qt::red);
            return true;
        };
        form.Show();
    }
    // Clears the recorded states and forces a paint through grab. It returns the last state drawn,
    // or -1 when the hook was not called.
    int StateNow() {
        states.clear();
        button.grab();
        return states.empty() ? -1 : states.back();
    }
};

TEST_F(ButtonTest, DrawHookGetsTheOwnerDrawState) {
    struct Case {
        const char* name;
        std::function<void(kit::BitBtn&)> setup;
        int state;
    };
    const Case cases[] = {
        {"normal", [](kit::BitBtn&) {}, kit::BitBtn::Normal},
        {"default", [](kit::BitBtn& b) { b.SetDefault(true); }, kit::BitBtn::Default},
        {"focused", [](kit::BitBtn& b) { b.SetDefault(true); b.SetFocus(); },
         kit::BitBtn::Focused},
        {"pushed", [](kit::BitBtn& b) { b.SetFocus(); b.setDown(true); }, kit::BitBtn::Pushed},
        {"disabled", [](kit::BitBtn& b) { b.setDown(true); b.SetEnabled(false); },
         kit::BitBtn::Disabled},
    };
    // Default, down and enabled are reset, and focus moves to the other button, so no case
    // inherits state from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        button.SetDefault(false);
        button.setDown(false);
        button.SetEnabled(true);
        other.SetFocus();
        c.setup(button);
        EXPECT_EQ(StateNow(), c.state);
    }
    // The hook returns true, so its red fill is what remains on screen.
    EXPECT_EQ(QColor(Pixel(button, 20, 20)), QColor(Qt::red));
}

TEST_F(ButtonTest, KitDrawsWhenHookDeclines) {
    button.onDrawState = [](kit::BitBtn& b, QPainter& p, int) {
        p.fillRect(b.rect(), Qt::red);
        return false;  // the kit's own button paints over it
    };
    EXPECT_NE(QColor(Pixel(button, 20, 20)), QColor(Qt::red));
}

TEST_F(ButtonTest, MouseDownAndClickHooks) {
    int downs = 0, clicks = 0;
    button.onMouseDown = [&](kit::Control&, int, int, int) { ++downs; };
    button.onClick = [&](kit::Control&) { ++clicks; };
    // A press and release at (5,5), inside the 40x40 button, gives one down and one click. Return
    // clicks again, and Click on a disabled button does nothing.
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(clicks, 1);
    QKeyEvent action(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&button, &action);
    EXPECT_EQ(clicks, 2) << "the action key clicks";
    button.SetEnabled(false);
    button.Click();
    EXPECT_EQ(clicks, 2) << "a disabled button does not click";
}

TEST(Controls, PanelPaintHookDrawsOverBackground) {
    kit::Panel panel(nullptr, "pnlBattery");
    panel.SetBounds(0, 0, 20, 20);
    // Colours are in 0x00BBGGRR order: 0x00FF00 is green either way, while 0x0000FF puts 255 in
    // the red byte.
    panel.SetColor(0x00FF00);
    EXPECT_EQ(QColor(Pixel(panel, 5, 5)), QColor(0, 255, 0));
    panel.SetColor(0x0000FF);  // the platform's colour order: red
    EXPECT_EQ(QColor(Pixel(panel, 5, 5)), QColor(255, 0, 0));
    // The hook paints after the background. The left half turns blue and x 15 keeps the red
    // background.
    panel.onPaint = [](kit::Control&, QPainter& p) { p.fillRect(0, 0, 10, 20, Qt::blue); };
    EXPECT_EQ(QColor(Pixel(panel, 5, 5)), QColor(Qt::blue));
    EXPECT_EQ(QColor(Pixel(panel, 15, 5)), QColor(255, 0, 0));
}

// Item texts of list-like controls can be replaced as a whole (translated item lists).
TEST(Controls, ItemListsResizeAndKeepSelectionInRange) {
    kit::ListBox list(nullptr, "lbLog");
    kit::ComboBox combo(nullptr, "cbCombo");
    // Writing past ItemCount is ignored, reading past it gives empty text, and SetItemCount(1)
    // shrinks the list.
    for (kit::Control* c : std::initializer_list<kit::Control*>{&list, &combo}) {
        SCOPED_TRACE(c->Name());
        c->SetItemCount(3);
        c->SetItemText(1, u"b");
        c->SetItemText(7, u"ignored");
        EXPECT_EQ(c->ItemCount(), 3);
        EXPECT_EQ(c->ItemText(1), u"b");
        EXPECT_EQ(c->ItemText(7), u"");
        c->SetItemCount(1);
        EXPECT_EQ(c->ItemCount(), 1);
    }
    // A current index out of range becomes -1 rather than being clamped: 5 of one item, and 3 of
    // one item.
    combo.SetCurrentIndex(5);
    EXPECT_EQ(combo.CurrentIndex(), -1);
    combo.SetCurrentIndex(0);
    EXPECT_EQ(combo.CurrentIndex(), 0);
    list.SetCurrentIndex(3);
    EXPECT_EQ(list.CurrentIndex(), -1);
}

// SetText fires onChange once and Return fires onEnter. In read-only mode, typed keys leave the
// text unchanged.
TEST(Controls, EditReportsChangesAndEnter) {
    kit::Edit edit(nullptr, "ebEdit");
    int changes = 0, enters = 0;
    edit.onChange = [&](kit::Control&) { ++changes; };
    edit.onEnter = [&](kit::Control&) { ++enters; };
    edit.SetText(u"WEP key");
    EXPECT_EQ(changes, 1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    EXPECT_EQ(enters, 1);
    edit.SetReadOnly(true);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(&edit, &typed);
    EXPECT_EQ(edit.Text(), u"WEP key");
}

// AddColumn returns the new column's index. Writing to missing column 9 is ignored and reading
// missing row 3 gives empty text. Deleting the selected row leaves the selection at -1.
TEST(Controls, ReportListAndTree) {
    kit::ListView view(nullptr, "lvMappings");
    EXPECT_EQ(view.AddColumn(u"Port", 40), 0);
    EXPECT_EQ(view.AddColumn(u"Host", 100, kit::TextAlign::Right), 1);
    const int row = view.AddRow(u"80");
    view.SetCell(row, 1, u"192.168.0.2");
    view.SetCell(row, 9, u"ignored");
    view.SetRowData(row, 77);
    EXPECT_EQ(view.Cell(0, 1), u"192.168.0.2");
    EXPECT_EQ(view.Cell(3, 0), u"");
    EXPECT_EQ(view.RowData(row), 77);
    EXPECT_EQ(view.ColumnWidth(1), 100);
    view.SetSelected(row);
    EXPECT_EQ(view.Selected(), 0);
    view.DeleteRow(row);
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(view.Selected(), -1);

    kit::TreeView tree(nullptr, "tvOptions");
    auto* general = tree.Add(nullptr, u"General");
    auto* log = tree.Add(general, u"LogLevel");
    tree.SetNodeData(log, 5);
    EXPECT_EQ(tree.NodeParent(log), general);
    EXPECT_EQ(tree.NodeChildren(nullptr).size(), 1u);
    EXPECT_EQ(tree.NodeChildren(general), std::vector<kit::TreeView::Node>{log});
    EXPECT_EQ(tree.NodeData(log), 5);
    // Deleting a node also removes its children, which leaves the tree empty.
    tree.Delete(general);
    EXPECT_TRUE(tree.NodeChildren(nullptr).empty());
}

// Focus makes the first row current without choosing it: "selected" must stay empty
// until a row is really chosen, and follow the choice, not the focus mark.
TEST(Controls, ListAndTreeSelectedMeansChosenNotCurrent) {
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);

    kit::ListView view(nullptr, "lvMappings");
    view.AddColumn(u"Name", 40);
    view.AddRow(u"first");
    view.AddRow(u"second");
    int changes = 0;
    view.onChange = [&](kit::Control&) { ++changes; };
    QApplication::sendEvent(&view, &focus);
    ASSERT_NE(view.currentItem(), nullptr);
    EXPECT_EQ(view.Selected(), -1);
    EXPECT_EQ(changes, 0) << "the focus mark is no choice";
    view.SetSelected(1);
    EXPECT_EQ(view.Selected(), 1);
    EXPECT_EQ(changes, 1);
    view.SetSelected(-1);
    EXPECT_EQ(view.Selected(), -1);

    kit::TreeView tree(nullptr, "tvOptions");
    auto* general = tree.Add(nullptr, u"General");
    auto* log = tree.Add(general, u"LogLevel");
    QApplication::sendEvent(&tree, &focus);
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(tree.Selected(), nullptr);
    tree.SetSelected(log);
    EXPECT_EQ(tree.Selected(), log);
    tree.SetSelected(nullptr);
    EXPECT_EQ(tree.Selected(), nullptr);
}

// Images are brought to the list's 16x16 size. White mask pixels become transparent, an image
// without a mask stays opaque, and index 2, past the two added images, gives a null image.
TEST(Controls, ImageListTakesMaskedImagesAtItsSize) {
    kit::ImageList list(16, 16);
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage mask(8, 8, QImage::Format_RGB32);
    mask.fill(Qt::black);
    mask.setPixel(0, 0, qRgb(255, 255, 255));  // white: transparent
    EXPECT_EQ(list.Add(red, &mask), 0);
    EXPECT_EQ(list.Add(red), 1);
    const QImage first = list.Image(0).toImage();
    EXPECT_EQ(first.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(first.pixel(10, 10)), QColor(Qt::red));
    EXPECT_EQ(qAlpha(list.Image(1).toImage().pixel(0, 0)), 255);
    EXPECT_TRUE(list.Image(2).isNull());
}

TEST(Controls, CheckBoxClickReportsNewState) {
    kit::CheckBox box(nullptr, "cbCheck", u"Show again");
    bool seen = false;
    // The click hook already sees the new checked state.
    box.onClick = [&](kit::Control& c) { seen = static_cast<kit::CheckBox&>(c).Checked(); };
    box.click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(box.Caption(), u"Show again");
}

}  // namespace
