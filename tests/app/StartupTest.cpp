// Start-up and shut-down over eleven stand-in engine objects: the splash lines, the
// initialisation that stops at the first failure, the links, and the destruction of every
// object in reverse.
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "app/EngineObjects.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "kit/ComboBox.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/ListBox.h"
#include "kit/Menu.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/ProfileNamer.h"
#include "sharing/TCPIP.h"
#include "ui/Languages.h"
#include "ui/ProfileNamer.h"
#include "ui/QuestionForm.h"

namespace {

using apptest::AppTest;

// Eleven engine rows as (Name, DisplayName); their order is the expected creation and Init order,
// and shut-down is checked against the reverse of it, with splash lines built from the display
// half and events from the name half.
constexpr std::array<std::pair<const char*, const char*>, 11> kObjects = {{
    {"RegistryRecorder", "Registry Recorder"}, {"ConnMgr", "Connection Manager"},
    {"Wifi", "Wifi"}, {"Interfaces", "Interfaces"}, {"TCP/IP", "TCP/IP"},
    {"Power", "Power Management"}, {"Battery", "Battery"}, {"KeepAlive", "Keep-Alive"},
    {"Feedback", "Feedback"}, {"Setup", "Setup"}, {"UI::Basic", "UI::Basic"},
}};

std::vector<std::string> gEvents;
// Index whose Init calls LogFatal, taken from the test parameter; -1 matches no index, so every
// Init succeeds.
int gFailingObject = -1;

// Engine object that records its life in gEvents and can fail its Init on demand.
class StandIn : public TZLVNObject {
public:
    // The index picks both names from kObjects, so the row and the object always agree.
    explicit StandIn(size_t index) : index_(index) {
        Name = kObjects[index].first;
        DisplayName = kObjects[index].second;
        gEvents.push_back("create " + Name);
    }
    ~StandIn() override { gEvents.push_back("destroy " + Name); }
    void Init() override {
        gEvents.push_back("init " + Name);
        // index_ is unsigned, so it is compared as int; with gFailingObject at -1 no index can
        // match.
        if (static_cast<int>(index_) == gFailingObject)
            LogFatal(u"Could not initialize " + platform::Widen(Name), u"Start failed");
    }

private:
    size_t index_;
};

std::array<std::unique_ptr<StandIn>, 11> gSlots;
// Static storage, because every engine row keeps a pointer to its entry here after StandInRows
// returns.
std::array<TZLVNObjectInfo, 11> gInfos;

template <size_t I>
void CreateStandIn() {
    // Creates only into an empty slot, so a second create keeps the existing object and records no
    // second "create" event.
    if (!gSlots[I]) gSlots[I] = std::make_unique<StandIn>(I);
}
template <size_t I>
void DestroyStandIn() {
    // Resetting runs the destructor, which records "destroy"; an empty slot records nothing.
    gSlots[I].reset();
}
template <size_t I>
TZLVNBase* StandInInstance() {
    // Null before the object is created and after it is destroyed.
    return gSlots[I].get();
}

// For index_sequence<0..10>, the fold fills each gInfos entry with the names and the
// create/destroy functions of its index, then the pack builds the eleven rows in index order.
template <size_t... I>
std::vector<TZLVNEngineObject> StandInRows(std::index_sequence<I...>) {
    ((gInfos[I] = TZLVNObjectInfo{kObjects[I].first, kObjects[I].second, CreateStandIn<I>,
                                  DestroyStandIn<I>}),
     ...);
    return {TZLVNEngineObject{&gInfos[I], StandInInstance<I>}...};
}

std::vector<std::u16string> Lines(std::initializer_list<const char*> texts) {
    std::vector<std::u16string> lines;
    for (const char* t : texts) lines.push_back(platform::Widen(t));
    return lines;
}

struct StartupCase {
    const char* name;
    int failing;  // index of the object whose Init fails, or -1
};

// Lets gtest print the case by its name in failure messages.
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

class StartupSequenceTest : public AppTest, public ::testing::WithParamInterface<StartupCase> {
protected:
    StartupSequenceTest() {
        gEvents.clear();
        gFailingObject = GetParam().failing;
        ReplaceEngineObjectsForTesting(StandInRows(std::make_index_sequence<11>()));
        ChooseLanguage("english");
    }
    ~StartupSequenceTest() override {
        // Empties any slot left filled, because CreateStandIn skips a filled slot and the next
        // case would then miss its "create" events.
        for (auto& slot : gSlots) slot.reset();
    }
};

TEST_P(StartupSequenceTest, SplashLinesObjectsAndShutdownFollowTheOrder) {
    const int failing = GetParam().failing;
    std::u16string boxText, boxCaption;
    // Only the failing case raises the fatal question; the answer keeps its text and caption and
    // presses the left key to close it.
    if (failing >= 0)
        TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
            boxText = q.lblText->Caption();
            boxCaption = q.lblCaption->Caption();
            q.PressLeftKey();
        });

    const bool ok = StartProgram();
    TZLVNMainWindow& window = *MainWindow();
    EXPECT_EQ(ok, failing < 0);

    std::vector<std::u16string> expected = Lines({"Creating objects..."});
    for (const auto& [name, display] : kObjects)
        expected.push_back(platform::Widen(display) + u" :: Create");
    for (const char* line : {"Loading settings...", "Initializing..."}) expected.push_back(platform::Widen(line));
    // The failing object's Init still runs and shows its line, so with failing = 2 objects 0, 1
    // and 2 are initialised and the rest never are.
    const size_t initialised = failing < 0 ? kObjects.size() : static_cast<size_t>(failing) + 1;
    for (size_t i = 0; i < initialised; ++i)
        expected.push_back(platform::Widen(kObjects[i].second) + u" :: Init");
    expected.push_back(u"Linking objects...");
    // The blank line after the linking step appears only when every object initialised.
    if (ok) expected.push_back(u"");
    expected.push_back(u"Translating...");
    expected.push_back(u"Starting user interface...");
    EXPECT_EQ(window.SplashStepsForTesting, expected);
    // LastConnStatus stays 0 when start-up stops before the links.
    EXPECT_EQ(window.LastConnStatus, ok ? -1 : 0) << "links are made only when all initialised";
    if (failing >= 0) {
        // The box text is LogFatal's second argument; the caption is fixed.
        EXPECT_EQ(boxText, u"Start failed");
        EXPECT_EQ(boxCaption, u"Fatal error");
    }

    std::vector<std::string> events;
    // All eleven objects are created before any Init runs.
    for (const auto& [name, display] : kObjects) events.push_back(std::string("create ") + name);
    for (size_t i = 0; i < initialised; ++i) events.push_back(std::string("init ") + kObjects[i].first);
    EXPECT_EQ(gEvents, events);

    // Not ok: start-up has asked the window to close; ok: the user closes it.
    window.SplashStepsForTesting.clear();
    gEvents.clear();
    // Only the successful start needs a close; a failed start has already asked the window to
    // close.
    if (ok) window.Form().PostClose();
    ASSERT_TRUE(RunUntilClosed());
    // Shut-down leaves no logger behind.
    EXPECT_EQ(Logger(), nullptr);

    std::vector<std::u16string> shutdown = Lines({"Saving settings...", "Shutting down..."});
    std::vector<std::string> destroyed;
    // Objects are destroyed from the last row to the first, each shown on the splash as it goes.
    for (auto it = kObjects.rbegin(); it != kObjects.rend(); ++it) {
        shutdown.push_back(platform::Widen(it->second) + u" :: Destroy");
        destroyed.push_back(std::string("destroy ") + it->first);
    }
    shutdown.push_back(u"Cleaning up...");
    EXPECT_EQ(window.SplashStepsForTesting, shutdown);
    EXPECT_EQ(gEvents, destroyed);
    // The splash is gone once shut-down ends.
    EXPECT_EQ(window.Splash, nullptr);
}

