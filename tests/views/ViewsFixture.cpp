/*
 * Prepares each views test. It installs the phone files into the simulated phone and wraps the
 * platform's system service in a screen whose metrics a test can change. It creates the Qt
 * application and the program's singletons, and the destructor tears them down in reverse order.
 * The file also provides helpers to pump events, write a form snapshot as a PNG file, type text
 * key by key into an edit, and list the controls that a form cuts off.
 */
#include "tests/views/ViewsFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>

#include "app/PhoneFilesInstall.h"
#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Text.h"
#include "platform/Platform.h"
#include "settings/Options.h"
#include "ui/Languages.h"
#include "ui/PortMappingEditForm.h"
#include "ui/QuestionForm.h"
#include "ui/Skin.h"

namespace viewstest {
namespace {
// Qt keeps references to argc and argv, so they live at namespace scope and outlive every
// Application.
int gArgc = 1;
char gArg0[] = "zlvn_views_tests";
char* gArgv[] = {gArg0, nullptr};

// Walks the control tree depth first and skips hidden children. A control is outside when its
// rectangle in form coordinates crosses the form width or the client height. A label's text is cut
// when a wrapped label needs more height at its width, or an unwrapped one needs more width. Each
// offender appends its name with "(outside) " or "(text) ".
void CheckTree(kit::Control& control, kit::Form& form, std::string& offenders) {
    for (kit::Control* child : control.Children()) {
        QWidget* w = child->Widget();
        if (!child->Visible() || !w->isVisibleTo(&form)) continue;
        const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
        const bool outside = r.left() < 0 || r.top() < 0 || r.right() >= form.width() ||
                             r.bottom() >= form.ClientHeight();
        bool textTooWide = false;
        if (auto* label = dynamic_cast<kit::Label*>(child)) {
            textTooWide = label->WordWrap()
                              ? label->heightForWidth(label->width()) > label->height()
                              : label->fontMetrics().horizontalAdvance(label->text()) > label->width();
        }
        if (outside || textTooWide) offenders += child->Name() + (outside ? "(outside) " : "(text) ");
        CheckTree(*child, form, offenders);
    }
}
}  // namespace

const ScreenShape kScreenShapes[3] = {
    {"240x320", 240, 320, 96},
    {"480x640", 480, 640, 192},
    {"320x240", 320, 240, 96},
};

ViewsTest::ViewsTest(const std::string& language) {
    std::string error;
    InstallPhoneFiles(ZLVN_PHONE_FILES_DIR, phone.Root(), &error);
    EXPECT_EQ(error, "");
    // The real system service is kept in screen.inner before the service set is reinstalled with
    // screen in its place.
    screen.inner = platform::Sys().system;
    platform::Services services = platform::Sys();
    services.system = &screen;
    platform::Install(services);
    app = std::make_unique<kit::Application>(gArgc, gArgv);
    app->InstallServices();
    RegWriteString(TZLVNLanguages::kSettingPath, language);
    CreateOptions();
    CreateLogger();
    CreateSkin();
    CreateLanguages();
    CreateQuestionDialog();
}

// Destroys the singletons in reverse creation order and clears both answer queues, so no queued
// answer reaches the next test. The application goes last.
ViewsTest::~ViewsTest() {
    DestroyQuestionDialog();
    DestroyLanguages();
    DestroySkin();
    DestroyLogger();
    DestroyOptions();
    TZLVNQuestionDialog::ClearAnswersForTesting();
    TPortMappingEditForm::ClearAnswersForTesting();
    app.reset();
}

void ViewsTest::SetScreen(int width, int height, int dpi) {
    // The third field scales with dpi from 26 at 96 dpi, so 192 dpi gives 52.
    screen.metrics = platform::ScreenMetrics{width, height, 26 * dpi / 96, dpi, dpi};
}

void ViewsTest::Snapshot(kit::Form& form, const std::string& name) {
    ProcessEvents();
    QDir().mkpath(ZLVN_SCREENSHOT_DIR);
    EXPECT_TRUE(form.WriteSnapshot(
        QDir(ZLVN_SCREENSHOT_DIR).filePath(QString::fromStdString(name) + ".png")));
}

void ViewsTest::ProcessEvents() {
    // Three passes also run events posted while earlier ones were handled.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void TypeInto(kit::Edit& edit, const std::u16string& text) {
    edit.setFocus();
    // Moves the cursor to the end without selecting, so typed text is appended.
    edit.end(false);
    for (char16_t c : text) {
        const QString s(QChar(static_cast<ushort>(c)));
        // Each character is sent as a press and a release with key code 0, carrying the character
        // as text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, s);
        QCoreApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, s);
        QCoreApplication::sendEvent(&edit, &release);
    }
}

std::string ClippedControls(kit::Form& form) {
    std::string offenders;
    CheckTree(form, form, offenders);
    return offenders;
}

}  // namespace viewstest
