// The basic face in the real main window with the real engine on the generic phone: its
// buttons and menu items as the profile slots say, a profile button that starts sharing,
// status reports that write only what changed, the menu states while a session starts
// and stops, the battery stop, page navigation, and every view on three screen shapes.
#include <QImage>
#include <chrono>
#include <thread>
#include <map>
#include <ostream>

#include "app/MainWindow.h"
#include "connmgr/ConnMgr.h"
#include "core/Translator.h"
#include "interfaces/Interfaces.h"
#include "kit/BitBtn.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "platform/Text.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SharingService.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"
#include "tests/face/FaceFixture.h"
#include "ui/DisplayScaling.h"
#include "ui/QuestionForm.h"
#include "ui/SkinBitBtn.h"
#include "ui/SkinBitmap.h"
#include "ui/UIBasic.h"

namespace {

using facetest::FaceTest;

// The profile's key as stored in the slot option; the face and menu show its display name
// "Cellular to Wi-Fi" instead, as the first test checks.
constexpr char kWifiProfile[] = "Cellular to Wifi";

bool HasFocus(kit::Control* control) { return control->Focused(); }

// Returns whatever the menu's Find gives; every caller dereferences the result at once, so each
// name passed here must exist in the main menu.
kit::MenuItem* Item(TZLVNMainWindow& window, const char* name) { return window.MainMenu->Find(name); }

// The skin picture a button paints in its normal state ("" without one).
std::string PictureOf(kit::BitBtn* button) {
    // Scans the button's Qt children for the skin helper and returns the normal-state picture of
    // the first one found; a button with no such child yields the empty string.
    for (QObject* child : button->children())
        if (auto* helper = dynamic_cast<TZLVNSkinBitBtn*>(child)) return helper->NameOf(TZLVNSkinBitBtn::Normal);
    return {};
}

// A question answered with its left key; its caption and text are kept.
struct Answered {
    std::u16string caption, text;
    // Stays 0 when no question arrives, so a test can prove no warning was shown as well as that
    // exactly one was.
    int count = 0;
    // Registers a handler for the next question that counts it, keeps its caption and text, then
    // presses the left key. The handler captures `this`, so the Answered object must outlive any
    // question it answers.
    void Expect() {
        TZLVNQuestionDialog::AnswerNextQuestionForTesting([this](TQuestionForm& q) {
            ++count;
            caption = q.lblCaption->Caption();
            text = q.lblText->Caption();
            q.PressLeftKey();
        });
    }
};

// Adds a scoped hook on status reports and the slot-1 start used by most tests here.
class BasicFaceTest : public FaceTest {
protected:
    // Puts `sink` in front of the face for the test's body; the face alone again after it
    // (the tear-down's stop must not call into a finished test).
    using Sink = decltype(TZLVNMainWindow::SessionStatusSink);
    // The wrapper a test installs usually captures the test's locals by reference. Declared after
    // those locals, the scope is destroyed first, so the sink is put back before they go away.
    struct SinkScope {
        TZLVNMainWindow& window;
        // The sink in place before this scope. Both uses below call it first, so the face has
        // handled a report before the test records what it shows.
        Sink previous;
        SinkScope(TZLVNMainWindow& w, const std::function<Sink(Sink)>& wrap)
            : window(w), previous(w.SessionStatusSink) {
            window.SessionStatusSink = wrap(previous);
        }
        // Puts the previous sink back even when an ASSERT leaves the test body early.
        ~SinkScope() { window.SessionStatusSink = previous; }
    };