// One run where every Init succeeds and one where the third object fails; the case name becomes
// the test name.
INSTANTIATE_TEST_SUITE_P(Cases, StartupSequenceTest,
                         ::testing::Values(StartupCase{"AllInitialise", -1},
                                           StartupCase{"ThirdFails", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

class StartupTest : public AppTest {};

TEST_F(StartupTest, LogListBeginsWithTheBannerAndTheFileToo) {
    ChooseLanguage("english");
    // Turns on the logger's file output, read back at the end of the test.
    RegWriteDWord("HKLM\\Software\\Quarnel\\Zelvanet\\Logger\\Save", 1);
    ASSERT_TRUE(StartProgram());
    const kit::ListBox& log = *MainWindow()->lbLog;
    ASSERT_GE(log.Count(), 7);
    EXPECT_EQ(log.ItemText(0), u"GUI: Zelvanet 1.30");
    EXPECT_EQ(log.ItemText(1), u"GUI: ( Vornhold, build 825 )");
    EXPECT_EQ(log.ItemText(4), u"GUI: ---");
    EXPECT_EQ(log.ItemText(5), u"GUI: Model: Generic Touch Phone");
    // Shown, the list stands on its newest line.
    MainWindow()->ShowLog(*MainWindow()->MainMenu->Find("miShowLog"));
    EXPECT_EQ(log.ItemText(log.Count() - 1), log.ItemText(log.CurrentIndex()));

    std::string file;
    ASSERT_TRUE(platform::Sys().files->ReadFile(Logger()->FileName, &file));
    // rfind at position 0 only matches at the start, so the file must begin with both banner
    // lines, each prefixed "::0 " and ended by CRLF.
    EXPECT_EQ(file.rfind("::0 Zelvanet 1.30\r\n::0 ( Vornhold, build 825 )\r\n", 0), 0u) << file;
}

// First start without a stored language: the chooser asks; choosing a language other than
// the proposal stores it, tells the user to start again and closes before any object exists.
TEST_F(StartupTest, ChoosingAnotherLanguageClosesBeforeCreatingObjects) {
    std::vector<std::u16string> items;
    // -2 is no index a combo box reports, so it shows whether the chooser was ever asked.
    int preselected = -2;
    // The first question is the language chooser; the answer picks the second item, not the
    // proposed one.
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
        for (int i = 0; i < q.cbCombo->Count(); ++i) items.push_back(q.cbCombo->ItemText(i));
        preselected = q.cbCombo->CurrentIndex();
        q.cbCombo->SetCurrentIndex(1);
        q.PressLeftKey();
    });
    std::u16string notice;
    // The second question is the restart notice.
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm& q) {
        notice = q.lblCaption->Caption();
        q.PressLeftKey();
    });

    EXPECT_FALSE(StartProgram());
    EXPECT_EQ(items, (std::vector<std::u16string>{u"English - English", u"German - Deutsch"}));
    // The proposal is the first item, English.
    EXPECT_EQ(preselected, 0);
    // Told in the language just chosen.
    EXPECT_EQ(notice, u"Sprache ge\u00E4ndert");
    EXPECT_EQ(RegReadString(TZLVNLanguages::kSettingPath, ""), "german");
    // Closing before creation leaves no splash step at all.
    EXPECT_TRUE(MainWindow()->SplashStepsForTesting.empty());
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_EQ(Logger(), nullptr);
    EXPECT_FALSE(MainWindow()->ObjectsCreated);
}

