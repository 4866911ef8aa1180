// The main window after a start on the registry recorder alone: command menu, "Show log",
// the log sink with its message boxes, the radio prompts and the window messages.
#include <QApplication>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "core/Logger.h"
#include "core/ThreadHandles.h"
#include "app/MainWindow.h"
#include "kit/Form.h"
#include "kit/ListBox.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "kit/BitBtn.h"
#include "kit/Panel.h"
#include "monitor/Feedback.h"
#include "platform/MessageLoop.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/AboutForm.h"
#include "ui/QuestionForm.h"

namespace {

// Fixture that starts the program in English as it is built. A failed start is recorded in
// `started`, which most tests check with ASSERT_TRUE before going on.
class MainWindowTest : public apptest::AppTest {
protected:
    // The language is stored before StartProgram, so start-up finds the choice and does not put up
    // the language question.
    MainWindowTest() {
        ChooseLanguage("english");
        started = StartProgram();
        window = MainWindow();
    }

    // Tests call methods on the result directly, so the name must belong to an existing main-menu
    // item.
    kit::MenuItem* Item(const char* name) { return window->MainMenu->Find(name); }

    bool started = false;
    TZLVNMainWindow* window = nullptr;
};

// With feedback on, each tap the program confirms starts one vibration (a worker thread
// in the thread-handle list): a main-window command, either soft key of a question,
// About's Close and a skinned button of the face.
TEST_F(MainWindowTest, CommandsSoftKeysAndButtonsVibrate) {
    ASSERT_TRUE(started);
    Options()->GetOption(OptFeedback)->SetBool(true);
    // Zero lengths: each thread switches the motor on and off and ends at once.
    Options()->GetOption(OptFeedbackVibrateMenuMS)->SetDWord(0);
    Options()->GetOption(OptFeedbackVibrateButtonMS)->SetDWord(0);
    ASSERT_NE(Feedback(), nullptr);
    // The options were changed after start-up, so the feedback object is told to reload them
    // before any tap.
    Feedback()->ReloadFeedbackOptions();
    // The program makes the list in main(); the fixture does not.
    const bool ownList = ThreadHandles() == nullptr;
    if (ownList) CreateThreadHandles();
    // Each entry pairs a trace label with one tap, and the loop below counts thread handles around
    // it.
    const struct {
        const char* what;
        std::function<void()> tap;
    } taps[] = {
        {"main-window command", [&] { Item("miShowLog")->Click(); }},
        {"question's left key",
         [] {
             // The answer is registered before ShowQuestion, so the modal question is answered
             // from inside its own loop instead of waiting for a key.
             TZLVNQuestionDialog::AnswerNextQuestionForTesting([](TQuestionForm& f) { f.PressLeftKey(); });
             ShowQuestion(0, u"left", u"Yes", u"No", true, {});
         }},
        {"question's right key",
         [] {
             TZLVNQuestionDialog::AnswerNextQuestionForTesting([](TQuestionForm& f) { f.PressRightKey(); });
             ShowQuestion(0, u"right", u"Yes", u"No", true, {});
         }},
        {"About's Close",
         [] {
             // The About form lives only inside this lambda: it is shown, its Close item is
             // clicked, and it is destroyed on return.
             TAboutForm about;
             about.Form().Show();
             about.Form().GetMenu()->Find("miClose")->Click();
         }},
        {"skinned button",
         [&] {
             auto* quit = dynamic_cast<kit::BitBtn*>(window->Form().Find("bbBasicQuit"));
             ASSERT_NE(quit, nullptr);
             // A left-button press at (2, 2), inside the button, is delivered with sendEvent so
             // that it is handled before the handle count is read.
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(quit, &press);
         }},
    };
    for (const auto& t : taps) {
        SCOPED_TRACE(t.what);
        // Counted before and after each tap, so a tap that starts two vibrations or none fails.
        const size_t before = ThreadHandles()->Handles.size();
        t.tap();
        EXPECT_EQ(ThreadHandles()->Handles.size(), before + 1);
    }
    // Only a list this test made is destroyed; a list that already existed is left as it was.
    if (ownList) DestroyThreadHandles();
}

TEST_F(MainWindowTest, StartsWithTheFormAndMenuTheShellNeeds) {
    ASSERT_TRUE(started);
    EXPECT_EQ(window->Form().Name(), "MainForm");
    EXPECT_EQ(window->Form().Caption(), u"Zelvanet");
    EXPECT_EQ(window->MainMenu->Name, "MainMenu");
    EXPECT_EQ(window->MainMenu->Count(), 60);
    // -1 is also the status value that the status handler drops (see
    // WindowMessagesGoToTheirReceivers).
    EXPECT_EQ(window->LastConnStatus, -1);
    EXPECT_FALSE(window->lbLog->Visible());
    EXPECT_EQ(window->pnlContainer->GetAlign(), kit::Align::Client);
}

// One expected row: item name, position in MainMenu, and the enabled and visible states.
struct ItemState {
    const char* name;
    int index;
    bool enabled;
    bool visible;
};

TEST_F(MainWindowTest, MenuItemsStartInTheirStates) {
    const ItemState cases[] = {
        // A phone without profiles: every slot's item is hidden and disabled.
        {"miConnect", 0, true, true},           {"miConnectProf1", 1, false, false},
        {"miConnectProf5", 5, false, false},    {"miConnection", 6, true, false},
        {"miStatus", 7, true, true},            {"miStatsOverview", 9, false, true},
        {"miStatsNAT", 13, false, true},        {"miDisconnect", 20, true, true},
        {"miOptions", 21, true, true},          {"miCrashRecovery", 23, false, false},
        {"miShowLog", 25, true, true},          {"miNetDebug", 27, true, false},
        {"miBluetoothConnectPAN", 34, false, false}, {"miNetwork", 38, true, false},
        {"miNetworkPing", 39, false, true},     {"miNetworkDNSLookup", 41, false, true},
        {"miLanguages", 44, true, true},        {"miAbout", 57, true, true},
        {"miExit", 59, true, true},
    };
    for (const ItemState& c : cases) {
        SCOPED_TRACE(c.name);
        // Items are fetched by position and then checked by name, so reordering the menu fails
        // here as well as a state change.
        kit::MenuItem* item = window->MainMenu->Item(c.index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Name, c.name);
        EXPECT_EQ(item->Enabled(), c.enabled);
        EXPECT_EQ(item->Visible(), c.visible);
    }
    // Disabled and hidden items do nothing even when reached.
    for (const char* name : {"miCrashRecovery", "miBluetoothConnectPAN", "miNetworkPing",
                             "miNetworkTraceRoute", "miNetworkDNSLookup"}) {
        SCOPED_TRACE(name);
        // Click returns false when the item does nothing.
        EXPECT_FALSE(Item(name)->Click());
    }
    // Item 38 is miNetwork: it is hidden yet still carries a submenu, whose Ping and DNS Lookup
    // entries sit at 39 and 41.
    EXPECT_TRUE(window->MainMenu->Item(38)->HasSubmenu());
}

// Command numbers differ from menu positions. Number 8 gives miStatsOverview at position 9, and
// number 14 gives miDisconnect at position 20. Both -1 and 16 are outside the range and give null.
TEST_F(MainWindowTest, CommandItemsAreFoundByNumberWithinBounds) {
    const struct {
        int number;
        const char* name;  // nullptr: no item
    } cases[] = {
        {-1, nullptr}, {0, "miConnect"}, {1, "miConnectProf1"}, {5, "miConnectProf5"},
        {6, "miConnection"}, {7, "miStatus"}, {8, "miStatsOverview"}, {12, "miStatsNAT"},
        {13, "miStatsNatMappings"}, {14, "miDisconnect"}, {15, "miOptions"}, {16, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        kit::MenuItem* item = window->GetCommandItem(c.number);
        if (!c.name) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Name, c.name);
    }
    EXPECT_EQ(window->GetCommandItem(13)->Caption(), u"NAT Mappings...");
}

TEST_F(MainWindowTest, ShowLogTogglesBetweenLogAndBasicFace) {
    kit::MenuItem* showLog = Item("miShowLog");
    kit::Control* basic = window->Form().Find("pnlBasic");
    ASSERT_NE(basic, nullptr);
    // This line is added while the list is hidden, so opening the log must still move the current
    // index onto it.
    window->AddLogLine(u"while hidden");
    ASSERT_TRUE(showLog->Click());
    EXPECT_TRUE(showLog->Checked());
    EXPECT_TRUE(window->lbLog->Visible());
    EXPECT_EQ(window->lbLog->CurrentIndex(), window->lbLog->Count() - 1) << "opens at the last line";
    EXPECT_FALSE(basic->Visible());
    ASSERT_TRUE(showLog->Click());
    EXPECT_FALSE(showLog->Checked());
    EXPECT_FALSE(window->lbLog->Visible());
    EXPECT_TRUE(basic->Visible());
}

TEST_F(MainWindowTest, LogLinesAreTaggedAndErrorsRaiseBoxes) {
    // An empty source is tagged "GUI". Information and the unknown kind 9 get no tag. An error
    // with detail 0 raises an "Error" box, but the same error with detail 1 does not. Fatal raises
    // "Fatal error". Status is tagged but raises no box.
    const struct {
        const char* source;
        uint8_t kind;
        int32_t detail;
        const char* line;
        const char* boxCaption;  // nullptr: no box
    } cases[] = {
        {"", lkInformation, 0, "GUI: text", nullptr},
        {"TCP/IP", lkInformation, 2, "TCP/IP: text", nullptr},
        {"KeepAlive", lkError, 0, "KeepAlive (error): text", "Error"},
        {"KeepAlive", lkError, 1, "KeepAlive (error): text", nullptr},
        {"Power", lkFatal, 3, "Power (fatal): text", "Fatal error"},
        {"Battery", lkStatus, 0, "Battery (status): text", nullptr},
        {"X", 9, 0, "X: text", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        int boxes = 0;
        std::u16string caption, text, lastLineAtBox;
        if (c.boxCaption)
            TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
                ++boxes;
                caption = q.lblCaption->Caption();
                text = q.lblText->Caption();
                // The last list line is read while the box is still open, which shows the line was
                // added before the box appeared.
                lastLineAtBox = window->lbLog->ItemText(window->lbLog->Count() - 1);
                EXPECT_EQ(q.LeftKey()->Caption(), u"OK");
                EXPECT_FALSE(q.RightKey()->Visible());
            });
        window->LogToWindow(u"text", platform::Widen(c.source), c.kind, c.detail);
        EXPECT_EQ(window->lbLog->ItemText(window->lbLog->Count() - 1), platform::Widen(c.line));
        if (c.boxCaption) {
            EXPECT_EQ(boxes, 1);
            EXPECT_EQ(caption, platform::Widen(c.boxCaption));
            EXPECT_EQ(text, u"text");
            EXPECT_EQ(lastLineAtBox, platform::Widen(c.line)) << "the line is in the list first";
        }
        // Cleared each round, so an answer a case left unused cannot answer the next case's box.
        TZLVNQuestionDialog::ClearAnswersForTesting();
    }
}