    // Starts with the Cellular to Wifi profile in slot 1 (and whatever `more` adds).
    void StartWithWifiProfile(const std::function<void()>& more = {}) {
        // `more` runs after the slot-1 profile is added, in the same setup lambda given to Start,
        // so extra profiles and options land in the same setup.
        PrepareCellularToWifi();
        Start([&] {
            AddProfile(1, kWifiProfile, "Cellular Line", "TNETW12511", "3g-wifi");
            if (more) more();
        });
    }
    // Presses slot 1 and returns once the start has run (Connect returns with it).
    void Connect() {
        // A fatal assertion inside a void helper only returns from the helper, so a caller that
        // goes on after a failed start will check a session that is not running.
        ASSERT_TRUE(Face().PressProfileButton(1));
        ASSERT_TRUE(TCPIP()->Active);
        ASSERT_EQ(TCPIP()->SessionState, ssRunning);
    }
};

// Slots 1 and 3 hold real profiles, slot 4 names a profile that does not exist, and slots 2 and 5
// stay empty.
TEST_F(BasicFaceTest, ProfileSlotsGiveButtonsPicturesAndConnectItems) {
    PrepareCellularToWifi();
    Start([&] {
        AddProfile(1, kWifiProfile, "Cellular Line", "TNETW12511", "3g-wifi");
        // An empty kind string, to check the fallback picture below.
        AddProfile(3, "USB", "Cellular Line", "RNDISFN1", "");
        Options()->GetOption(OptBasicProfile4)->SetString("NoSuchProfile");
    });
    TZLVNUIBasic& face = Face();
    EXPECT_EQ(face.CurrentView(), TBasicView::Main);
    // Slots 1, 3 and 4 hold a key, while 2 and 5 do not. A button is enabled and its menu item
    // shown and enabled exactly when the slot holds a key, even when no profile has that name
    // (slot 4).
    const bool enabled[5] = {true, false, true, true, false};
    for (int slot = 1; slot <= 5; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(face.bbBasicProf[slot - 1]->Enabled(), enabled[slot - 1]);
        kit::MenuItem* item = Window().GetCommandItem(slot);
        EXPECT_EQ(item->Visible(), enabled[slot - 1]);
        EXPECT_EQ(item->Enabled(), enabled[slot - 1]);
    }
    EXPECT_EQ(PictureOf(face.bbBasicProf[0]), "BUTTONS\\3G-WIFI-NORMAL");
    // Slot 2 is disabled but still gets the unknown picture, so every slot paints something.
    EXPECT_EQ(PictureOf(face.bbBasicProf[1]), "BUTTONS\\UNKNOWN-NORMAL");
    EXPECT_EQ(PictureOf(face.bbBasicProf[2]), "BUTTONS\\UNKNOWN-NORMAL") << "empty kind: unknown";
    EXPECT_EQ(PictureOf(face.bbBasicQuit), "BUTTONS\\QUIT-NORMAL");
    EXPECT_EQ(Window().GetCommandItem(1)->Caption(), u"Cellular to Wi-Fi") << "the profile's shown name";
    EXPECT_EQ(Window().GetCommandItem(4)->Caption(), u"NoSuchProfile") << "the key without a profile";
    // Slot 1 is the first enabled slot, so it takes the focus rather than Quit.
    EXPECT_TRUE(HasFocus(face.bbBasicProf[0])) << "the first enabled profile button";
    EXPECT_TRUE(Item(Window(), "miConnect")->Visible());
    // While idle the connect items show and the connection submenu stays hidden; the connected
    // test checks the reverse.
    EXPECT_FALSE(Item(Window(), "miConnection")->Visible());

    // The 3 x 2 grid: profiles 1-3 above, 4, 5 and quit below, columns aligned.
    kit::BitBtn* grid[6] = {face.bbBasicProf[0], face.bbBasicProf[1], face.bbBasicProf[2],
                            face.bbBasicProf[3], face.bbBasicProf[4], face.bbBasicQuit};
    // Row and column come from the index: i = 4 must share its top with grid[3] (the second row)
    // and its left with grid[1] (the second column). Each button must also be ScaleX(66) wide.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(grid[i]->Name());
        EXPECT_EQ(grid[i]->Width(), ScaleX(66));
        EXPECT_EQ(grid[i]->Top(), grid[i < 3 ? 0 : 3]->Top());
        EXPECT_EQ(grid[i]->Left(), grid[i % 3]->Left());
    }
    // The equalities alone would also pass if every button sat at one spot; these two checks make
    // columns and rows really distinct.
    EXPECT_LT(grid[0]->Left(), grid[1]->Left());
    EXPECT_LT(grid[0]->Top(), grid[3]->Top());
}

TEST_F(BasicFaceTest, WithoutProfilesOnlyQuitIsLeftAndItClosesTheWindow) {
    Start();
    TZLVNUIBasic& face = Face();
    for (int slot = 1; slot <= 5; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(face.bbBasicProf[slot - 1]->Enabled());
        EXPECT_FALSE(Window().GetCommandItem(slot)->Visible());
        // An empty slot refuses the press, so nothing can start a session here.
        EXPECT_FALSE(face.PressProfileButton(slot));
    }
    EXPECT_TRUE(HasFocus(face.bbBasicQuit)) << "focus starts on Quit";
    EXPECT_FALSE(TCPIP()->Active);
    // Quit posts its close request rather than closing at once, so the count is read only after
    // events are processed.
    face.bbBasicQuit->Click();
    ProcessEvents();
    EXPECT_EQ(closeRequests, 1) << "Quit posts a close request to the main window";
}