// A close (a signal, the title bar) while the first run asks its first question answers
// every page by default at once: that is no finished setup, so the next start runs it
// again. Closed at the language question and at the setup's first page.
class FirstRunCloseTest : public AppTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstRunCloseTest, LeavesSetupUndone) {
    // false: no language is stored, so the first question is the language chooser; true: a
    // language is stored, so it is the setup's first page.
    const bool languageStored = GetParam();
    ForgetFirstRun();
    if (languageStored) ChooseLanguage("english");
    bool asked = false;
    TZLVNQuestionDialog::AnswerNextQuestionForTesting([&](TQuestionForm&) {
        asked = true;
        // Closing from inside the first question's answer is the close this test is about.
        MainWindow()->Form().PostClose();
    });
    // The result is not checked: the test looks only at what the close leaves behind.
    StartProgram();
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_TRUE(asked);
    // Setup counts as done only when this value is 1; a setup answered by default through a close
    // must not write it.
    EXPECT_NE(RegReadDWord("HKLM\\Software\\Quarnel\\Zelvanet\\Setup\\Wizard", 0), 1u)
        << "only a setup the user finished counts as done";
}

INSTANTIATE_TEST_SUITE_P(ClosedAt, FirstRunCloseTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             // Names the cases after the question the close hits.
                             return std::string(info.param ? "FirstSetupPage" : "LanguageQuestion");
                         });

}  // namespace

