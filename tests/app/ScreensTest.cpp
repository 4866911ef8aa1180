// The forms on different phone screens (scaling, the About window's logo orientation),
// in another language, and the pictures of them written for people to look at.
#include <ostream>
#include <string>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListBox.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "ui/AboutForm.h"
#include "ui/DisplayScaling.h"
#include "ui/QuestionForm.h"
#include "ui/SplashForm.h"
#include "ui/UIBasic.h"

namespace {

// Expected values per screen. Design units scale by effectiveDpi / 96: 20 units give 20 at 96, 20
// * 192 / 96 = 40 at 192 and 20 * 72 / 96 = 15 at 72, and the 4-unit margin gives 4, 8 and 3.
struct Screen {
    int width, height, dpi;
    int effectiveDpi;
    int stripHeight;     // dialog strips, 20 design units
    int textLeft;        // lblText's margin, 4 design units
    bool aboutVertical;  // the maker's logo stands at the right edge
    bool pictures;       // write the forms' pictures
};

// Gives, for example, "240x320". It names test instances and picture files, and the dpi is not
// part of it.
std::string Suffix(const Screen& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

void PrintTo(const Screen& s, std::ostream* os) { *os << Suffix(s); }

class ScreensTest : public apptest::AppTest, public ::testing::WithParamInterface<Screen> {
protected:
    // Screen and language are set in the constructor, before the test body calls StartProgram.
    ScreensTest() {
        const Screen& s = GetParam();
        SetScreen(s.width, s.height, s.dpi);
        ChooseLanguage("english");
    }
    // Does nothing for screens without pictures. Pending events are handled first so the form is
    // laid out before its snapshot is written.
    void Picture(kit::Form& form, const std::string& name) {
        if (!GetParam().pictures) return;
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.WriteSnapshot(apptest::ScreenshotPath("app-" + name + "-" + Suffix(GetParam()))));
    }
};

TEST_P(ScreensTest, FormsScaleToTheScreen) {
    const Screen& s = GetParam();
    ASSERT_TRUE(StartProgram());
    TZLVNMainWindow& window = *MainWindow();
    EXPECT_EQ(GetScreenDPI(), s.effectiveDpi);

    // The splash while start-up works.
    {
        TSplashForm splash;
        splash.Show();
        splash.SetStatus(u"Loading settings...");
        EXPECT_EQ(splash.lblStatus->Caption(), u"Loading settings...");
        EXPECT_EQ(splash.Form().Width(), s.width);
        EXPECT_EQ(splash.pnlSplash->Width(), ScaleX(200));
        // The status line fills the panel's client width minus 4 scaled units on each side.
        EXPECT_EQ(splash.lblStatus->Width(), splash.pnlSplash->ClientWidth() - 2 * ScaleX(4));
        Picture(splash.Form(), "SplashForm");
        // The braces pass an empty string.
        splash.SetStatus({});
        EXPECT_EQ(splash.lblStatus->Caption(), u"") << "an empty text clears the line";
        splash.Hide();
    }

    window.Form().Show();
    // Waits until the main window has let go of its own splash form.
    ASSERT_TRUE(apptest::PumpUntil([&] { return window.Splash == nullptr; }));
    EXPECT_EQ(window.Form().Width(), s.width);
    Picture(window.Form(), "MainForm");

    bool asked = false;
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
        asked = true;
        EXPECT_EQ(q.ImgTop->Height(), s.stripHeight);
        EXPECT_EQ(q.lblText->Left(), s.textLeft);
        EXPECT_EQ(q.lblText->Width(), q.pnlText->ClientWidth() - 2 * s.textLeft);
        EXPECT_EQ(q.lblCaption->FontHeight(), ScaleY(18));
        EXPECT_EQ(q.ebEdit->Width(), q.pnlEdit->ClientWidth() - 2 * s.textLeft);
        Picture(q.Form(), "QuestionForm");
        q.PressLeftKey();
    });
    const std::vector<std::u16string> items{u"English - English", u"German - Deutsch"};
    int index = 0;
    std::u16string name = u"My phone";
    // The list and the edit value go in as pointers, so the form has its combo and edit panels to
    // measure. The callback then answers with the left key.
    ShowQuestion(window.Handle(),
                 u"Sharing is active. Changing these settings now can interrupt the connection. "
                 u"Do you want to continue?",
                 u"Continue", u"Cancel", true, u"Warning", u"Show this warning again", true, &items,
                 &index, true, &name);
    EXPECT_TRUE(asked);

    TAboutForm about;
    about.Form().Show();
    QCoreApplication::processEvents();
    // Exactly one of the two logo panels is shown, chosen by the screen.
    EXPECT_EQ(about.pnlQNV->Visible(), s.aboutVertical);
    EXPECT_EQ(about.pnlQNH->Visible(), !s.aboutVertical);
    if (s.aboutVertical) {
        // Upright, the logo panel sits flush right, and the app line takes the remaining width
        // less 10 scaled units.
        EXPECT_EQ(about.pnlQNV->Left(), about.pnlContainer->ClientWidth() - about.pnlQNV->Width());
        EXPECT_EQ(about.lblApp->Width(),
                  about.pnlContainer->ClientWidth() - about.pnlQNV->Width() - ScaleX(10));
    } else {
        EXPECT_EQ(about.lblApp->Width(), ScaleX(240));
    }
    EXPECT_EQ(about.lblApp->Caption(), u"Zelvanet 1.30 (build 825)");
    Picture(about.Form(), "AboutForm");
    about.Form().Hide();

    // The log list after "Show log".
    window.MainMenu->Find("miShowLog")->Click();
    Picture(window.Form(), "MainForm-log");
}

