// Builds two small demo forms as the program's dialogs are built (design units, fill,
// scale) and writes pictures of them for people to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "KitTestSupport.h"
#include "kit/BitBtn.h"
#include "kit/CheckBox.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/Snapshot.h"
#include "ui/DisplayScaling.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;
// Strip colour; the screen test below expects exactly QColor(0, 0x80, 0) at a pixel of the bottom
// strip.
constexpr kit::Color kStrip = 0x008000;

// Adds a 240 x 20 strip in design units. With Top or Bottom alignment only its height of 20
// counts, because the parent's layout stretches it to the full width. The parent owns the panel,
// so callers may drop the returned pointer.
kit::Panel* Strip(kit::Control* parent, const std::string& name, kit::Align align) {
    auto* p = new kit::Panel(parent, name);  // Qt parent owns it
    p->SetBounds(0, 0, 240, 20);
    p->SetAlign(align);
    p->SetColor(kStrip);
    return p;
}

// A question: caption, text, drop-down list, edit box and two soft keys.
std::unique_ptr<kit::Form> QuestionDemo() {
    auto form = std::make_unique<kit::Form>("DemoQuestion", u"Zelvanet");
    form->SetMenu(kit::Menu::FromTemplate({u"OK", u"Cancel"}));
    auto* container = new kit::Panel(form.get(), "pnlContainer");
    container->SetBounds(0, 0, 240, 320);
    container->SetColor(kWhite);
    Strip(container, "ImgTop", kit::Align::Top);
    Strip(container, "ImgBottom", kit::Align::Bottom);
    auto* pnlCaption = new kit::Panel(container, "pnlCaption");
    pnlCaption->SetBounds(0, 0, 240, 29);
    pnlCaption->SetAlign(kit::Align::Top);
    pnlCaption->SetColor(kWhite);
    auto* caption = new kit::Label(pnlCaption, "lblCaption", u"Wi-Fi network");
    caption->SetBounds(4, 4, 232, 21);
    caption->SetFontHeight(18);
    caption->SetFontBold(true);
    caption->SetTextColor(0x0000FF);
    caption->SetTextAlign(kit::TextAlign::Center);
    auto* pnlCheck = new kit::Panel(container, "pnlCheck");
    pnlCheck->SetBounds(0, 0, 240, 30);
    pnlCheck->SetAlign(kit::Align::Top);
    pnlCheck->SetColor(kWhite);
    auto* check = new kit::CheckBox(pnlCheck, "cbCheck", u"Show this again");
    check->SetBounds(4, 4, 232, 20);
    check->SetChecked(true);
    auto* pnlEdit = new kit::Panel(container, "pnlEdit");
    pnlEdit->SetBounds(0, 0, 240, 30);
    pnlEdit->SetAlign(kit::Align::Bottom);
    pnlEdit->SetColor(kWhite);
    auto* edit = new kit::Edit(pnlEdit, "ebEdit");
    edit->SetBounds(4, 4, 232, 22);
    edit->SetText(u"ZelvanetAP");
    auto* pnlCombo = new kit::Panel(container, "pnlCombo");
    pnlCombo->SetBounds(0, 0, 240, 30);
    pnlCombo->SetAlign(kit::Align::Bottom);
    pnlCombo->SetColor(kWhite);
    auto* combo = new kit::ComboBox(pnlCombo, "cbCombo");
    combo->SetBounds(4, 4, 232, 22);
    combo->Add(u"WPA2 (AES)");
    combo->SetCurrentIndex(0);
    auto* pnlText = new kit::Panel(container, "pnlText");
    // Takes what the aligned panels leave. The tops use 20 + 29 + 30 = 79 and the bottoms 20 + 30
    // + 30 = 80 of the 320, so this panel is 240 x 161 when the label below is made.
    pnlText->SetAlign(kit::Align::Client);
    pnlText->SetColor(kWhite);
    auto* text = new kit::Label(pnlText, "lblText",
                                u"Enter the name of the network that other devices will "
                                u"see, and choose how it is protected.");
    text->SetBounds(4, 4, 232, 100);
    // Anchored on all four sides inside the 161-high panel, the label keeps 4-unit side and top
    // margins and a bottom margin of 161 − 4 − 100 = 57 as the panel is resized.
    text->SetAnchors(true, true, true, true);
    text->SetFontHeight(14);
    text->SetWordWrap(true);
    // The container fills the form's client area only now, after every child was laid out in the
    // 240 x 320 design size, and the aligned and anchored children follow it. ScaleControlTree
    // then converts the design units for the current screen.
    container->SetAlign(kit::Align::Client);
    ScaleControlTree(container);
    return form;
}

