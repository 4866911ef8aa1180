// Skin pictures on real kit widgets (Qt offscreen) and form and menu translation over
// kit controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>

#include "kit/BitBtn.h"
#include "kit/ComboBox.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "tests/langskin/LangSkinFixture.h"
#include "ui/Languages.h"
#include "ui/Skin.h"
#include "ui/SkinBackgroundPaint.h"
#include "ui/SkinBitBtn.h"

namespace {

// Colours are 0xRRGGBB; PixelAt strips the alpha byte, so grabbed pixels compare directly with
// these.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGray = 0x808080, kGreen = 0x00FF00;

// Renders the widget offscreen with grab() and masks off alpha, so the result is a plain 24-bit
// colour.
uint32_t PixelAt(QWidget& widget, int x, int y) {
    return widget.grab().toImage().pixel(x, y) & 0xFFFFFF;
}

class SkinControlsTest : public LangSkinTest {
  protected:
    // The go-down and go-disabled pictures name go-normal as their base, so decoding them depends
    // on go-normal's entry. The skin is loaded at once, so every test starts with these four
    // entries and no use counts.
    SkinControlsTest() {
        PutFile(u"base.gfx",
                GfxImage({{"dialog\\top", "", Solid(8, 2, kRed)},
                          {"buttons\\go-normal", "", Solid(4, 4, kRed)},
                          {"buttons\\go-down", "buttons\\go-normal", Solid(4, 4, kBlue)},
                          {"buttons\\go-disabled", "buttons\\go-normal", Solid(4, 4, kGray)}}));
        skin = std::make_unique<TZLVNSkin>();
        skin->LoadSkin();
    }
    // Precondition: the name must be in the loaded skin. FindEntry answers -1 for a miss, and that
    // index would not be valid here.
    TZLVNSkinEntry& EntryOf(const char* name) {
        return skin->Entries[static_cast<size_t>(skin->FindEntry(name))];
    }

    std::unique_ptr<TZLVNSkin> skin;
};

// A failed lookup must leave the panel untouched. A found one paints the panel and holds one use
// of the entry for as long as the panel lives.
TEST_F(SkinControlsTest, PanelsShowTheirPictureStretched) {
    auto panel = std::make_unique<kit::Panel>(nullptr, "ImgTop");
    panel->SetBounds(0, 0, 40, 10);
    panel->SetColor(0xFF0000);  // blue in the platform's colour order
    skin->SetSection("dialog");
    // No helper is made for an unknown name, so the panel still shows its own colour at (20,5).
    EXPECT_EQ(skin->NewBackgroundPaint(panel.get(), "nothing"), nullptr);
    EXPECT_EQ(PixelAt(*panel, 20, 5), kBlue);
    TZLVNSkinBackgroundPaint* paint = skin->NewBackgroundPaint(panel.get(), "top");
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->Name(), "DIALOG\\TOP");
    EXPECT_EQ(PixelAt(*panel, 20, 5), kRed);
    // The far corner of the 40x10 panel is covered too, not only the 8x2 area at the origin.
    EXPECT_EQ(PixelAt(*panel, 39, 9), kRed);
    EXPECT_EQ(EntryOf("dialog\\top").BitmapUses, 1);
    panel.reset();  // the helper goes with its panel and gives its use back
    EXPECT_EQ(EntryOf("dialog\\top").BitmapUses, 0);
    EXPECT_EQ(EntryOf("dialog\\top").Bitmap, nullptr);
}