// The 131-dpi square screen checks the 72 effective dpi and writes no pictures.
INSTANTIATE_TEST_SUITE_P(Screens, ScreensTest,
                         ::testing::Values(Screen{240, 320, 96, 96, 20, 4, false, true},
                                           Screen{480, 640, 192, 192, 40, 8, false, true},
                                           Screen{240, 240, 131, 72, 15, 3, true, false},
                                           Screen{320, 240, 96, 96, 20, 4, true, true}),
                         [](const auto& info) { return Suffix(info.param); });

class TranslationTest : public apptest::AppTest {};

TEST_F(TranslationTest, MenuPagesAndAboutFollowTheChosenLanguage) {
    // The language is chosen before start-up, so menus and pages are built in German.
    ChooseLanguage("german");
    ASSERT_TRUE(StartProgram());
    TZLVNMainWindow& window = *MainWindow();
    EXPECT_EQ(window.MainMenu->Find("miExit")->Caption(), u"Beenden");
    EXPECT_EQ(window.MainMenu->Find("miShowLog")->Caption(), u"Protokoll anzeigen");
    // The statistics pages are built on demand, and their labels can only be found after that.
    ASSERT_TRUE(UIBasic()->BuildStatisticsPages());
    auto* caption = window.Form().FindAs<kit::Label>("lblStatsOverviewCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Caption(), u"\u00DCbersicht");
    auto* clients = window.Form().FindAs<kit::Label>("lblStatsClientsCaption");
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(clients->Caption(), u"Ger\u00E4te");

    TAboutForm about;
    EXPECT_EQ(about.Form().Caption(), u"\u00DCber");
    EXPECT_EQ(about.Form().GetMenu()->Item(0)->Caption(), u"Schlie\u00DFen");
}

// A plain version gets "(build N)", while the BETA version gets the build number after a blank.
TEST(AboutLineTest, BetaVersionsShowTheBuildAfterABlank) {
    EXPECT_EQ(AboutAppLine(u"Zelvanet", u"1.30", u"825"), u"Zelvanet 1.30 (build 825)");
    EXPECT_EQ(AboutAppLine(u"Zelvanet", u"1.31 BETA", u"830"), u"Zelvanet 1.31 BETA 830");
}

}  // namespace
