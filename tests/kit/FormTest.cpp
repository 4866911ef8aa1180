/*
 * Exercises kit::Form on the fake phone from KitTestSupport, whose metrics set each form's size
 * and soft-key bar. The modal tests run ShowModal's nested loop and end it from timers or posted
 * closes, and the onClose hook may refuse a close. Further tests cover foreground handles, PNG
 * snapshots written to the folder named in ZELVANET_SNAPSHOT_DIR, the startup quit switch, the
 * main form ending QtMessageLoop::Run, a capture of the whole phone screen, and the cursor and
 * clipboard calls of the GUI system service.
 */
#include "kit/Form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include "KitTestSupport.h"
#include "kit/Application.h"
#include "kit/GuiSystemInfo.h"
#include "kit/Menu.h"
#include "kit/MenuBar.h"
#include "kit/QtMessageLoop.h"
#include "kit/Screen.h"
#include "kit/Snapshot.h"
#include "kit/Timer.h"
#include "platform/Platform.h"

namespace {

// Sets an environment variable for one scope and unsets it at the end. Only the pointer to the
// name is kept, so the name must outlive the object, as the string literals used here do.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(name_); }

private:
    const char* name_;
};

// The form takes the screen's size, its client height leaves room for the bar, and after Show the
// bar lies along the bottom. On 480 x 640 with bar 52 the bar is QRect(0, 588, 480, 52).
TEST(Form, SizeComesFromThePhoneScreen) {
    struct Case {
        int w, h, bar;
    };
    for (const Case& c : {Case{240, 320, 26}, Case{480, 640, 52}, Case{320, 240, 26}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        kittest::SetScreen(c.w, c.h, 96, c.bar);
        kit::Form form("SizeForm", u"Zelvanet");
        EXPECT_EQ(form.Width(), c.w);
        EXPECT_EQ(form.Height(), c.h);
        EXPECT_EQ(form.ClientHeight(), c.h - c.bar);
        form.Show();
        EXPECT_EQ(form.Bar()->geometry(), QRect(0, c.h - c.bar, c.w, c.bar));
    }
}

TEST(Form, ModalShowReturnsResultWhileOtherTimersRun) {
    kit::Form owner("MainForm", u"Zelvanet");
    owner.Show();
    kit::Form dialog("QuestionForm", u"Zelvanet");
    int otherTicks = 0;
    const platform::TimerId other =
        kit::QtMessageLoop::Instance()->SetTimer(1, [&] { ++otherTicks; });
    // A form timer of the dialog ends it once the owner's timer has run a few times.
    kit::Timer closer(&dialog, 1);
    closer.onTimer = [&](kit::Timer&) {
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_TRUE(owner.isVisible());
        if (otherTicks >= 3) dialog.SetModalResult(2);
    };
    closer.SetEnabled(true);
    // ShowModal runs its own loop and returns the value given to SetModalResult. The other timer
    // keeps ticking meanwhile, so the closer ends the dialog only after at least three of those
    // ticks.
    EXPECT_EQ(dialog.ShowModal(), 2);
    closer.SetEnabled(false);
    kit::QtMessageLoop::Instance()->KillTimer(other);
    EXPECT_GE(otherTicks, 3);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.IsModal());
}

TEST(Form, CloseHookMayRefuseAndModalEndsOnPostedClose) {
    kit::Form dialog("QuestionForm", u"Zelvanet");
    int asked = 0;
    // The first close is refused, since asked becomes 1 and is not above 1, and the second is
    // accepted. No result was ever set, hence 0.
    dialog.onClose = [&](kit::Form&, bool& accept) { accept = ++asked > 1; };
    QTimer::singleShot(0, [&] { dialog.PostClose(); });
    QTimer::singleShot(5, [&] { dialog.PostClose(); });
    EXPECT_EQ(dialog.ShowModal(), 0) << "closed without a result";
    EXPECT_EQ(asked, 2);
    // A modal form that gets hidden can no longer be answered: its loop ends too.
    QTimer::singleShot(0, [&] { dialog.Hide(); });
    EXPECT_EQ(dialog.ShowModal(), 0);
}

TEST(Form, ForegroundFollowsBringToFront) {
    kit::Form a("FormA", u"A");
    kit::Form b("FormB", u"B");
    a.BringToFront();
    EXPECT_EQ(kit::GetForegroundWindow(), a.Handle());
    EXPECT_TRUE(kit::SetForegroundWindow(b.Handle()));
    EXPECT_EQ(kit::GetForegroundWindow(), b.Handle());
    // A handle that no form owns is refused.
    EXPECT_FALSE(kit::SetForegroundWindow(0xDEAD));
    EXPECT_EQ(kit::Form::FromHandle(a.Handle()), &a);
}

