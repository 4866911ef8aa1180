#include <gtest/gtest.h>

#include <QRect>

#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Panel.h"

namespace {

QRect Bounds(const kit::Control& c) {
    auto& m = const_cast<kit::Control&>(c);
    return QRect(m.Left(), m.Top(), m.Width(), m.Height());
}

TEST(Layout, PhoneFormLeavesRoomForTheSoftKeyBar) {
    kit::Form form("Screen", u"Zelvanet");
    EXPECT_EQ(form.Width(), 240);
    EXPECT_EQ(form.Height(), 320);
    EXPECT_EQ(form.ClientHeight(), 320 - 26);
    kit::Panel client(&form, "pnlContainer");
    client.SetAlign(kit::Align::Client);
    EXPECT_EQ(Bounds(client), QRect(0, 0, 240, 294));
}

// Aligned children stack in child order: tops from the top down, bottoms from the
// bottom up, lefts and rights in the height left, the client fills the rest; hidden
// children take no room.
TEST(Layout, AlignStacksInChildOrderAndSkipsHiddenOnes) {
    kit::Panel parent(nullptr, "parent");
    struct Child {
        const char* name;
        kit::Align align;
        int size;  // height for top/bottom, width for left/right
        bool visible;
        QRect expected;
    };
    const Child cases[] = {
        {"top1", kit::Align::Top, 20, true, QRect(0, 0, 200, 20)},
        {"bottom1", kit::Align::Bottom, 20, true, QRect(0, 280, 200, 20)},
        {"top2", kit::Align::Top, 29, false, QRect()},
        {"top3", kit::Align::Top, 30, true, QRect(0, 20, 200, 30)},
        {"client", kit::Align::Client, 0, true, QRect(10, 50, 170, 200)},
        {"bottom2", kit::Align::Bottom, 30, true, QRect(0, 250, 200, 30)},
        {"left", kit::Align::Left, 10, true, QRect(0, 50, 10, 200)},
        {"right", kit::Align::Right, 20, true, QRect(180, 50, 20, 200)},
    };
    std::vector<std::unique_ptr<kit::Panel>> kids;
    for (const Child& c : cases) {
        auto p = std::make_unique<kit::Panel>(&parent, c.name);
        p->SetBounds(0, 0, c.size, c.size);
        p->SetVisible(c.visible);
        p->SetAlign(c.align);
        kids.push_back(std::move(p));
    }
    parent.SetBounds(0, 0, 200, 300);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (cases[i].visible) {
            EXPECT_EQ(Bounds(*kids[i]), cases[i].expected);
        }
    }
    // Showing the hidden top panel pushes the ones below it down at once.
    kids[2]->SetVisible(true);
    EXPECT_EQ(Bounds(*kids[2]), QRect(0, 20, 200, 29));
    EXPECT_EQ(Bounds(*kids[3]), QRect(0, 49, 200, 30));
    EXPECT_EQ(Bounds(*kids[4]).top(), 79);
    // Raising a child changes the painting order, never the alignment order.
    kids[3]->BringToFront();
    parent.SetBounds(0, 0, 200, 310);
    EXPECT_EQ(Bounds(*kids[3]), QRect(0, 49, 200, 30));
}

TEST(Layout, AnchorsFollowTheParentsSize) {
    struct Case {
        const char* name;
        bool left, top, right, bottom;
        QRect after;  // child designed at 10,20 50x30 in 200x100, parent grows by 40x60
    };
    const Case cases[] = {
        {"left top", true, true, false, false, QRect(10, 20, 50, 30)},
        {"left right", true, true, true, false, QRect(10, 20, 90, 30)},
        {"right only", false, true, true, false, QRect(50, 20, 50, 30)},
        {"all four", true, true, true, true, QRect(10, 20, 90, 90)},
        {"bottom only", true, false, false, true, QRect(10, 80, 50, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Panel parent(nullptr, "parent");
        parent.SetBounds(0, 0, 200, 100);
        kit::Panel child(&parent, "child");
        child.SetBounds(10, 20, 50, 30);
        child.SetAnchors(c.left, c.top, c.right, c.bottom);
        parent.SetBounds(0, 0, 240, 160);
        EXPECT_EQ(Bounds(child), c.after);
        parent.SetBounds(0, 0, 200, 100);
        EXPECT_EQ(Bounds(child), QRect(10, 20, 50, 30)) << "shrinking back restores it";
    }
}

TEST(Layout, ControlsAreFoundByNameAtAnyDepth) {
    kit::Form form("MainForm", u"Zelvanet");
    kit::Panel container(&form, "pnlContainer");
    kit::Panel basic(&container, "pnlBasic");
    kit::Label label(&basic, "lblBasicProfile", u"Profile");
    EXPECT_EQ(form.Find("pnlBasic"), &basic);
    EXPECT_EQ(form.FindAs<kit::Label>("lblBasicProfile"), &label);
    EXPECT_EQ(form.FindAs<kit::Panel>("lblBasicProfile"), nullptr) << "wrong kind";
    EXPECT_EQ(form.Find("bbBasicProf1"), nullptr);
    // Re-parenting moves the control in the tree; destruction takes it out.
    label.SetParent(&container);
    EXPECT_EQ(container.Children().back(), &label);
    EXPECT_EQ(basic.Children().size(), 0u);
    {
        kit::Panel temporary(&container, "pnlTemp");
        EXPECT_EQ(form.Find("pnlTemp"), &temporary);
    }
    EXPECT_EQ(form.Find("pnlTemp"), nullptr);
}

}  // namespace
