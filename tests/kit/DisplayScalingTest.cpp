/*
 * Checks the display-scaling helpers against a table of phone screens, each set through SetScreen
 * on the fake phone. One test compares the reported DPI, orientation, logical size and
 * ScaleX/ScaleY results with the table. The other builds a tree in 240 x 320 design units, lets
 * the container fill the form, runs ScaleControlTree and compares bounds, font height and list
 * column widths. A last test covers a DPI of 0.
 */
#include "ui/DisplayScaling.h"

#include <gtest/gtest.h>

#include <QRect>

#include "KitTestSupport.h"
#include "kit/BitBtn.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Panel.h"
#include "kit/Screen.h"

namespace {

QRect Bounds(kit::Control& c) { return QRect(c.Left(), c.Top(), c.Width(), c.Height()); }

// dpi is what the fake reports, and effectiveDpi is what GetScreenDPI must return. The logical
// sizes equal pixels × 96 / effectiveDpi, e.g. 480 × 96 / 192 = 240 and 800 × 96 / 192 = 400.
struct Screen {
    const char* name;
    int width, height, dpi, bar;
    int effectiveDpi, logicalWidth, logicalHeight;
    bool landscape;
    // A dialog designed for 240 x 320, scaled on this screen:
    QRect label;    // 4, 4, 232 x 21, anchored left and right
    QRect button;   // 200, 4, 36 x 20, anchored right
    QRect strip;    // top-aligned, height 20
    QRect text;     // client-aligned below the strip
    int font;       // 14
    int columns[2]; // 40, 100
};

class DisplayScaling : public testing::TestWithParam<Screen> {};

TEST_P(DisplayScaling, MetricsAndUnits) {
    const Screen& s = GetParam();
    kittest::SetScreen(s.width, s.height, s.dpi, s.bar);
    EXPECT_EQ(GetScreenDPI(), s.effectiveDpi);
    EXPECT_EQ(kit::PhoneScreenDpi(), s.effectiveDpi) << "the kit draws at the layouts' DPI";
    EXPECT_EQ(IsLandscape(), s.landscape);
    EXPECT_EQ(GetLogicalScreenWidth(), s.logicalWidth);
    EXPECT_EQ(GetLogicalScreenHeight(), s.logicalHeight);
    EXPECT_EQ(ScaleY(20), s.strip.height());
    EXPECT_EQ(ScaleX(36), s.button.width());
}

TEST_P(DisplayScaling, ControlTreeHonoursAlignAnchorsFontsAndColumns) {
    const Screen& s = GetParam();
    kittest::SetScreen(s.width, s.height, s.dpi, s.bar);
    kit::Form form("ScaleForm", u"Zelvanet");
    kit::Panel container(&form, "pnlContainer");
    container.SetBounds(0, 0, 240, 320);  // design size, before it fills the form
    kit::Panel strip(&container, "ImgTop");
    strip.SetBounds(0, 0, 240, 20);
    strip.SetAlign(kit::Align::Top);
    kit::Panel text(&container, "pnlText");
    text.SetAlign(kit::Align::Client);
    kit::Label label(&text, "lblText", u"Text");
    label.SetBounds(4, 4, 232, 21);
    label.SetAnchors(true, true, true, false);
    label.SetFontHeight(14);
    kit::BitBtn button(&text, "bbRight");
    button.SetBounds(200, 4, 36, 20);
    button.SetAnchors(false, true, true, false);
    kit::ListView list(&text, "lvList");
    list.AddColumn(u"A", 40);
    list.AddColumn(u"B", 100);
    // The form's way: the container fills the form first, then the tree is scaled.
    container.SetAlign(kit::Align::Client);
    ScaleControlTree(&container);
    // The container spans the client area, the screen height minus the bar, e.g. 480 x 588 on
    // vga_portrait.
    EXPECT_EQ(Bounds(container), QRect(0, 0, s.width, s.height - s.bar));
    EXPECT_EQ(Bounds(strip), s.strip);
    EXPECT_EQ(Bounds(text), s.text);
    EXPECT_EQ(Bounds(label), s.label);
    EXPECT_EQ(Bounds(button), s.button);
    EXPECT_EQ(label.FontHeight(), s.font);
    EXPECT_EQ(list.ColumnWidth(0), s.columns[0]);
    EXPECT_EQ(list.ColumnWidth(1), s.columns[1]);
}

// At 192 DPI every design number doubles. On the square screen the scale is 72 / 96 = 0.75, so 20
// becomes 15, 36 becomes 27, and the 14 font becomes 10.5, rounded to 11. Anchored edges keep
// their margin, so the label widens to 240 − 3 − 3 = 234 and the right-anchored button sits at 240
// − 3 − 27 = 210.
INSTANTIATE_TEST_SUITE_P(
    Screens, DisplayScaling,
    testing::Values(
        Screen{"qvga_portrait", 240, 320, 96, 26, 96, 240, 320, false, QRect(4, 4, 232, 21),
               QRect(200, 4, 36, 20), QRect(0, 0, 240, 20), QRect(0, 20, 240, 274), 14,
               {40, 100}},
        Screen{"vga_portrait", 480, 640, 192, 52, 192, 240, 320, false, QRect(8, 8, 464, 42),
               QRect(400, 8, 72, 40), QRect(0, 0, 480, 40), QRect(0, 40, 480, 548), 28,
               {80, 200}},
        // Square counts as landscape: 3.33 inches across give 72 DPI.
        Screen{"square", 240, 240, 131, 26, 72, 320, 320, true, QRect(3, 3, 234, 16),
               QRect(210, 3, 27, 15), QRect(0, 0, 240, 15), QRect(0, 15, 240, 199), 11,
               {30, 75}},
        Screen{"qvga_landscape", 320, 240, 96, 26, 96, 320, 240, true, QRect(4, 4, 312, 21),
               QRect(280, 4, 36, 20), QRect(0, 0, 320, 20), QRect(0, 20, 320, 194), 14,
               {40, 100}},
        Screen{"wvga_portrait", 480, 800, 192, 52, 192, 240, 400, false, QRect(8, 8, 464, 42),
               QRect(400, 8, 72, 40), QRect(0, 0, 480, 40), QRect(0, 40, 480, 708), 28,
               {80, 200}}),
    [](const testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

// A DPI of 0 falls back to 96, so scaling leaves design units unchanged.
TEST(DisplayScalingEdges, BrokenDpiFallsBackToDesignDpi) {
    kittest::SetScreen(240, 320, 0);
    EXPECT_EQ(GetScreenDPI(), 96);
    EXPECT_EQ(ScaleX(10), 10);
}

}  // namespace