TEST_F(BasicFaceTest, ProfileButtonStartsSharingAndDisconnectReturns) {
    StartWithWifiProfile();
    TZLVNUIBasic& face = Face();
    // What a deep Options item and the face showed at each report of the start and stop.
    struct Seen {
        int state;
        TBasicView view;
        std::map<std::string, bool> enabled;
    };
    std::vector<Seen> seen;
    // Captures `face` and `seen` by reference and `previous` by value. It calls the previous sink
    // first, so the view and menu states recorded are the ones after the face handled the report.
    SinkScope scope(Window(), [&](Sink previous) -> Sink { return [&, previous](uint8_t state, const std::u16string& text, const std::u16string& profile,
                                     TZLVNInterface* source, const std::u16string& sourceText,
                                     TZLVNTCPIPStatistics sourceStats, TZLVNInterface* target,
                                     const std::u16string& targetText, TZLVNTCPIPStatistics targetStats) {
        previous(state, text, profile, source, sourceText, sourceStats, target, targetText, targetStats);
        Seen s{state, face.CurrentView(), {}};
        // The last two items have no command and must stay off in every state; the rest turn on
        // once the session runs.
        for (const char* name : {"miZelvanetReset", "miUSBSwitchMode", "miPortMappings", "miLanguages",
                                 "miAbout", "miStatsOverview", "miDisconnect", "miCrashRecovery",
                                 "miNetworkPing"})
            s.enabled[name] = Item(Window(), name)->Enabled();
        seen.push_back(s);
    }; });

    Connect();
    EXPECT_EQ(face.CurrentView(), TBasicView::Connected);
    const TBasicConnectionTexts texts = face.ConnectionTexts();
    EXPECT_EQ(texts.Profile, u"Cellular to Wi-Fi");
    EXPECT_EQ(texts.Status, u"Ready");
    EXPECT_EQ(texts.Source, u"Cellular");
    EXPECT_EQ(texts.Target, u"Wi-Fi");
    EXPECT_TRUE(HasFocus(face.bbBasicDisconnect));
    EXPECT_TRUE(face.bbBasicDisconnect->Enabled());
    // The profile buttons sit on the hidden main panel and are disabled too, so no key press can
    // start a second session.
    EXPECT_FALSE(face.bbBasicProf[0]->Enabled()) << "no second start from the hidden panel";
    EXPECT_FALSE(Item(Window(), "miConnect")->Visible());
    EXPECT_TRUE(Item(Window(), "miConnection")->Visible());
    EXPECT_EQ(Item(Window(), "miStatsSource")->Caption(), u"Cellular");
    EXPECT_EQ(Item(Window(), "miStatsTarget")->Caption(), u"Wi-Fi");
    // At least two reports are needed: the first must be the start and the last the running state.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().state, ssStarting);
    EXPECT_EQ(seen.front().view, TBasicView::Connected) << "the view changes as the start begins";
    // During the start every watched item is off, including the ones that turn on later.
    for (const auto& [name, on] : seen.front().enabled)
        EXPECT_FALSE(on) << name << " while the session starts: every item below the submenus";
    EXPECT_EQ(seen.back().state, ssRunning);
    for (const char* name : {"miZelvanetReset", "miUSBSwitchMode", "miPortMappings", "miLanguages",
                             "miAbout", "miStatsOverview", "miDisconnect"})
        EXPECT_TRUE(seen.back().enabled[name]) << name << " once running";
    EXPECT_FALSE(seen.back().enabled["miCrashRecovery"]) << "an item without a command stays off";
    EXPECT_FALSE(seen.back().enabled["miNetworkPing"]);

    // Statistics ticks bring figures for pages not built yet; built when first shown,
    // they show them at once.
    phone.AdvanceBy(3000);
    EXPECT_EQ(Window().Form().Find("pnlStatsOverview"), nullptr);
    ASSERT_TRUE(face.PressButton("bbBasicStatistics"));
    EXPECT_NE(face.LabelText("lblStatsOverviewInSourceTotal"), u"?");
    EXPECT_EQ(face.LabelText("lblStatsTargetAddressIP"), u"192.168.3.1/24");
    EXPECT_NE(face.LabelText("lblStatsBatteryLevelPercent"), u"?");

    // Statistics, through the pages and back.
    EXPECT_EQ(face.CurrentView(), TBasicView::Statistics);
    // Page 0 is the overview. The menu check mark moves from the status item to the current page,
    // and back to the status item when the statistics close.
    EXPECT_EQ(face.CurrentStatisticsPage(), 0);
    EXPECT_TRUE(Item(Window(), "miStatsOverview")->Checked());
    EXPECT_FALSE(Item(Window(), "miStatus")->Checked());
    ASSERT_TRUE(face.PressButton("bbStatsRight"));
    EXPECT_EQ(face.CurrentStatisticsPage(), 1);
    EXPECT_TRUE(Item(Window(), "miStatsBattery")->Checked());
    ASSERT_TRUE(face.PressButton("bbStatsClose"));
    EXPECT_EQ(face.CurrentView(), TBasicView::Connected);
    EXPECT_TRUE(Item(Window(), "miStatus")->Checked());

    // Cleared, so the records below cover only the stop.
    seen.clear();
    ASSERT_TRUE(face.PressButton("bbBasicDisconnect"));
    EXPECT_FALSE(TCPIP()->Active);
    EXPECT_EQ(face.CurrentView(), TBasicView::Main);
    EXPECT_TRUE(face.bbBasicProf[0]->Enabled());
    EXPECT_TRUE(HasFocus(face.bbBasicProf[0]));
    // The simulated sharing service must have NAT off again once the session stops.
    EXPECT_FALSE(phone.Phone().Net().Network().Sharing().NatEnabled());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().state, ssShuttingDown);
    for (const auto& [name, on] : seen.front().enabled)
        EXPECT_FALSE(on) << name << " while the session stops";
    EXPECT_EQ(seen.back().state, ssIdle);
    // Only these four items are checked once idle; the session-only items are not checked here.
    for (const char* name : {"miZelvanetReset", "miUSBSwitchMode", "miPortMappings", "miLanguages"})
        EXPECT_TRUE(seen.back().enabled[name]) << name << " once idle";

    // The "Connect" menu item starts it again.
    ASSERT_TRUE(Window().GetCommandItem(1)->Click());
    EXPECT_TRUE(TCPIP()->Active);
    ASSERT_TRUE(Item(Window(), "miDisconnect")->Click());
    EXPECT_FALSE(TCPIP()->Active);
    EXPECT_EQ(face.CurrentView(), TBasicView::Main);
}