TEST_F(MainWindowTest, RadioPromptsAskAndAlwaysAnswerTrue) {
    const struct {
        bool bluetooth;
        bool on;
        const char16_t* caption;
        const char16_t* text;
    } cases[] = {
        {true, true, u"Bluetooth", u"Please switch Bluetooth on now, then press Continue."},
        {true, false, u"Bluetooth", u"Please switch Bluetooth off now, then press Continue."},
        {false, true, u"Wi-Fi", u"Please switch Wi-Fi on now, then press Continue."},
        {false, false, u"Wi-Fi", u"Please switch Wi-Fi off now, then press Continue."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Narrow(c.text));
        std::u16string caption, text, key;
        // Closed without the key: the prompt still answers true.
        TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
            caption = q.lblCaption->Caption();
            text = q.lblText->Caption();
            key = q.LeftKey()->Caption();
        });
        // Both prompts are called with a null first argument; the registered answer closes them
        // without pressing a key.
        const bool answer = c.bluetooth ? window->BluetoothSwitchPrompt(nullptr, c.on)
                                        : window->WifiSwitchPrompt(nullptr, c.on);
        EXPECT_TRUE(answer);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(key, u"Continue");
    }
}

TEST_F(MainWindowTest, WindowMessagesGoToTheirReceivers) {
    platform::MessageLoop& loop = *platform::Sys().loop;
    const platform::HWND hwnd = window->Handle();

    // 44440: passed on for every status but LastConnStatus (-1), repeats included.
    std::vector<int32_t> statuses;
    window->ConnMgrStatusHandler = [&](int32_t s) { statuses.push_back(s); };
    for (int32_t s : {0x10, 0x10, -1, 0}) loop.SendMessage(hwnd, WM_ZLVN_CONNMGR_STATUS, static_cast<platform::WPARAM>(s), 0);
    EXPECT_EQ(statuses, (std::vector<int32_t>{0x10, 0x10, 0}));

    // 1147: the interval reaches the interface list and default processing goes on.
    uint32_t interval = 0;
    window->StatsIntervalHandler = [&](uint32_t ms) { interval = ms; };
    EXPECT_EQ(window->HandleMessage(WM_ZLVN_STATS_INTERVAL, 5000, 0), std::nullopt);
    EXPECT_EQ(interval, 5000u);

    // 1145: a worker's line is written through the logger; another first parameter is
    // not handled.
    const int before = window->lbLog->Count();
    int32_t bytes = 0;
    // WideTextToBlock writes the byte length into `bytes`. The record points into `block`, so
    // `block` must stay alive across both HandleMessage calls.
    TZLVNTextBlock block = WideTextToBlock(u"from a worker", &bytes);
    TZLVNThreadLogRecord record{nullptr, 0, block.get(), bytes};
    // With a first parameter of 2 the message is not handled and no line is added.
    EXPECT_EQ(window->HandleMessage(WM_ZLVN_THREAD_LOG, 2, reinterpret_cast<platform::LPARAM>(&record)),
              std::nullopt);
    EXPECT_EQ(window->lbLog->Count(), before);
    // With 1 the message returns 0 and the line is appended. The record's null source gives the
    // "GUI" tag, just as an empty source did in the log cases.
    EXPECT_EQ(window->HandleMessage(WM_ZLVN_THREAD_LOG, 1, reinterpret_cast<platform::LPARAM>(&record)),
              std::optional<platform::LRESULT>(0));
    EXPECT_EQ(window->lbLog->ItemText(window->lbLog->Count() - 1), u"GUI: from a worker");
    EXPECT_TRUE(window->RepaintOnLog);
}