// Start-up installs the namer that gives profiles their shown name in the current
// language; shut-down takes it away with the languages.
TEST_F(StartupTest, ProfilesAreNamedAfterTheirInterfacesKinds) {
    ChooseLanguage("german");
    ASSERT_TRUE(StartProgram());
    ASSERT_NE(UIProfileNamer(), nullptr);
    // The installed namer is the one ProfileNamer hands out.
    EXPECT_EQ(ProfileNamer(), UIProfileNamer());
    TProfileNamer& namer = *UIProfileNamer();
    EXPECT_EQ(namer.NameFor("Cellular Line", "TNETW12511"), u"Mobilfunk zu WLAN")
        << "the kinds come from the phone's interface list";

    // A fixed caption lookup replaces the phone's interface list; any other name gets an empty
    // caption.
    namer.TypeCaptionOf = [](const std::string& name) -> std::u16string {
        if (name == "Cellular Line") return Translate("common.cellular_unicode");
        if (name == "TNETW12511") return Translate("common.wifi_unicode");
        return {};
    };
    // An interface with no caption on either side gives an empty profile name, as the last two
    // rows show.
    const struct {
        const char* source;
        const char* target;
        std::u16string name;
    } cases[] = {
        {"Cellular Line", "TNETW12511", u"Mobilfunk zu WLAN"},
        {"TNETW12511", "Cellular Line", u"WLAN zu Mobilfunk"},
        {"Cellular Line", "BTPAN1", u""},
        {"missing", "TNETW12511", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        EXPECT_EQ(namer.NameFor(c.source, c.target), c.name);
    }

    CloseProgram();
    // CloseProgram removes the namer.
    EXPECT_EQ(ProfileNamer(), nullptr);
}

namespace {

// Closed while idle, the shut-down has no session to stop and does not say it stops one.
TEST_F(StartupTest, ClosingWhileIdleSkipsTheDisconnectingLine) {
    ChooseLanguage("english");
    ASSERT_TRUE(StartProgram());
    ASSERT_NE(TCPIP(), nullptr);
    // No session is active, so shut-down has nothing to disconnect.
    ASSERT_FALSE(TCPIP()->Active);
    TZLVNMainWindow& window = *MainWindow();
    // Cleared so that only shut-down lines remain to be checked.
    window.SplashStepsForTesting.clear();
    window.Form().PostClose();
    ASSERT_TRUE(RunUntilClosed());
    ASSERT_FALSE(window.SplashStepsForTesting.empty());
    EXPECT_EQ(window.SplashStepsForTesting.front(), u"Saving settings...");
    for (const std::u16string& line : window.SplashStepsForTesting)
        EXPECT_EQ(line.find(u"Disconnecting"), std::u16string::npos);
}

}  // namespace