// The session keeps running through a drop of its cellular line, but shares nothing
// meanwhile: the header says so instead of "Ready", and says "Ready" again once the line
// is back.
TEST_F(BasicFaceTest, ADroppedLineShowsInTheHeaderUntilItIsBack) {
    StartWithWifiProfile();
    Connect();
    TZLVNUIBasic& face = Face();
    // Compared against the translated text, so the check does not depend on the wording.
    ASSERT_EQ(face.ConnectionTexts().Status, Translate("status.ready"));

    phone.Phone().Net().Network().SetCellNetwork(platform::sim::net::CellNetwork::Down);
    // At most 20 steps of 500 ms, ten virtual seconds, for the connection manager to notice the
    // drop; the ASSERT after it catches a line that never left Connected.
    for (int i = 0; i < 20 && ConnMgr()->GetState() == CellularState::Connected; ++i) {
        phone.AdvanceBy(500);
        ProcessEvents();
    }
    ASSERT_NE(ConnMgr()->GetState(), CellularState::Connected);
    // One more tick so a status report carrying the new line state reaches the face.
    phone.AdvanceBy(500);
    ProcessEvents();
    // The drop must not end the session; only the header and the source status change.
    ASSERT_EQ(TCPIP()->SessionState, ssRunning);
    EXPECT_NE(face.ConnectionTexts().SourceStatus, Translate("status.cellular_connected"));
    EXPECT_EQ(face.ConnectionTexts().Status, u"Waiting for Cellular...");

    phone.Phone().Net().Network().SetCellNetwork(platform::sim::net::CellNetwork::Up);
    // Up to 120 steps, sixty virtual seconds, for the line to come back.
    for (int i = 0; i < 120 && ConnMgr()->GetState() != CellularState::Connected; ++i) {
        phone.AdvanceBy(500);
        ProcessEvents();
    }
    ASSERT_EQ(ConnMgr()->GetState(), CellularState::Connected) << "the line reconnects";
    phone.AdvanceBy(500);
    ProcessEvents();
    EXPECT_EQ(face.ConnectionTexts().Status, Translate("status.ready"));
}