TEST(Form, SnapshotIsWrittenEachTimeAFormIsShown) {
    QTemporaryDir dir;
    // While this variable is set, each shown form writes <form name>.png into that folder.
    ScopedEnv env("ZELVANET_SNAPSHOT_DIR", dir.path().toUtf8());
    const QString file = QDir(dir.path()).filePath("SnapForm.png");
    {
        kit::Form form("SnapForm", u"Zelvanet");
        form.SetColor(0xFFFFFF);
        form.Show();
        ASSERT_TRUE(kittest::PumpUntil([&] { return QFile::exists(file); }));
        const QImage shot(file);
        EXPECT_EQ(shot.size(), QSize(240, 320));
        EXPECT_EQ(QColor(shot.pixel(10, 10)), QColor(Qt::white));
        // Deleting the picture and showing again proves that every show writes a new one.
        QFile::remove(file);
        form.Hide();
        form.Show();
        ASSERT_TRUE(kittest::PumpUntil([&] { return QFile::exists(file); }));
    }
    // On demand, and never outside the folder.
    kit::Form odd("../Escape", u"Zelvanet");
    // A name holding ../ would land outside the folder, so WriteSnapshot refuses it and returns
    // false.
    EXPECT_FALSE(kit::WriteSnapshot(odd, dir.path()));
    kit::Form plain("Plain", u"Zelvanet");
    EXPECT_TRUE(kit::WriteSnapshot(plain, dir.path()));
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("Plain.png")));
}

TEST(Form, QuitAfterStartupClosesMainFormThroughItsCloseHook) {
    ScopedEnv env("ZELVANET_QUIT_AFTER_STARTUP", "1");
    kit::Form main("MainForm", u"Zelvanet");
    bool shutDown = false;
    main.onClose = [&](kit::Form&, bool& accept) {
        shutDown = true;
        accept = true;
    };
    kit::StartupFinished(main);  // before the first show: waits for it
    // With the switch set, the close waits for the first show; 20 ms of pumping before Show leaves
    // the hook uncalled.
    kittest::PumpUntil([] { return false; }, 20);
    EXPECT_FALSE(shutDown);
    main.Show();
    EXPECT_TRUE(kittest::PumpUntil([&] { return shutDown; }));
    EXPECT_FALSE(main.isVisible());
}

TEST(Form, WithoutQuitSwitchStartupFinishedDoesNothing) {
    kit::Form main("MainForm", u"Zelvanet");
    main.Show();
    kit::StartupFinished(main);
    kittest::PumpUntil([] { return false; }, 20);
    EXPECT_TRUE(main.isVisible());
}

TEST(Form, ClosingTheMainFormEndsTheLoopButOtherFormsDoNot) {
    kit::Form main("MainForm", u"Zelvanet");
    kit::Form dialog("QuestionForm", u"Zelvanet");
    kit::SetMainForm(&main);
    main.Show();
    dialog.Show();
    bool mainClosedLast = false;
    QTimer::singleShot(0, [&] {
        dialog.Close();  // the last visible window but one: the loop goes on
        main.Hide();     // shut-down hides the main window before its close completes
        main.PostClose();
    });
    // Records whether the dialog was already hidden when the main form's close ran.
    main.onClose = [&](kit::Form&, bool&) { mainClosedLast = !dialog.isVisible(); };
    EXPECT_EQ(kit::QtMessageLoop::Instance()->Run(), 0);
    EXPECT_TRUE(mainClosedLast);
    // Clears the main form so later tests do not refer to this destroyed one.
    kit::SetMainForm(nullptr);
}

TEST(Form, PhoneScreenCaptureShowsTheVisibleForms) {
    // Captured before this test shows any form.
    EXPECT_EQ(QColor(kit::CapturePhoneScreen().pixel(120, 100)), QColor(Qt::black));
    kit::Form main("MainForm", u"Zelvanet");
    main.SetColor(0xFFFFFF);
    main.Show();
    kit::Form splash("SplashForm", u"Zelvanet", false);
    splash.SetBorderless(true);
    // Kit colours hold red in the low byte: 0x0000FF paints as Qt::red in the check below, while
    // 0xFFFFFF is white.
    splash.SetColor(0x0000FF);
    // Point (120, 160) lies inside this 200 x 150 area starting at (20, 85). Point (60, 310) is
    // inside the 26-pixel bar at rows 294 to 319.
    splash.PlaceOnScreen(20, 85, 200, 150);
    splash.Show();
    splash.BringToFront();
    const QImage screen = kit::CapturePhoneScreen();
    EXPECT_EQ(screen.size(), QSize(240, 320));
    EXPECT_EQ(QColor(screen.pixel(5, 5)), QColor(Qt::white));
    EXPECT_EQ(QColor(screen.pixel(120, 160)), QColor(Qt::red)) << "the splash on top";
    EXPECT_LT(QColor(screen.pixel(60, 310)).value(), 0x60) << "dark soft-key bar at the bottom";
}

TEST(GuiSystem, WaitCursorAndClipboardGoThroughQtAndThePhone) {
    // After InstallServices the system service is expected to be the kit's GuiSystemInfo, which
    // passes these calls on to the fake phone.
    auto* gui = dynamic_cast<kit::GuiSystemInfo*>(platform::Sys().system);
    ASSERT_NE(gui, nullptr);
    const int before = kittest::Phone().cursorSets;
    const platform::HANDLE cursor = gui->LoadWaitCursor();
    ASSERT_NE(cursor, 0u);
    gui->SetCursor(cursor);
    EXPECT_TRUE(gui->WaitCursorShown());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    gui->SetCursor(0);
    EXPECT_FALSE(gui->WaitCursorShown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Both SetCursor calls, with the wait cursor and with 0, reached the phone.
    EXPECT_EQ(kittest::Phone().cursorSets, before + 2);

    EXPECT_TRUE(gui->SetClipboardText(u"s3cr3t-WEP"));
    EXPECT_EQ(gui->GetClipboardText(), u"s3cr3t-WEP");
    EXPECT_EQ(kittest::Phone().clipboard, u"s3cr3t-WEP");
}

}  // namespace