// The one-screen face: a 3 x 2 grid of big buttons between the strips.
std::unique_ptr<kit::Form> ButtonsDemo() {
    auto form = std::make_unique<kit::Form>("DemoButtons", u"Zelvanet");
    form->SetMenu(kit::Menu::FromTemplate({u"Connect", u"(", u"Home", u")", u"Options", u"(",
                                           u"Exit", u")"}));
    auto* container = new kit::Panel(form.get(), "pnlContainer");
    container->SetBounds(8, 8, 240, 200);
    container->SetColor(kWhite);
    Strip(container, "ImgTop", kit::Align::Top);
    Strip(container, "ImgBottom", kit::Align::Bottom);
    auto* grid = new kit::Panel(container, "pnlBasicMain");
    grid->SetAlign(kit::Align::Client);
    grid->SetColor(kWhite);
    // Index 4 is an empty slot, with no caption and disabled below; index 0 becomes the default
    // button.
    const char16_t* captions[] = {u"3G-WiFi", u"3G-USB", u"3G-BT", u"WiFi-USB", u"", u"Quit"};
    std::vector<kit::BitBtn*> buttons;
    for (int i = 0; i < 6; ++i) {
        auto* b = new kit::BitBtn(grid, "bbBasic" + std::to_string(i), captions[i]);
        b->SetEnabled(i != 4);
        b->SetDefault(i == 0);
        // Owner drawing as a skin does it: one picture per state.
        b->onDrawState = [](kit::BitBtn& btn, QPainter& p, int state) {
            // Built once, on first use. The state picks a fill, clamped to 0..4, so a negative
            // state paints with the first entry and any state above 4 with the last. States 3 and
            // 4 also get the thicker pen.
            static const QColor fill[] = {QColor(0x2e, 0x7d, 0x32), QColor(0xbd, 0xbd, 0xbd),
                                          QColor(0x1b, 0x5e, 0x20), QColor(0x43, 0xa0, 0x47),
                                          QColor(0x43, 0xa0, 0x47)};
            // Insets 1 on the top and left and 2 on the right and bottom, so a 66 x 66 button
            // draws in QRect(1, 1, 63, 63).
            const QRect r = btn.rect().adjusted(1, 1, -2, -2);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(fill[std::clamp(state, 0, 4)]);
            p.setPen(QPen(QColor(0x10, 0x40, 0x10), state == 3 || state == 4 ? 3 : 1));
            p.drawRoundedRect(r, 8, 8);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, btn.text());
            return true;
        };
        buttons.push_back(b);
    }
    // Copies the pointer vector into the lambda; the grid owns the buttons. The spare width goes
    // into four equal gaps and the spare height into three. On 240 x 320 the grid is 240 x 254
    // (294 client minus two 20 strips), so gx = (240 − 198) / 4 = 10.5 and the columns start at
    // 11, 87 and lround(163.5) = 164. Likewise gy = (254 − 132) / 3 ≈ 40.67, which puts the rows
    // at 41 and 147.
    grid->onResize = [buttons](kit::Control& c) {
        const int bw = ScaleX(66), bh = ScaleY(66);
        const double gx = (c.Width() - 3.0 * bw) / 4, gy = (c.Height() - 2.0 * bh) / 3;
        for (int i = 0; i < 6; ++i) {
            const int col = i % 3, row = i / 3;
            buttons[i]->SetBounds(static_cast<int>(std::lround((col + 1) * gx + col * bw)),
                                  static_cast<int>(std::lround((row + 1) * gy + row * bh)), bw, bh);
        }
    };
    container->SetAlign(kit::Align::Client);
    ScaleControlTree(container);
    // Called by hand once after scaling. The buttons were made without bounds and get their places
    // from the final grid size in screen pixels.
    grid->onResize(*grid);
    return form;
}

// One screen to render on. name goes into the picture file names, and bar is the soft-key bar
// height in pixels.
struct DemoScreen {
    const char* name;
    int width, height, dpi, bar;
};

class DemoScreens : public testing::TestWithParam<DemoScreen> {};

// SetScreen runs first so both demos size and scale for this screen. Each demo is then shown and
// written as <form name>-<screen name>.png into ZLVN_SCREENSHOT_DIR.
TEST_P(DemoScreens, WritePictures) {
    const DemoScreen& s = GetParam();
    kittest::SetScreen(s.width, s.height, s.dpi, s.bar);
    const QString dir = QStringLiteral(ZLVN_SCREENSHOT_DIR);
    for (auto* build : {&QuestionDemo, &ButtonsDemo}) {
        std::unique_ptr<kit::Form> form = build();
        form->Show();
        // The predicate never holds, so this just runs the event loop for about 10 ms before the
        // picture is taken.
        kittest::PumpUntil([] { return false; }, 10);
        const QString file = QDir(dir).filePath(QString::fromStdString(form->Name()) + "-" +
                                                s.name + ".png");
        QDir().mkpath(dir);
        ASSERT_TRUE(form->WriteSnapshot(file));
        const QImage shot(file);
        EXPECT_EQ(shot.size(), QSize(s.width, s.height));
        // The soft-key bar is at the bottom, the green strip right above it.
        const QColor above(shot.pixel(s.width / 2, s.height - s.bar - 2));
        EXPECT_EQ(above, QColor(0, 0x80, 0));
    }
}

// The generator names the cases s240x320 and so on, while the name field only feeds the file
// names.
INSTANTIATE_TEST_SUITE_P(Phones, DemoScreens,
                         testing::Values(DemoScreen{"240x320", 240, 320, 96, 26},
                                         DemoScreen{"480x640", 480, 640, 192, 52},
                                         DemoScreen{"320x240", 320, 240, 96, 26}),
                         [](const testing::TestParamInfo<DemoScreen>& info) {
                             return std::string("s") + std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