TEST_F(BasicFaceTest, StatusReportsWriteOnlyTheLabelsThatChanged) {
    Start();
    TZLVNUIBasic& face = Face();
    // Names of interfaces in the fixture's simulated phone; both must exist for the reports below.
    TZLVNInterface* cellular = Interfaces()->FindByName("Cellular Line");
    TZLVNInterface* wifi = Interfaces()->FindByName("TNETW12511");
    ASSERT_NE(cellular, nullptr);
    ASSERT_NE(wifi, nullptr);
    TZLVNTCPIPStatistics source, target;
    // Every report passes the same texts and interfaces; only the state and the two statistics
    // records that the test changes differ. The lambda returns the labels the face wrote for that
    // report.
    auto report = [&](uint8_t state) {
        face.UpdateStatus(state, u"Ready", u"P", cellular, u"line up", source, wifi, u"network ZLVN", target);
        return face.WrittenInLastUpdateForTesting;
    };
    using Names = std::vector<std::string>;
    // The statistics labels exist only once the pages are built, and they must exist to be counted
    // as written.
    ASSERT_TRUE(face.BuildStatisticsPages());

    const Names first = report(ssRunning);
    // The first report in a new state writes every label, so its size is the reference for a full
    // rewrite.
    EXPECT_GT(first.size(), 40u) << "a new state writes every label once";
    EXPECT_EQ(report(ssRunning), Names{}) << "the same report again writes nothing";

    source.Values[0] = u"12 B/s";
    // A source speed change writes the two labels that show it: one on the overview and one on the
    // source page.
    EXPECT_EQ(report(ssRunning), (Names{"lblStatsOverviewInSourceSec", "lblStatsSourceInSpeed"}));
    target.Row.dwOutErrors = 3;
    EXPECT_EQ(report(ssRunning), Names{"lblStatsTargetOutErrors"});
    // Only the source status text differs from the previous report, so only the header label
    // showing it is written.
    face.UpdateStatus(ssRunning, u"Ready", u"P", cellular, u"line down", source, wifi, u"network ZLVN", target);
    EXPECT_EQ(face.WrittenInLastUpdateForTesting, Names{"lblBasicSourceStatus"});
    EXPECT_EQ(face.LabelText("lblBasicSourceStatus"), u"line down");

    // Going back to "line up" is a change again, so that one label is written a second time.
    EXPECT_EQ(report(ssRunning).size(), 1u) << "the status text changed back";
    // Same figures as before, but a new state, so the full set of labels is written again.
    EXPECT_EQ(report(ssShuttingDown).size(), first.size()) << "a state change rewrites everything";
}

