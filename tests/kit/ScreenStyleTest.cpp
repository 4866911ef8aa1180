// The parts the widget style draws itself (drop-down arrow, check box, scroll bars, tree
// arrows) follow the phone screen's DPI, on the three screen shapes.
#include "kit/ScreenStyle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QStyleOptionComboBox>

#include "KitTestSupport.h"
#include "kit/CheckBox.h"
#include "kit/ComboBox.h"
#include "kit/Form.h"
#include "kit/ListBox.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/Screen.h"
#include "kit/TreeView.h"
#include "ui/DisplayScaling.h"

namespace {

// name labels the test instance and the snapshot file; the four numbers go to SetScreen.
struct Shape {
    const char* name;
    int width, height, dpi, bar;
};

class StyledParts : public testing::TestWithParam<Shape> {};

// The extent of the dark pixels of `area` in `shot`: how big the glyph drawn there is.
QSize GlyphSize(const QImage& shot, const QRect& area) {
    // The box starts empty and grows to the bounding rectangle of every pixel darker than gray 96.
    // With no dark pixel it stays empty, and its size of 0x0 fails the checks below.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 96) box |= QRect(x, y, 1, 1);
    return box.size();
}

TEST_P(StyledParts, ScaleWithTheScreen) {
    const Shape& s = GetParam();
    kittest::SetScreen(s.width, s.height, s.dpi, s.bar);
    kit::Form form("StyleDemo", u"Zelvanet");
    form.SetMenu(kit::Menu::FromTemplate({u"OK", u"Cancel"}));
    // Every control is placed in a 240 by 320 layout, whatever shape the screen has.
    auto* container = new kit::Panel(&form, "pnlContainer");
    container->SetBounds(0, 0, 240, 320);
    container->SetColor(0xFFFFFF);
    auto* combo = new kit::ComboBox(container, "cbCombo");
    combo->SetBounds(4, 4, 232, 22);
    combo->Add(u"WPA2 (AES)");
    combo->SetCurrentIndex(0);
    auto* check = new kit::CheckBox(container, "cbCheck", u"Show this again");
    check->SetBounds(4, 30, 232, 20);
    check->SetChecked(true);
    auto* list = new kit::ListBox(container, "lbLog");
    list->SetBounds(4, 54, 112, 120);
    // Forty rows in a list 120 high need a vertical scroll bar; the letters repeat every 26 rows.
    for (int i = 0; i < 40; ++i) list->Add(u"Line " + std::u16string(1, u'A' + i % 26));
    auto* tree = new kit::TreeView(container, "tvOptions");
    tree->SetBounds(124, 54, 112, 120);
    const auto root = tree->Add(0, u"Battery");
    tree->Add(root, u"Stop at");
    tree->Add(tree->Add(0, u"Keep-Alive"), u"Interval");
    // Only Battery is expanded, so both the open and the closed tree arrow are drawn.
    tree->SetExpanded(root, true);
    container->SetAlign(kit::Align::Client);
    ScaleControlTree(container);
    form.Show();
    // The condition is never true, so this pumps all 10 rounds to let layout and painting settle,
    // and its result is ignored.
    kittest::PumpUntil([] { return false; }, 10);

    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.subControls = QStyle::SC_All;
    // The arrow's rectangle comes from the style itself, the same rectangle it draws into.
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxArrow, combo);
    EXPECT_EQ(arrow.width(), kit::ScaleToScreen(18));
    const QImage comboShot = combo->grab().toImage();
    // Clipping to the grabbed image keeps GlyphSize from reading pixels outside it.
    const QSize glyph = GlyphSize(comboShot, arrow.intersected(comboShot.rect()));
    EXPECT_GE(glyph.width(), kit::ScaleToScreen(8)) << "the arrow is drawn at the screen's size";

    // The scroll bar only exists because the 40 rows overflow the list.
    EXPECT_EQ(list->verticalScrollBar()->width(), kit::ScaleToScreen(14));
    EXPECT_GE(check->style()->pixelMetric(QStyle::PM_IndicatorWidth), kit::ScaleToScreen(14));

    const QString dir = QStringLiteral(ZLVN_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    // One snapshot for each shape, named after it, such as Style-480x640.png.
    EXPECT_TRUE(form.WriteSnapshot(QDir(dir).filePath(QStringLiteral("Style-%1.png").arg(s.name))));
}

INSTANTIATE_TEST_SUITE_P(Phones, StyledParts,
                         testing::Values(Shape{"240x320", 240, 320, 96, 26},
                                         Shape{"480x640", 480, 640, 192, 52},
                                         Shape{"320x240", 320, 240, 96, 26}),
                         [](const testing::TestParamInfo<Shape>& info) {
                             // Instance names become s240x320, s480x640 and s320x240.
                             return std::string("s") + info.param.name;
                         });

}  // namespace
