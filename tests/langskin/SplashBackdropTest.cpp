// The start-up splash's backdrop: the phone's screen darkened behind the picture, made
// without a second full-screen copy, and no picture at all when the screen shows nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "kit/Form.h"
#include "tests/langskin/LangSkinFixture.h"
#include "ui/SplashForm.h"

namespace {

class SplashBackdropTest : public LangSkinTest {
  protected:
    SplashBackdropTest() {
        system.metrics.width = 240;
        system.metrics.height = 320;
        system.metrics.dpiX = system.metrics.dpiY = 96;
    }
    ~SplashBackdropTest() override { kit::SetMainForm(nullptr); }

    // The start-up form's colour at a point outside the picture.
    static QRgb Corner(TSplashForm& splash) {
        return splash.Form().grab().toImage().pixel(2, 2) & 0xFFFFFF;
    }
};

TEST_F(SplashBackdropTest, NothingOnTheScreenGivesBlackWithoutAPicture) {
    TSplashForm splash;
    splash.Show();
    EXPECT_TRUE(splash.Backdrop().isNull());
    EXPECT_EQ(Corner(splash), 0x000000u);
    splash.Hide();
}

TEST_F(SplashBackdropTest, TheMainWindowShowsThroughDarkened) {
    kit::Form main("MainForm", u"Zelvanet");
    main.SetColor(0x808080);
    main.Show();
    kit::SetMainForm(&main);
    TSplashForm splash;
    splash.Show();
    ASSERT_FALSE(splash.Backdrop().isNull());
    EXPECT_EQ(splash.Backdrop().size(), QSize(splash.Form().width(), splash.Form().height()));
    // 0x80 at 96/255 over black.
    const QRgb corner = Corner(splash);
    for (int shift : {0, 8, 16}) {
        SCOPED_TRACE(shift);
        EXPECT_LE(std::abs(static_cast<int>((corner >> shift) & 0xFF) - 0x80 * 96 / 255), 1);
    }
    splash.Hide();
    main.Hide();
}

}  // namespace