TEST_F(BasicFaceTest, UnknownChargeShowsADashAndAnEmptyGauge) {
    SetBattery(0, 0, false);  // no battery: the system reports the charge as 255
    Start();
    TZLVNUIBasic& face = Face();
    // Default statistics, with null interfaces, for a report made before any session.
    TZLVNTCPIPStatistics none;
    face.UpdateStatus(ssStarting, u"Starting up...", u"P", nullptr, {}, none, nullptr, {}, none);
    // The battery labels live on the statistics pages, which must be built before they can be
    // read.
    ASSERT_TRUE(face.BuildStatisticsPages());
    EXPECT_EQ(face.LabelText("lblStatsOverviewBatteryPercent"), u"-");
    EXPECT_EQ(face.LabelText("lblStatsBatteryLevelPercent"), u"-");
    ASSERT_TRUE(face.Gauge.HasPicture());
    EXPECT_TRUE(face.Gauge.Vertical()) << "standing in portrait";
    // Slot 0 of the battery pictures is the one the test treats as empty; it must be loaded.
    const TSkinBitmap* empty = face.BatteryImages[0];
    ASSERT_NE(empty, nullptr);
    const QImage& picture = face.Gauge.Picture();
    // Asserted first, so that loop bounds taken from the gauge picture also fit the empty picture.
    ASSERT_EQ(picture.size(), QSize(empty->Width, empty->Height));
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != empty->At(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "the empty battery, no fill";
    Snapshot("unknown-charge");
}

struct BatteryCase {
    const char* name;
    double percent;
    // 660 is 66.0 degrees, the figure the TooHot case expects in its log line.
    double temperature;   // tenths of a degree Celsius
    bool stops;
    const char* warning;  // the question's text after the stop
    const char* logPart;  // the log line that says why
};

// GoogleTest prints a parameter through this overload, so failure messages show the case's name.
void PrintTo(const BatteryCase& c, std::ostream* os) { *os << c.name; }

class BatteryStopTest : public BasicFaceTest, public ::testing::WithParamInterface<BatteryCase> {};

TEST_P(BatteryStopTest, ThresholdsStopSharingAfterTheReportAndSayWhy) {
    const BatteryCase& c = GetParam();
    StartWithWifiProfile();
    TZLVNUIBasic& face = Face();
    Connect();

    // Whether the report that saw the battery returned with the session still running.
    int reportsWhileStopped = 0;
    bool stopInsideReport = false;
    SinkScope scope(Window(), [&](Sink previous) -> Sink { return [&, previous](uint8_t state, const std::u16string& text, const std::u16string& profile,
                                     TZLVNInterface* source, const std::u16string& sourceText,
                                     TZLVNTCPIPStatistics sourceStats, TZLVNInterface* target,
                                     const std::u16string& targetText, TZLVNTCPIPStatistics targetStats) {
        // Taken from the report's own state. If the session is no longer running right after the
        // face has handled a running report, the stop ran inside that report.
        const bool running = state == ssRunning;
        previous(state, text, profile, source, sourceText, sourceStats, target, targetText, targetStats);
        if (running && TCPIP()->SessionState != ssRunning) stopInsideReport = true;
        if (!running) ++reportsWhileStopped;
    }; });
    Answered warning;
    // A question is answered only where a stop is expected; elsewhere the count stays 0, and any
    // warning would go unanswered.
    if (c.stops) warning.Expect();
    SetBattery(c.percent, c.temperature);
    phone.AdvanceBy(2500);  // statistics ticks report, the posted stop runs, then the warning
    ProcessEvents();
    // Drains what is still queued on the simulated phone after the events, so the warning has been
    // shown before the checks.
    phone.Pump();

    EXPECT_FALSE(stopInsideReport) << "the stop never runs inside the status report";
    EXPECT_EQ(TCPIP()->Active, !c.stops);
    if (!c.stops) {
        EXPECT_EQ(face.CurrentView(), TBasicView::Connected);
        EXPECT_EQ(warning.count, 0);
        return;
    }
    EXPECT_GT(reportsWhileStopped, 0);
    EXPECT_EQ(face.CurrentView(), TBasicView::Main);
    EXPECT_EQ(warning.count, 1) << "one warning, after the stop";
    EXPECT_EQ(warning.caption, u"Battery");
    EXPECT_EQ(platform::Narrow(warning.text), c.warning);
    bool said = false;
    // `said` stays true once any log line contains the expected part; short-circuiting skips the
    // search after the first match.
    for (const std::string& line : LogLines()) said = said || line.find(c.logPart) != std::string::npos;
    EXPECT_TRUE(said) << "a log line says why sharing stopped";
    EXPECT_FALSE(phone.Phone().Net().Network().Sharing().NatEnabled());
}

// 10 % is at the charge limit and 66.0 C at the heat limit, so both stop sharing. 40 % and 45.0 C
// stop nothing, so that case leaves both texts empty.
INSTANTIATE_TEST_SUITE_P(
    Battery, BatteryStopTest,
    ::testing::Values(
        BatteryCase{"ChargeAtTheLimit", 10, 280, true,
                    "Sharing was stopped because the battery charge is too low.",
                    "at or below the limit: sharing stops"},
        BatteryCase{"TooHot", 80, 660, true,
                    "Sharing was stopped because the battery got too hot.",
                    "Battery temperature 66.0 C is at or above the limit: sharing stops"},
        BatteryCase{"WellWithinTheLimits", 40, 450, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BasicFaceTest, ALowBatteryRefusesTheStartWithAWarning) {
    StartWithWifiProfile();
    // Set after the profile is in place but before the press, so the check happens at the start
    // itself.
    SetBattery(5);
    Answered warning;
    warning.Expect();
    ASSERT_TRUE(Face().PressProfileButton(1));
    // The warning is only counted after events are processed; the session must never have become
    // active.
    ProcessEvents();
    EXPECT_EQ(warning.count, 1);
    EXPECT_EQ(platform::Narrow(warning.text),
              "The battery charge is too low to start sharing. Please connect the charger first.");
    EXPECT_FALSE(TCPIP()->Active);
    EXPECT_EQ(Face().CurrentView(), TBasicView::Main);
}

TEST_F(BasicFaceTest, ButtonAndMenuPressesVibrateForTheirLengths) {
    Start([] {
        Options()->GetOption(OptBasicProfile2)->SetString("Gone");  // a start that fails at once
        Options()->GetOption(OptFeedback)->SetBool(true);
        Options()->GetOption(OptFeedbackVibrateButtonMS)->SetInteger(30);
        Options()->GetOption(OptFeedbackVibrateMenuMS)->SetInteger(60);
    });
    auto& world = phone.Phone().Device().World();
    // Each vibration thread switches the motor on and sleeps on the virtual clock.
    auto finish = [&](uint32_t ms, size_t events) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (phone.Clock().SleeperCountForTesting() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        phone.AdvanceBy(ms);
        while (world.LedEvents().size() < events && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    };
    // Slot 2 names a profile that does not exist, so the start fails at once, yet the press still
    // vibrates.
    ASSERT_TRUE(Face().PressProfileButton(2));
    // Two events, one for on and one for off, per vibration; the menu click brings the total to 4.
    finish(30, 2);
    ASSERT_TRUE(Item(Window(), "miStatus")->Click());
    finish(60, 4);
    const auto events = world.LedEvents();
    ASSERT_EQ(events.size(), 4u);
    // Ticks on the virtual clock, so the gaps equal the configured 30 and 60 ms exactly.
    EXPECT_EQ(events[1].tick - events[0].tick, 30u) << "the button vibration";
    EXPECT_EQ(events[3].tick - events[2].tick, 60u) << "the menu vibration";
    EXPECT_FALSE(TCPIP()->Active);
}

TEST_F(BasicFaceTest, PageArrowsWrapAround) {
    Start();
    TZLVNUIBasic& face = Face();
    // From -1, either arrow shows page 0. Left from 0 wraps to 5, right from 5 wraps to 0, and the
    // other cases move by one.
    const struct {
        int from;  // -1: no page shown yet
        const char* arrow;
        int to;
    } cases[] = {
        {-1, "bbStatsLeft", 0}, {-1, "bbStatsRight", 0}, {0, "bbStatsLeft", 5},
        {5, "bbStatsRight", 0}, {4, "bbStatsRight", 5},  {2, "bbStatsLeft", 1},
        {2, "bbStatsRight", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + c.arrow);
        // Set again after showing a page, so a case starting at -1 really starts from no page,
        // though page 0 was just shown.
        face.StatisticsPage = c.from;
        face.ShowStatisticsPage(c.from < 0 ? 0 : c.from);
        face.StatisticsPage = c.from;
        // The arrows are enabled once a session runs; here the page logic alone.
        face.bbStatsLeft->SetEnabled(true);
        face.bbStatsRight->SetEnabled(true);
        ASSERT_TRUE(face.PressButton(c.arrow));
        EXPECT_EQ(face.CurrentStatisticsPage(), c.to);
    }
}

TEST_F(BasicFaceTest, ClientsPageListsAJoinedClientAndFollowsTheCycle) {
    StartWithWifiProfile();
    Connect();
    platform::sim::net::ClientState laptop;
    laptop.name = "laptop";
    laptop.rate = 8000;
    // Joins a client that moves 8000 on the simulated shared network; the join must succeed.
    ASSERT_TRUE(phone.Phone().Net().Network().JoinClient(laptop, nullptr));
    // Half a second at a time, as the statistics cycle runs, with the program keeping up.
    auto run = [this](uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 500) {
            phone.AdvanceBy(500);
            ProcessEvents();
        }
    };
    run(6000);
    TZLVNUIBasic& face = Face();

    // The last page of the cycle: right of the NAT page.
    ASSERT_TRUE(Window().GetCommandItem(8 + 4)->Click());
    ASSERT_TRUE(face.PressButton("bbStatsRight"));
    EXPECT_EQ(face.CurrentStatisticsPage(), 5);
    kit::Control* page = Window().Form().Find("pnlStatsClients");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->Visible());
    kit::ListView* list = face.lvStatsClients;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ColumnCaption(6), Translate("clients.rate"));
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_EQ(list->Cell(0, 0), u"laptop");
    EXPECT_EQ(list->Cell(0, 1).substr(0, 10), u"192.168.3.");
    // Kept, to show the later cycles update these cells in place.
    const std::u16string since = list->Cell(0, 3);
    const std::u16string received = list->Cell(0, 4);

    // The next cycles bring the figures in place, without a refresh asked for.
    run(6000);
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_EQ(list->Cell(0, 0), u"laptop");
    EXPECT_NE(list->Cell(0, 3), since);
    EXPECT_NE(list->Cell(0, 4), received);
    // With the client moving 8000, the rate column must no longer show zero.
    EXPECT_NE(list->Cell(0, 6), u"0 B/s");
}

// ---- Every view on three screen shapes, with pictures ----

struct ScreenCase {
    facetest::ScreenShape shape;
    const char* language;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.shape.name << "-" << c.language; }

class FaceScreensTest : public BasicFaceTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(FaceScreensTest, EveryViewFitsTheScreen) {
    const facetest::ScreenShape& s = GetParam().shape;
    const std::string language = GetParam().language;
    SetLanguage(language);
    SetScreen(s.width, s.height, s.dpi);
    StartWithWifiProfile([&] {
        AddProfile(2, "Cellular to USB", "Cellular Line", "RNDISFN1", "3g-usb");
        AddProfile(3, "Cellular to Bluetooth", "Cellular Line", "BTPAN1", "3g-bluetooth");
    });
    TZLVNUIBasic& face = Face();
    kit::Control& basic = *face.pnlBasic;
    // English pictures keep the plain shape name; any other language appends itself, as in
    // "main-<shape>-german".
    const std::string shape = std::string(s.name) + (language == "english" ? "" : "-" + language);
    EXPECT_EQ(Window().Form().Width(), s.width);
    // LayoutFaults returns the empty string when the panel shows no fault.
    EXPECT_EQ(facetest::LayoutFaults(basic), "") << "main panel";
    Snapshot("main-" + shape);

    Connect();
    platform::sim::net::ClientState laptop;
    laptop.name = "laptop";
    laptop.rate = 8000;
    ASSERT_TRUE(phone.Phone().Net().Network().JoinClient(laptop, nullptr));
    // Twelve virtual seconds in one step, so statistics and the client's figures are on the pages
    // before the pictures.
    phone.AdvanceBy(12000);
    ProcessEvents();
    EXPECT_EQ(face.CurrentView(), TBasicView::Connected);
    EXPECT_EQ(facetest::LayoutFaults(basic), "") << "connection panel";
    // The gauge stands in portrait and lies in landscape.
    EXPECT_EQ(face.Gauge.Vertical(), !IsLandscape()) << "standing in portrait, lying in landscape";
    Snapshot("connected-" + shape);

    // The names follow command items 8 to 12, so page index and picture name match.
    const char* pages[5] = {"overview", "battery", "source", "target", "nat"};
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(pages[page]);
        ASSERT_TRUE(Window().GetCommandItem(8 + page)->Click());
        ProcessEvents();
        EXPECT_EQ(face.CurrentStatisticsPage(), page);
        EXPECT_EQ(facetest::LayoutFaults(basic), "");
        Snapshot(std::string("stats-") + pages[page] + "-" + shape);
    }
    // The clients page has no menu item of its own: the arrows reach it.
    face.ShowStatisticsPage(5);
    ProcessEvents();
    EXPECT_EQ(face.CurrentStatisticsPage(), 5);
    EXPECT_EQ(facetest::LayoutFaults(basic), "");
    Snapshot("stats-clients-" + shape);
    // Portrait shows left/right arrows and landscape shows up/down ones, so exactly one of the two
    // checked arrows is visible.
    EXPECT_EQ(face.bbStatsLeft->Visible(), !IsLandscape());
    EXPECT_EQ(face.bbStatsUp->Visible(), IsLandscape());
}

// Three shapes in English, plus German on the first and third shapes.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FaceScreensTest,
    ::testing::Values(ScreenCase{facetest::kScreenShapes[0], "english"},
                      ScreenCase{facetest::kScreenShapes[1], "english"},
                      ScreenCase{facetest::kScreenShapes[2], "english"},
                      ScreenCase{facetest::kScreenShapes[0], "german"},
                      ScreenCase{facetest::kScreenShapes[2], "german"}),
    [](const auto& info) {
        // Names each instance language first, as "german_" plus the shape name.
        return std::string(info.param.language) + "_" + info.param.shape.name;
    });

}  // namespace
