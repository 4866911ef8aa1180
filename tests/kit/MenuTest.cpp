/*
 * Checks kit::Menu as built from a flat list of captions: how items are numbered and nested, which
 * items Click will run, how the soft-key bar picks its two top items, and what a popup shows when
 * a key opens a submenu. CommandMenu builds the menu these tests share, and a Form supplies the
 * bar wherever keys are pressed. The popup test looks at the popup from a zero-delay timer,
 * because PressKey runs the popup's own loop and only returns once the popup has closed.
 */
#include "kit/Menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "kit/Form.h"
#include "kit/MenuBar.h"
#include "kit/MenuPopup.h"

namespace {

// A cut-down command menu: two soft-key menus, nested submenus, separators.
std::unique_ptr<kit::Menu> CommandMenu() {
    // Numbers follow template order, and brackets take none: "(" nests the following items under
    // the item before it, and ")" ends that level. So Connect is 0 with 1 and 2 under it,
    // Connection is 3 with 4 to 6, and Options is 7 with Tools 8, Show log 9 under Tools, then 10
    // and 11.
    auto menu = kit::Menu::FromTemplate({u"Connect", u"(", u" ", u" ", u")",  // 0: 1, 2
                                         u"Connection", u"(", u"Status", u"-", u"+Overview",
                                         u")",  // 3: 4, 5, 6
                                         u"Options", u"(", u"Tools", u"(", u"-Show log", u")",
                                         u"-", u"Exit", u")"});  // 7: 8 (9), 10, 11
    // Find can look items up by these names; the first test checks only Find("miExit").
    menu->Item(0)->Name = "miConnect";
    menu->Item(9)->Name = "miShowLog";
    menu->Item(11)->Name = "miExit";
    return menu;
}

TEST(Menu, TemplateGivesIndicesNestingAndMarks) {
    auto menu = CommandMenu();
    // Count covers items at every depth (12 here), while Items holds only the three top-level
    // ones.
    ASSERT_EQ(menu->Count(), 12);
    EXPECT_EQ(menu->Items().size(), 3u);
    struct Expect {
        int index;
        std::u16string caption;
        int parent;  // -1: top level
        bool separator, checked;
    };
    // "-" alone becomes a separator and a leading "+" marks the item checked and is dropped from
    // the caption. "-Show log" keeps the caption "Show log" and is neither a separator nor
    // checked.
    const Expect cases[] = {
        {0, u"Connect", -1, false, false},  {2, u" ", 0, false, false},
        {5, u"-", 3, true, false},          {6, u"Overview", 3, false, true},
        {9, u"Show log", 8, false, false},  {10, u"-", 7, true, false},
        {11, u"Exit", 7, false, false},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(e.index);
        const kit::MenuItem* item = menu->Item(e.index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Index(), e.index);
        EXPECT_EQ(item->Caption(), e.caption);
        EXPECT_EQ(item->Parent() ? item->Parent()->Index() : -1, e.parent);
        EXPECT_EQ(item->IsSeparator(), e.separator);
        EXPECT_EQ(item->Checked(), e.checked);
    }
    // An index past either end gives null rather than an item.
    EXPECT_EQ(menu->Item(12), nullptr);
    EXPECT_EQ(menu->Item(-1), nullptr);
    EXPECT_EQ(menu->Find("miExit"), menu->Item(11));
    // Unbalanced brackets do not break the numbering.
    auto odd = kit::Menu::FromTemplate({u")", u"A", u"(", u"B"});
    ASSERT_EQ(odd->Count(), 2);
    EXPECT_EQ(odd->Item(1)->Parent(), odd->Item(0));
}

// A command runs its own onClick instead of the menu-wide one, so item 11 raises only own and ran
// ends as {4}. Click reports false for separators, submenu heads, disabled items and hidden items.
TEST(Menu, ClickRunsOnlyEnabledVisibleCommands) {
    auto menu = CommandMenu();
    std::vector<int> ran;
    menu->onClick = [&](kit::MenuItem& item) { ran.push_back(item.Index()); };
    int own = 0;
    menu->Item(11)->onClick = [&](kit::MenuItem&) { ++own; };
    EXPECT_TRUE(menu->Item(4)->Click());
    EXPECT_TRUE(menu->Item(11)->Click());
    EXPECT_FALSE(menu->Item(5)->Click()) << "separator";
    EXPECT_FALSE(menu->Item(3)->Click()) << "submenu";
    menu->Item(1)->SetEnabled(false);
    EXPECT_FALSE(menu->Item(1)->Click());
    menu->Item(2)->SetVisible(false);
    EXPECT_FALSE(menu->Item(2)->Click());
    EXPECT_EQ(ran, std::vector<int>{4});
    EXPECT_EQ(own, 1);
}

// KeyItem(k) is the k-th visible top-level item. After the changes below, only Connection is
// visible, so key 1 has no item.
TEST(Menu, SoftKeysShowTheFirstTwoVisibleTopItems) {
    kit::Form form("MenuForm", u"Zelvanet");
    form.SetMenu(CommandMenu());
    kit::Menu& menu = *form.GetMenu();
    kit::MenuBar& bar = *form.Bar();
    menu.Item(3)->SetVisible(false);  // "Connection" hidden: Connect | Options
    EXPECT_EQ(bar.KeyItem(0), menu.Item(0));
    EXPECT_EQ(bar.KeyItem(1), menu.Item(7));
    menu.Item(0)->SetVisible(false);
    menu.Item(3)->SetVisible(true);  // Connection | Options
    EXPECT_EQ(bar.KeyItem(0), menu.Item(3));
    menu.Item(7)->SetVisible(false);
    EXPECT_EQ(bar.KeyItem(1), nullptr);

    // A two-key menu whose keys run commands; a disabled key does nothing.
    auto keys = kit::Menu::FromTemplate({u" ", u" "});
    int left = 0, right = 0;
    keys->Item(0)->onClick = [&](kit::MenuItem&) { ++left; };
    keys->Item(1)->onClick = [&](kit::MenuItem&) { ++right; };
    keys->Item(0)->SetEnabled(false);
    form.SetMenu(std::move(keys));
    bar.PressKey(0);
    bar.PressKey(1);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 1);
}

// Item 2 is hidden and item 1 is renamed, so the popup has the single row "Home". Return on that
// row sends index 1 to the menu's onClick.
TEST(Menu, SubmenuKeyOpensPopupWithItemStates) {
    kit::Form form("MenuForm", u"Zelvanet");
    form.SetMenu(CommandMenu());
    kit::Menu& menu = *form.GetMenu();
    menu.Item(1)->SetCaption(u"Home");
    menu.Item(2)->SetVisible(false);
    form.Show();
    QStringList shown;
    bool firstEnabled = false;
    int chosen = -1;
    menu.onClick = [&](kit::MenuItem& item) { chosen = item.Index(); };
    // The popup runs its own loop; look at it from inside and pick the first entry.
    QTimer::singleShot(0, [&] {
        kit::MenuPopup* popup = kit::MenuPopup::Current();
        ASSERT_NE(popup, nullptr);
        for (kit::MenuItem* item : popup->Rows()) shown << QString::fromStdU16String(item->Caption());
        firstEnabled = popup->Rows().front()->Enabled();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(popup, &enter);
    });
    form.Bar()->PressKey(0);
    EXPECT_EQ(shown, QStringList{"Home"}) << "hidden items are left out";
    EXPECT_TRUE(firstEnabled);
    EXPECT_EQ(chosen, 1);
}

}  // namespace