// One copy of a picture in memory: the packed bytes go once decoded, and the panel paints
// from the decoded pixels themselves, which stay alive for it after the skin is gone.
TEST_F(SkinControlsTest, APictureIsHeldOnceAndOutlivesTheSkin) {
    auto panel = std::make_unique<kit::Panel>(nullptr, "ImgTop");
    panel->SetBounds(0, 0, 40, 10);
    skin->SetSection("dialog");
    TZLVNSkinBackgroundPaint* paint = skin->NewBackgroundPaint(panel.get(), "top");
    ASSERT_NE(paint, nullptr);
    const TZLVNSkinEntry& entry = EntryOf("dialog\\top");
    ASSERT_NE(entry.Bitmap, nullptr);
    // The packed bytes are dropped as soon as the picture is decoded, because nobody asked for
    // them through GetData.
    EXPECT_EQ(entry.Data, nullptr);
    EXPECT_EQ(skin->SharedBitmap("dialog\\top"), entry.Bitmap);
    // A weak_ptr observes without adding a count, so the two counted holders are exactly the skin
    // entry and the panel.
    const std::weak_ptr<const TSkinBitmap> pixels = entry.Bitmap;
    EXPECT_EQ(pixels.use_count(), 2);  // the skin's entry and the panel's image

    // Bytes someone holds through GetData stay when the picture is decoded.
    int32_t size = 0;
    ASSERT_NE(skin->GetData(&size, "buttons\\go-normal"), nullptr);
    ASSERT_NE(skin->GetBitmap("buttons\\go-normal"), nullptr);
    EXPECT_NE(EntryOf("buttons\\go-normal").Data, nullptr);
    skin->ReleaseBitmap("buttons\\go-normal");
    skin->ReleaseData("buttons\\go-normal");

    // Freeing the skin leaves one shared reference, held by the panel, so the pixels stay alive
    // and still paint.
    skin.reset();
    EXPECT_FALSE(pixels.expired());
    EXPECT_EQ(PixelAt(*panel, 20, 5), kRed);
    panel.reset();
    EXPECT_TRUE(pixels.expired());
}