TEST_F(MainWindowTest, WorkerLinesArriveThroughTheWindow) {
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // Runs on another thread. The line is looked for while this thread pumps Qt events, and
        // the join comes only after the pump has ended.
        LogFromThread(nullptr, u"from the worker", 2);
        returned = true;
    });
    const bool arrived = apptest::PumpUntil([&] {
        return window->lbLog->ItemText(window->lbLog->Count() - 1) == u"GUI: from the worker";
    });
    worker.join();
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(window->RepaintOnLog);
}

TEST_F(MainWindowTest, CloseWhileAQuestionIsOpenWaitsForTheAnswer) {
    bool aliveDuringQuestion = false;
    // Posts the close and processes events while the question is still open. The window's objects
    // must still be there, and only after the key press may the shut-down run, inside
    // RunUntilClosed.
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
        window->Form().PostClose();
        QCoreApplication::processEvents();
        aliveDuringQuestion = Logger() != nullptr && window->ObjectsCreated;
        q.PressLeftKey();
    });
    // An error with detail 0 raises a box, which opens the question answered above.
    window->LogToWindow(u"failure", u"TCP/IP", lkError, 0);
    EXPECT_TRUE(aliveDuringQuestion);
    EXPECT_NE(Logger(), nullptr) << "the asker finds its objects after the answer";
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(Logger(), nullptr);
}

