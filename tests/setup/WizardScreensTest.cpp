// The wizards on real widgets at the phone screens in both languages: the first run as
// start-up shows it on a new phone, then each wizard the menu opens, every page answered
// with its default. Each page must fit the screen; its picture is written for people to
// look at (<build>/screenshots/setup-*.png).
#include <QCoreApplication>
#include <QWidget>
#include <functional>
#include <ostream>
#include <string>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Panel.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/QuestionForm.h"
#include "ui/Setup.h"

namespace {

struct Screen {
    int Width, Height, Dpi;
    const char* Language;
};

std::string Suffix(const Screen& s) {
    return std::string(s.Language) + "-" + std::to_string(s.Width) + "x" + std::to_string(s.Height);
}

void PrintTo(const Screen& s, std::ostream* os) { *os << Suffix(s); }

class WizardScreensTest : public apptest::AppTest, public ::testing::WithParamInterface<Screen> {
protected:
    WizardScreensTest() {
        SetScreen(GetParam().Width, GetParam().Height, GetParam().Dpi);
        ChooseLanguage(GetParam().Language);
        ForgetFirstRun();
    }
};

// The bottom edge of a shown part, in the form's coordinates.
int BottomIn(kit::Form& form, kit::Control* part) {
    auto* widget = dynamic_cast<QWidget*>(part);
    return widget->mapTo(&form, QPoint(0, widget->height())).y();
}

TEST_P(WizardScreensTest, EveryPageFitsTheScreen) {
    const Screen& s = GetParam();
    std::string wizard = "firstrun";
    int page = 0;
    std::function<void(TQuestionForm&)> shoot = [&](TQuestionForm& q) {
        QCoreApplication::processEvents();
        ++page;
        SCOPED_TRACE(wizard + " page " + std::to_string(page));
        EXPECT_EQ(q.Form().Width(), s.Width);
        EXPECT_FALSE(q.lblText->Caption().empty());
        for (kit::Control* part : {static_cast<kit::Control*>(q.lblText), static_cast<kit::Control*>(q.cbCombo),
                                   static_cast<kit::Control*>(q.ebEdit)})
            if (dynamic_cast<QWidget*>(part)->isVisible()) {
                EXPECT_LE(BottomIn(q.Form(), part), q.Form().ClientHeight()) << "inside the screen";
            }
        char number[8];
        std::snprintf(number, sizeof number, "%02d", page);
        EXPECT_TRUE(q.Form().WriteSnapshot(
            apptest::ScreenshotPath("setup-" + Suffix(s) + "-" + wizard + "-" + number)));
        // Left open: closed without a key, the page takes its default answer.
        TZLVNQuestionDialog::AnswerNextQuestionForTesting(shoot);
    };
    TZLVNQuestionDialog::AnswerNextQuestionForTesting(shoot);

    ASSERT_TRUE(StartProgram());
    EXPECT_GE(page, 10);
    EXPECT_TRUE(Options()->GetOption(OptSetupWizard)->AsBool);
    EXPECT_NE(Options()->FindProfile("Cellular to Wifi"), nullptr);

    const struct {
        const char* Name;
        std::function<void()> Open;
    } wizards[] = {
        {"cellular", [] { ::Setup()->CellularWizard(false); }},
        {"wifi", [] { ::Setup()->WifiWizard(false); }},
        {"battery", [] { ::Setup()->BatteryWizard(); }},
        {"keepalive", [] { ::Setup()->KeepAliveWizard(); }},
        {"iprange", [] { ::Setup()->IPRangeWizard(); }},
    };
    for (const auto& w : wizards) {
        wizard = w.Name;
        page = 0;
        w.Open();
        EXPECT_GE(page, 1) << wizard;
    }
    TZLVNQuestionDialog::ClearAnswersForTesting();
}

INSTANTIATE_TEST_SUITE_P(Screens, WizardScreensTest,
                         ::testing::Values(Screen{240, 320, 96, "english"}, Screen{480, 640, 192, "english"},
                                           Screen{320, 240, 96, "english"}, Screen{240, 320, 96, "german"},
                                           Screen{480, 640, 192, "german"}, Screen{320, 240, 96, "german"}),
                         [](const auto& info) {
                             return std::string(info.param.Language) + std::to_string(info.param.Width) +
                                    "x" + std::to_string(info.param.Height);
                         });

}  // namespace