TEST_F(SkinControlsTest, ButtonsDrawThePictureOfEachState) {
    kit::Form form("ButtonForm", u"Zelvanet");
    // Deleting the button explicitly later detaches it from the form first, so the form does not
    // free it twice.
    auto* button = new kit::BitBtn(&form, "bbGo", u"Go");  // owned by the form
    button->SetBounds(0, 0, 30, 30);
    form.show();
    int presses = 0;
    // The hook is static and captures a local, so it is cleared again before the test returns.
    TZLVNSkinBitBtn::ButtonFeedback() = [&presses] { ++presses; };
    skin->SetSection("buttons");
    ASSERT_NE(skin->NewBitBtn(button, "go"), nullptr);
    EXPECT_EQ(EntryOf("buttons\\go-normal").BitmapUses, 0);  // nothing unpacked before drawn

    // The cases run in order and each setup builds on the state left by the one before. The last
    // case is therefore disabled while still pushed and focused, and gray must win over the down
    // picture.
    struct Case {
        const char* name;
        std::function<void()> setup;
        uint32_t color;
    } cases[] = {
        {"normal", [] {}, kRed},
        {"focused takes the selected picture, here the normal one", [&] { button->SetFocus(); },
         kRed},
        {"pushed", [&] { button->setDown(true); }, kBlue},
        {"disabled", [&] { button->SetEnabled(false); }, kGray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        EXPECT_EQ(PixelAt(*button, 15, 15), c.color);
    }
    // There is no go-selected picture, so the selected state falls back to go-normal and takes a
    // second use of it. Down and disabled hold their own entries.
    EXPECT_EQ(EntryOf("buttons\\go-normal").BitmapUses, 2);  // normal and selected
    // Enabled and not pushed again, so the mouse press below reaches the button and fires the hook
    // once.
    button->SetEnabled(true);
    button->setDown(false);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    EXPECT_EQ(presses, 1);
    TZLVNSkinBitBtn::ButtonFeedback() = nullptr;
    // Destroying the button gives back every use it took, across all the entries of its set.
    delete button;
    EXPECT_EQ(EntryOf("buttons\\go-normal").BitmapUses, 0);
    EXPECT_EQ(EntryOf("buttons\\go-down").BitmapUses, 0);
}

// Only 1, 2, 3 and 4 get pictures of their own; 3 and 4 both show Selected. Every other value,
// including 5 and -1, falls back to Normal.
TEST_F(SkinControlsTest, StatesMapToPictures) {
    struct Case {
        int drawState;
        TZLVNSkinBitBtn::State picture;
    } cases[] = {{0, TZLVNSkinBitBtn::Normal},   {1, TZLVNSkinBitBtn::Disabled},
                 {2, TZLVNSkinBitBtn::Down},     {3, TZLVNSkinBitBtn::Selected},
                 {4, TZLVNSkinBitBtn::Selected}, {5, TZLVNSkinBitBtn::Normal},
                 {-1, TZLVNSkinBitBtn::Normal}};
    for (const Case& c : cases)
        EXPECT_EQ(TZLVNSkinBitBtn::PictureFor(c.drawState), c.picture) << c.drawState;
}

// No section is set, so the full name is given. The panel paints from pixels it shares, and the
// skin is freed while the panel still exists.
TEST_F(SkinControlsTest, ControlsOutliveTheSkin) {
    auto panel = std::make_unique<kit::Panel>(nullptr, "ImgTop");
    panel->SetBounds(0, 0, 16, 4);
    ASSERT_NE(skin->NewBackgroundPaint(panel.get(), "dialog\\top"), nullptr);
    skin.reset();  // shut-down frees the skin before the last windows close
    EXPECT_EQ(PixelAt(*panel, 8, 2), kRed);
    panel.reset();
}

// A multi-line value fills a combo box one item per line, so "Fast\r\nSlow" replaces the single
// item with two.
TEST_F(SkinControlsTest, FormsAndMenusAreTranslatedByName) {
    PutFile(
        u"english\\english.lang",
        LangImage({{"lang", {{"master", u"master"}}},
                   {"main", {{"caption", u"Main"}}},
                   {"main_pnlStatsNAT",
                    {{"lblStatsNATCaption", u"Address translation"}, {"cbMode", u"Fast\r\nSlow"}}},
                   {"main_menu_MainMenu", {{"miConnect", u"Connect now"}, {"miExit", u""}}}}));
    TZLVNLanguages languages;
    languages.LoadLanguages();
    kit::Panel page(nullptr, "pnlStatsNAT");
    auto* inner = new kit::Panel(&page, "pnlInner");
    auto* caption = new kit::Label(inner, "lblStatsNATCaption", u"NAT");
    auto* mode = new kit::ComboBox(&page, "cbMode");
    mode->SetItemCount(1);
    mode->SetItemText(0, u"Only");
    // The section is "main_" joined to the page name, and controls are matched by name at any
    // depth below the page.
    languages.TranslateForm("main", {&page});
    EXPECT_EQ(caption->Caption(), u"Address translation");  // found below a child panel
    ASSERT_EQ(mode->ItemCount(), 2);
    EXPECT_EQ(mode->ItemText(1), u"Slow");
    // "caption" exists only in the main section, so the bare lookup is answered from there.
    EXPECT_EQ(languages.Translate("caption"), u"Main");

    // Names without an entry in the section, such as miProfile, keep their given caption. miExit
    // is translated to an empty string, and its item at index 3 ends up with a single space.
    std::unique_ptr<kit::Menu> menu = languages.NewTranslatedMenu(
        {u"Connect", u"(", u"Profile", u")", u"-", u"Exit"},
        {{"miConnect", 0}, {"miProfile", 1}, {"miExit", 3}}, "main_menu_MainMenu");
    ASSERT_NE(menu->Find("miConnect"), nullptr);
    EXPECT_EQ(menu->Find("miConnect")->Caption(), u"Connect now");
    EXPECT_EQ(menu->Find("miProfile")->Caption(), u"Profile");
    EXPECT_EQ(menu->Item(3)->Caption(), u" ");
}

}  // namespace