// A close from outside must not wait for a hand on the keys: the open question closes with
// its default answer, a question its asker then puts takes its default at once, and the
// shut-down follows.
TEST_F(MainWindowTest, CloseAnswersOpenQuestionsWithTheirDefault) {
    // A zero-delay timer runs only once an event loop spins, so the close arrives while
    // ShowQuestion's modal loop is open.
    QTimer::singleShot(0, [&] { window->Form().PostClose(); });
    // Without the close nobody would answer: a late right key marks the failure.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* form = dynamic_cast<kit::Form*>(QApplication::activeModalWidget())) form->Close();
    });
    guard.start(10000);
    // The close gives the first question kQuestionRight. The second question, asked with the other
    // flag, returns 0 at once.
    EXPECT_EQ(ShowQuestion(window->Handle(), u"first", u"Yes", u"No", false, {}), kQuestionRight);
    EXPECT_TRUE(guard.isActive()) << "answered by the close, not by the guard";
    EXPECT_NE(Logger(), nullptr) << "the asker finds its objects after the answer";
    EXPECT_EQ(ShowQuestion(window->Handle(), u"second", u"Yes", u"No", true, {}), 0);
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(Logger(), nullptr);
}

TEST_F(MainWindowTest, QuestionWithoutOwnerGivesTheFrontBackToWhoHadIt) {
    window->Form().Show();
    window->Form().BringToFront();
    ASSERT_EQ(kit::GetForegroundWindow(), window->Handle());
    platform::HWND inFrontWhileAsked = 0;
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
        inFrontWhileAsked = kit::GetForegroundWindow();
        EXPECT_EQ(inFrontWhileAsked, q.Form().Handle());
        q.PressLeftKey();
    });
    // Asked with no owner; once it is answered, the foreground must be back on the main window.
    ShowQuestion(0, u"text", u"OK", {}, true, {});
    // A zero here would mean the answer callback never ran.
    EXPECT_NE(inFrontWhileAsked, 0u);
    EXPECT_EQ(kit::GetForegroundWindow(), window->Handle());
}

TEST_F(MainWindowTest, ExitClosesThroughTheShutDown) {
    // The click only posts the close, so the shut-down itself runs inside RunUntilClosed.
    ASSERT_TRUE(Item("miExit")->Click());
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(Logger(), nullptr);
    // `window` can still be read here because FreeMainWindow runs only in the fixture's
    // destructor. That destructor's CloseProgram then returns at once, since the logger is already
    // null.
    EXPECT_FALSE(window->ObjectsCreated);
    EXPECT_FALSE(window->Form().isVisible());
}

}  // namespace
