// Whole sharing sessions through the real engine objects on the simulated phones: the
// states and texts a session reports, what a client on the target gets, stops asked for
// at awkward moments, the phone's own settings across sessions, crashes and failing calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <stdexcept>

#include "core/Questions.h"
#include "core/RegistryHelpers.h"
#include "platform/IpHelper.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/SharingService.h"
#include "tests/session/LeftSet.h"
#include "tests/session/SessionPhone.h"

namespace {

using platform::sim::device::Radio;

// The interface name the session publishes for connection sharing; the tests read it while a
// session runs and treat its absence as a sign that the stop's rollback has run.
constexpr char kPublic[] = "HKLM\\Comm\\ConnectionSharing\\PublicInterface";
// Two of the phone's own sharing settings, which start-up and each session put aside and the close
// restores.
constexpr char kMaxCMCon[] = "HKLM\\Comm\\InternetSharing\\MaxCMCon";
constexpr char kExtension[] = "HKLM\\Comm\\InternetSharing\\Extension";

// What the phone must already do before the program runs while the activation steps
// that switch radios, connect the line and create the ad-hoc network only succeed:
// the line is up, the Wi-Fi radio on with a stored ad-hoc network.
void PrepareCellularToWifi(SessionPhone& s) {
    s.phone.Phone().Device().World().SetRadio(Radio::Wifi, true);
    s.Net().SetLineConnected("Cellular Line", true);
    RegWriteString("HKLM\\Comm\\WiFi\\AdHoc\\ZLVN\\DestId", "{A1182988-0D73-439E-87AD-2A5B369F808B}");
    RegWriteDWord("HKLM\\Comm\\WiFi\\AdHoc\\ZLVN\\Encryption", 0);
    s.phone.Pump();
    // Retaken so the preparations count as the phone's own state.
    s.Before = SnapshotOutsideProgram();
}

// The session uses that stored network as it is: no first-run reset, no network of its
// own (which the stop would remove).
TZLVNProfile* UseStoredNetwork(TZLVNProfile* profile) {
    // Each option is set where the session reads it: on the profile when it has its own, otherwise
    // program-wide.
    TZLVNOption* mode = profile->GetOption(OptWifiNetworkMode);
    if (!mode) mode = Options()->GetOption(OptWifiNetworkMode);
    mode->SetString("stored");
    TZLVNOption* reset = profile->GetOption(OptWifiNetworkReset);
    if (!reset) reset = Options()->GetOption(OptWifiNetworkReset);
    reset->SetBool(false);
    return profile;
}

// Returns an all-zero row, so zero counters, when the adapter has no index; otherwise the row
// takes its index and GetIfEntry fills it, and the entry call's result is not checked.
platform::MIB_IFROW TargetRow(const std::string& adapter) {
    platform::MIB_IFROW row{};
    platform::IpHelper& ip = *platform::Sys().ipHelper;
    if (ip.GetAdapterIndex(platform::Widen(adapter), &row.dwIndex) != platform::ERROR_SUCCESS) return row;
    ip.GetIfEntry({reinterpret_cast<platform::BYTE*>(&row), sizeof row});
    return row;
}

// One start to run: the phone kind, the source and target adapters and whether traffic is expected
// end to end.
struct QuickStart {
    const char* Label;
    const char* Phone;
    const char* Source;
    const char* Target;
    // Whether a client on the target reaches the source with the steps as they are.
    bool EndToEnd;
};

void PrintTo(const QuickStart& c, std::ostream* os) { *os << c.Label; }

class QuickStartTest : public ::testing::TestWithParam<QuickStart> {};

// A session connects, runs and is stopped; the reports, the sharing state, a client's lease and
// traffic where expected, and the registry after the stop and after the close are each checked.
TEST_P(QuickStartTest, ConnectRunsAndDisconnectGivesThePhoneBack) {
    const QuickStart& c = GetParam();
    SessionPhone s(c.Phone);
    // Only the end-to-end case needs the prepared phone; the others check the reports and the
    // sharing state only.
    if (c.EndToEnd) PrepareCellularToWifi(s);
    s.StartUp();
    UseStoredNetwork(s.AddProfile(c.Label, c.Source, c.Target));
    TZLVNTCPIP& tcpip = *TCPIP();

    ASSERT_TRUE(tcpip.Connect(c.Label)) << c.Label;
    EXPECT_TRUE(tcpip.Active);
    EXPECT_EQ(tcpip.SessionState, ssRunning);
    // States() collapses runs of one state, so many running reports still appear as one ssRunning.
    EXPECT_EQ(s.States(), (std::vector<int>{ssStarting, ssRunning}));
    ASSERT_FALSE(s.Reports.empty());
    EXPECT_EQ(s.Reports.front().Text, "status.starting_up");
    // The translator keeps the key and appends " %s" to this one, so the text must be the key
    // followed by the source type's caption.
    EXPECT_EQ(platform::Widen(s.Reports.front().TargetText),
              u"status.waiting_for " + TypeCaption(tcpip.Source->Type))
        << "the first report names the source's kind in the target text";
    EXPECT_EQ(s.Reports.back().Text, "status.ready");
    // While sharing runs, the published public interface is the source's NAT name.
    EXPECT_EQ(RegReadString(kPublic, ""), tcpip.Source->GetNATName());
    EXPECT_TRUE(s.Net().Sharing().NatEnabled());
    EXPECT_TRUE(s.Net().Forwarding());

    platform::sim::net::ClientState laptop;
    laptop.name = "laptop";
    laptop.rate = 8000;
    ASSERT_TRUE(s.Net().JoinClient(laptop, nullptr));
    // Twenty simulated seconds give the client time for a lease and enough traffic to cross the
    // octet threshold below.
    s.phone.AdvanceBy(20000);
    if (c.EndToEnd) {
        const auto clients = s.Net().Clients();
        ASSERT_EQ(clients.size(), 1u);
        const uint32_t lease = clients[0].address;
        EXPECT_EQ(lease >> 8, 0xC0A803u) << "192.168.3.x";
        EXPECT_GE(lease & 0xFF, 32u) << "DHCPRangeStart";
        EXPECT_LE(lease & 0xFF, 254u) << "DHCPRangeEnd";
        const platform::MIB_IFROW row = TargetRow(c.Target);
        // Counters come from the platform's interface entry for the target adapter, not from the
        // session's reports.
        EXPECT_GT(row.dwInOctets + row.dwOutOctets, 10000u) << "traffic through the target";
        if (tcpip.Target->Role != irNone) {  // once the steps give the interfaces their roles
            EXPECT_GT(s.Reports.back().TargetStats.Row.dwInOctets, 0u);
        }
    }

    tcpip.Disconnect();
    EXPECT_FALSE(tcpip.Active);
    EXPECT_EQ(tcpip.Source, nullptr);
    // The stop adds ssShuttingDown and ssIdle after the start's two states, and the last text is
    // again "status.ready".
    EXPECT_EQ(s.States(), (std::vector<int>{ssStarting, ssRunning, ssShuttingDown, ssIdle}));
    EXPECT_EQ(s.Reports.back().Text, "status.ready");
    EXPECT_FALSE(s.Net().Sharing().NatEnabled());
    EXPECT_FALSE(s.Net().Forwarding());
    // The client leaves before the check so no client state stays on the simulated network.
    s.Net().LeaveClient("laptop");
    s.phone.AdvanceBy(1000);  // the radio drivers act on the power events the stop set
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{})
        << "the stop gives every value back";
    // Checked again after the close, which runs its own rollback.
    s.ShutDown();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

// Only CellularToWifi expects traffic end to end; the other five check the states, texts and
// rollback.
INSTANTIATE_TEST_SUITE_P(
    Kinds, QuickStartTest,
    ::testing::Values(QuickStart{"CellularToWifi", "generic", "Cellular Line", "TNETW12511", true},
                      QuickStart{"CellularToUSB", "generic", "Cellular Line", "RNDISFN1", false},
                      QuickStart{"CellularToBluetooth", "generic", "Cellular Line", "BTPAN1", false},
                      QuickStart{"WiMAXToUSB", "wimax", "SQN11301", "RNDISFN1", false},
                      QuickStart{"WifiToUSB", "generic", "TNETW12511", "RNDISFN1", false},
                      QuickStart{"USBToWifi", "generic", "RNDISFN1", "TNETW12511", false}),
    [](const auto& info) { return std::string(info.param.Label); });

// The interface status handler: a report of the target carries the target's address,
// mask and prefix and keeps the source's last text.
class InterfaceStatusTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

// A target report during a running session must carry the target's address, the profile's mask and
// the prefix worked out from it, and keep the text the source reported last.
TEST_P(InterfaceStatusTest, ATargetReportCarriesItsAddressAndPrefix) {
    const auto [mask, prefix] = GetParam();
    SessionPhone s;
    PrepareCellularToWifi(s);
    s.StartUp();
    UseStoredNetwork(s.AddProfile("P", "Cellular Line", "TNETW12511"))->GetOption(OptIntfSubnetMask)->SetString(mask);
    ASSERT_TRUE(TCPIP()->Connect("P"));
    // The source reports first so the target's report can be checked for keeping this text.
    TCPIP()->Source->ReportStatus(u"line up");
    platform::MIB_IFROW row{};
    row.dwInOctets = 4242;
    // Four statistic texts and a row whose in-octets are 4242, so the copied row can be told apart
    // from a zeroed one.
    TCPIP()->Target->ReportStatus(u"network ZLVN", {u"1 B/s", u"2 kB", u"3 B/s", u"4 kB"}, &row);
    const StatusReport& last = s.Reports.back();
    EXPECT_EQ(last.State, ssRunning);
    EXPECT_EQ(last.SourceText, "line up");
    EXPECT_EQ(last.TargetText, "network ZLVN");
    EXPECT_EQ(last.TargetStats.Values[1], u"2 kB");
    EXPECT_EQ(last.TargetStats.IPAddress, "192.168.3.1");
    EXPECT_EQ(last.TargetStats.SubnetMask, mask);
    EXPECT_EQ(last.TargetStats.Prefix, prefix);
    EXPECT_EQ(last.TargetStats.Row.dwInOctets, 4242u);
    TCPIP()->Target->ReportStatus(u"no row");
    EXPECT_EQ(s.Reports.back().TargetStats.Row.dwInOctets, 0u) << "a report without a row has a zero row";
    TCPIP()->Disconnect();
    const size_t count = s.Reports.size();
    // The interface outlives the session in the interface list, but its reports must no longer
    // reach the session's status handler.
    Interfaces()->FindByName("TNETW12511")->ReportStatus(u"after the stop");
    EXPECT_EQ(s.Reports.size(), count) << "the handler is gone with the session";
}

// Names come from the prefix without its slash, e.g. "/24" gives "Prefix24".
INSTANTIATE_TEST_SUITE_P(Masks, InterfaceStatusTest,
                         ::testing::Values(std::pair{"255.255.255.0", "/24"}, std::pair{"255.255.255.252", "/30"},
                                           std::pair{"255.255.0.0", "/16"}),
                         [](const auto& info) { return "Prefix" + std::string(info.param.second).substr(1); });

// Neither a profile with a target adapter that does not exist nor a profile name that does not
// exist may start, report or change the registry.
TEST(SessionConnectTest, RefusesWhatItCannotStart) {
    SessionPhone s;
    s.StartUp();
    s.AddProfile("NoTarget", "Cellular Line", "NoSuchAdapter");
    // Taken after start-up and AddProfile so only the connects could change it; Differences is
    // used instead of Unexpected, so not even the values left set on purpose may change.
    const RegistrySnapshot before = SnapshotOutsideProgram();
    for (const char* name : {"NoTarget", "NoSuchProfile"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(TCPIP()->Connect(name));
        EXPECT_FALSE(TCPIP()->Active);
        EXPECT_EQ(TCPIP()->Profile, nullptr);
    }
    EXPECT_TRUE(s.Reports.empty()) << "nothing reported";
    EXPECT_EQ(Differences(before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

// Records every question asked and always returns the set Answer.
class ScriptedQuestions : public TZLVNQuestionService {
public:
    int Ask(const TZLVNQuestion& q) override {
        Asked.push_back(q);
        return Answer;
    }
    std::vector<TZLVNQuestion> Asked;
    int Answer = 0;
};

// While roaming, Connect asks first; the right-hand answer must refuse the start with no report,
// and after answer 0 the start goes ahead.
TEST(SessionConnectTest, RoamingAsksFirstAndCancelChangesNothing) {
    SessionPhone s;
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "TNETW12511");
    s.Net().SetRoaming(true);
    ScriptedQuestions questions;
    SetQuestionService(&questions);
    questions.Answer = kQuestionRight;
    EXPECT_FALSE(TCPIP()->Connect("P"));
    ASSERT_EQ(questions.Asked.size(), 1u);
    EXPECT_EQ(questions.Asked[0].Text, u"warning.roaming");
    EXPECT_EQ(questions.Asked[0].LeftKey, u"common.continue");
    EXPECT_EQ(questions.Asked[0].RightKey, u"common.cancel");
    // The default is the right-hand button, the one asked with cancel.
    EXPECT_FALSE(questions.Asked[0].DefaultLeft);
    EXPECT_TRUE(s.Reports.empty());
    questions.Answer = 0;
    EXPECT_TRUE(TCPIP()->Connect("P"));
    TCPIP()->Disconnect();
    SetQuestionService(nullptr);
}

// A stop asked for while the start runs: by a report inside it, directly or posted as
// the battery check does, or by the close of the program.
struct StopDuringStart {
    // The state whose report asks for the stop, and how the stop is asked for.
    const char* Label;
    int DuringState;
    enum { Direct, Posted, Close } How;
};

void PrintTo(const StopDuringStart& c, std::ostream* os) { *os << c.Label; }

class StopDuringStartTest : public ::testing::TestWithParam<StopDuringStart> {};

// Whichever way the stop is asked for inside the start, one pump later the session must be idle,
// have reported all four states, have translation off, the registry back and no statistics timer
// running.
TEST_P(StopDuringStartTest, TheStopFollowsTheStart) {
    const StopDuringStart& c = GetParam();
    SessionPhone s;
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "TNETW12511");
    // Only the first report in the chosen state asks for the stop; later reports in that state are
    // ignored.
    bool asked = false;
    // Starts true so only the Close case can make the check below fail.
    bool closeDone = true;
    s.OnReport = [&](int state) {
        if (asked || state != c.DuringState) return;
        asked = true;
        // Inside the report the start is still running, so the stop arrives while the object is
        // busy.
        EXPECT_TRUE(TCPIP()->IsBusy());
        if (c.How == StopDuringStart::Direct) TCPIP()->Disconnect();
        if (c.How == StopDuringStart::Posted) TCPIP()->RequestDisconnect();
        if (c.How == StopDuringStart::Close) closeDone = TCPIP()->ShutDown();
    };
    // The result is not checked: the stop may already have run inside Connect.
    TCPIP()->Connect("P");
    ASSERT_TRUE(asked);
    if (c.How == StopDuringStart::Close) {
        EXPECT_FALSE(closeDone) << "the close must wait for the start";
    }
    // One pump delivers the posted stop and lets the held-back close finish.
    s.phone.Pump();
    EXPECT_FALSE(TCPIP()->Active);
    EXPECT_FALSE(TCPIP()->IsBusy());
    EXPECT_EQ(s.States(), (std::vector<int>{ssStarting, ssRunning, ssShuttingDown, ssIdle}));
    EXPECT_FALSE(s.Net().Sharing().NatEnabled()) << "translation is not left on";
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
    EXPECT_EQ(Interfaces()->StatsTimer, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, StopDuringStartTest,
    ::testing::Values(StopDuringStart{"DisconnectInFirstReport", ssStarting, StopDuringStart::Direct},
                      StopDuringStart{"DisconnectInReadyReport", ssRunning, StopDuringStart::Direct},
                      StopDuringStart{"PostedInFirstReport", ssStarting, StopDuringStart::Posted},
                      StopDuringStart{"PostedInReadyReport", ssRunning, StopDuringStart::Posted},
                      StopDuringStart{"CloseInFirstReport", ssStarting, StopDuringStart::Close}),
    [](const auto& info) { return std::string(info.param.Label); });

// RequestDisconnect only posts the stop: the session is still active on return and ends at the
// next pump.
TEST(SessionStopTest, APostedStopRunsAfterTheReportThatAskedForIt) {
    SessionPhone s;
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "TNETW12511");
    ASSERT_TRUE(TCPIP()->Connect("P"));
    TCPIP()->RequestDisconnect();
    EXPECT_TRUE(TCPIP()->Active) << "nothing stops inside the caller";
    s.phone.Pump();
    EXPECT_FALSE(TCPIP()->Active);
    // A stop posted in one session does not end the next one.
    ASSERT_TRUE(TCPIP()->Connect("P"));
    TCPIP()->RequestDisconnect();
    TCPIP()->Disconnect();
    ASSERT_TRUE(TCPIP()->Connect("P"));
    s.phone.Pump();
    EXPECT_TRUE(TCPIP()->Active);
    TCPIP()->Disconnect();
}

// A source renamed during the session must get its original names back at the stop, so the next
// Connect still finds it by name.
TEST(SessionStopTest, TheCellularSourceGetsItsNamesBack) {
    SessionPhone s;
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "TNETW12511");
    // What the cellular connect does when the connection manager reports another line.
    s.OnReport = [](int state) {
        if (state != ssRunning || !TCPIP()->Source) return;
        TZLVNInterface& source = *TCPIP()->Source;
        source.BusName = source.FullName = source.ShortName = "Cellular Line 2";
    };
    TZLVNInterface* source = Interfaces()->FindByName("Cellular Line");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(TCPIP()->Connect("P"));
    EXPECT_EQ(source->ShortName, "Cellular Line 2");
    TCPIP()->Disconnect();
    EXPECT_EQ(source->ShortName, "Cellular Line");
    EXPECT_EQ(source->FullName, "Cellular Line");
    s.OnReport = nullptr;
    // The handler is cleared first so the second session keeps the source's own names.
    EXPECT_TRUE(TCPIP()->Connect("P")) << "the next session finds its source again";
    TCPIP()->Disconnect();
}

TEST(SessionStopTest, VPNProtocolsComeBackOnATargetThatStaysOn) {
    // The products' settle pauses run across the tick count's wrap.
    SessionPhone s("generic", 0xFFFFFFFFu - 3000);
    s.phone.Phone().Device().World().SetRadio(Radio::Wifi, true);
    // The adapter's Present value makes the simulated phone bind the two extra protocols to the
    // target, so the stop has bindings to give back.
    RegWriteDWord("HKLM\\Comm\\bffl\\TNETW12511\\Present", 1);
    s.Before = SnapshotOutsideProgram();
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "TNETW12511");
    ASSERT_TRUE(TCPIP()->Connect("P"));
    s.Log.clear();
    TCPIP()->Disconnect();
    // Whichever object gives them back: the product's protocols are bound again, once,
    // after the last swap of the stop.
    const auto adapter = s.Net().FindAdapter("TNETW12511");
    ASSERT_TRUE(adapter);
    // Both protocols must be bound again after the stop, in this order.
    EXPECT_EQ(adapter->bindings, (std::vector<std::string>{"BFFL", "BFVL"}));
    // The log is cleared just before the Disconnect, so only the stop's bind and unbind lines are
    // counted.
    EXPECT_EQ(std::count(s.Log.begin(), s.Log.end(), "- BFFL: Success"), 2) << "unbound at the rebind, bound once";
    // The reverse search's base() points just after the last "Rebinding" line, so the count covers
    // only what came after it.
    const auto lastRebind = std::find(s.Log.rbegin(), s.Log.rend(), "Rebinding").base();
    EXPECT_EQ(std::count(lastRebind, s.Log.end(), "- BFVL: Success"), 2) << "the rebind's swap and one restore";
    EXPECT_EQ(std::find(s.Log.begin(), s.Log.end(), "Restoring protocols: Bluefire VPN"), s.Log.end())
        << "the last stop step restored them; the session does not again";
    // A tick count this low means the waits ended after the wrap and did not stall across it.
    EXPECT_LT(s.phone.Clock().GetTickCount(), 0x00100000u) << "the waits ended after the wrap";
}

// A value a stop step writes after the rollback must still end as it was before the session.
TEST(SessionStopTest, AValueAStopStepWritesAfterTheRollbackEndsAsBefore) {
    SessionPhone s;
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "RNDISFN1");
    constexpr char kRndisSharing[] = "HKLM\\Comm\\RndisFn\\InternetSharing\\Enabled";
    ASSERT_TRUE(TCPIP()->Connect("P"));
    bool written = false;
    // The target's rebind reports after the rollback; a USB stop step writes then too.
    s.OnReport = [&](int state) {
        if (state != ssShuttingDown || written || RegValueExists(kPublic)) return;
        written = true;
        TCPIP()->RegWriteDWord(kRndisSharing, 1);
    };
    TCPIP()->Disconnect();
    ASSERT_TRUE(written);
    // The default of 7 makes a missing value fail; the value must be 0 again.
    EXPECT_EQ(RegReadDWord(kRndisSharing, 7), 0u);
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

// Connecting Q while P runs must stop P fully first, shown by ssShuttingDown and ssIdle between
// the two starts, and leave Q's target in use.
TEST(SessionStopTest, ConnectWhileRunningStopsTheRunningSessionFirst) {
    SessionPhone s;
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "TNETW12511");
    s.AddProfile("Q", "Cellular Line", "BTPAN1");
    ASSERT_TRUE(TCPIP()->Connect("P"));
    ASSERT_TRUE(TCPIP()->Connect("Q"));
    EXPECT_EQ(s.States(), (std::vector<int>{ssStarting, ssRunning, ssShuttingDown, ssIdle, ssStarting, ssRunning}));
    EXPECT_EQ(TCPIP()->Target, Interfaces()->FindByName("BTPAN1"));
    TCPIP()->Disconnect();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

// The phone's own sharing stays out of the way in every session and is back when the
// program closes, with or without a session.
class OwnSharingTest : public ::testing::TestWithParam<int> {};

// For 0, 1 and 2 sessions the phone's own sharing stays off at start-up and in each session, and
// is back after the close.
TEST_P(OwnSharingTest, SwitchedOffInEverySessionAndBackAtClose) {
    const int sessions = GetParam();
    SessionPhone s;
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "TNETW12511");
    // Read before any session: start-up alone has already set it to 0; the default of 7 makes a
    // missing value fail.
    EXPECT_EQ(RegReadDWord(kMaxCMCon, 7), 0u);
    for (int i = 0; i < sessions; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(TCPIP()->Connect("P"));
        EXPECT_EQ(RegReadDWord(kMaxCMCon, 7), 0u);
        EXPECT_FALSE(RegValueExists(kExtension));
        TCPIP()->Disconnect();
    }
    s.ShutDown();
    // The close puts the extension value back, even after zero sessions.
    EXPECT_EQ(RegReadString(kExtension, ""), "ICSExt.dll");
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sessions, OwnSharingTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::to_string(info.param) + "Sessions"; });

// A crash at each point of a session: the next start-up gives the phone its settings
// back before any object changes one.
struct CrashPoint {
    const char* Label;
    // A state whose report throws Crashed, or -1, which matches no report and leaves the session
    // running.
    int DuringState;  // -1: between start and stop
};

void PrintTo(const CrashPoint& c, std::ostream* os) { *os << c.Label; }

// Thrown from the report handler to leave Connect or Disconnect at that point without the rest of
// the start or stop.
struct Crashed {};

class CrashRecoveryTest : public ::testing::TestWithParam<CrashPoint> {};

// After a crash at each point the registry must differ, the next start-up must roll back first and
// record only its own batch, and the close must leave the registry as before.
TEST_P(CrashRecoveryTest, TheNextStartUpRollsBack) {
    const CrashPoint& c = GetParam();
    SessionPhone s;
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "TNETW12511");
    Options()->Save();
    s.OnReport = [&](int state) {
        if (state == c.DuringState) throw Crashed{};
    };
    try {
        TCPIP()->Connect("P");
        // For a state at or above 0 the Disconnect is needed to reach the stop report; the ready
        // case has thrown out of Connect before it.
        if (c.DuringState >= 0) TCPIP()->Disconnect();
    } catch (const Crashed&) {
    }
    if (c.DuringState < 0) {
        ASSERT_TRUE(TCPIP()->Active);
    }
    // The handler is cleared so the crash and the next start-up throw nothing.
    s.OnReport = nullptr;
    s.Crash();
    EXPECT_NE(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{})
        << "the crash left the phone changed";

    s.StartUp();
    EXPECT_EQ(RegistryRecorder()->Count(), 7) << "only Init's own batch is recorded now";
    EXPECT_FALSE(RegValueExists(kExtension)) << "Init puts the phone's own sharing aside again";
    s.ShutDown();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Points, CrashRecoveryTest,
                         ::testing::Values(CrashPoint{"InReadyReport", ssRunning},
                                           CrashPoint{"WhileRunning", -1},
                                           CrashPoint{"InStopReport", ssShuttingDown}),
                         [](const auto& info) { return std::string(info.param.Label); });

// Start-up is run only up to the recovery, to show that the crashed session's recorded values are
// back before any object's Init runs.
TEST(CrashRecoveryTest, LeftoversAreRolledBackBeforeInit) {
    SessionPhone s;
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "TNETW12511");
    ASSERT_TRUE(TCPIP()->Connect("P"));
    s.Crash();
    // Start-up up to the recovery only.
    CreateOptions();
    CreateLogger();
    CreateRegistryRecorder();
    RegistryRecorder()->Init();
    // The recorder loads the crashed session's backup, so it holds entries before the recovery.
    EXPECT_GT(RegistryRecorder()->Count(), 0);
    EXPECT_TRUE(RecoverRegistryAtStartup());
    EXPECT_EQ(RegistryRecorder()->Count(), 0);
    // Every recorded value is back; the notification settings and the Wi-Fi radio's power
    // follow at the TCP/IP object's Init, from the options that kept them.
    std::vector<std::string> left = Unexpected(s.Before, SnapshotOutsideProgram());
    // These lines are expected to differ until the TCP/IP object's Init runs, which this test
    // never reaches.
    std::erase_if(left, [](const std::string& line) {
        return line.find("\\Notifications\\") != std::string::npos || line == "~ HKLM\\System\\State\\Hardware\\Wifi";
    });
    EXPECT_EQ(left, std::vector<std::string>{});
    // A new recorder reads the backup again; a zero count shows the recovery saved the emptied
    // backup.
    DestroyRegistryRecorder();
    CreateRegistryRecorder();
    RegistryRecorder()->Init();
    EXPECT_EQ(RegistryRecorder()->Count(), 0) << "the emptied backup was saved";
    DestroyRegistryRecorder();
    DestroyLogger();
    DestroyOptions();
}

// A recorder with its own backup file, destroyed without a rollback, must be rolled back by a new
// recorder on the same file, once only.
TEST(CrashRecoveryTest, APrivateRecorderIsRolledBackFromItsOwnFile) {
    SessionPhone s;
    constexpr char kRegistration[] = "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog\\1";
    {
        // Its scope ends without a rollback, which is the crash.
        TZLVNRegistryRecorder crashed;
        crashed.SetFileName(u"registry_connmgr.backup");
        crashed.RecordValue(kRegistration);
        // Recorded before it is written, so the recorder keeps the value's absence and the
        // rollback deletes it.
        RegWriteString(kRegistration, "\\Program Files\\Zelvanet\\zlvn_cprog.exe");
    }  // gone without a rollback, as in a crash
    TZLVNRegistryRecorder next;
    next.SetFileName(u"registry_connmgr.backup");
    EXPECT_TRUE(RollBackLeftovers(next, u"Left by an earlier run"));
    EXPECT_FALSE(RegValueExists(kRegistration));
    // The first rollback emptied the backup, so the second finds nothing and returns false.
    EXPECT_FALSE(RollBackLeftovers(next, u"again")) << "nothing left the second time";
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

// One platform call failing during the start or the stop: no crash, idle after the
// stop, every value given back.
struct FailingCall {
    // The simulated call to make fail, and whether it fails during the stop instead of the start.
    const char* Call;
    bool InStop;
};

void PrintTo(const FailingCall& c, std::ostream* os) { *os << (c.InStop ? "stop, " : "start, ") << c.Call; }

class FailingCallTest : public ::testing::TestWithParam<FailingCall> {};

// A call failing at the start or the stop must still end idle with every value given back, after
// the Disconnect and again after the close.
TEST_P(FailingCallTest, TheSessionEndsIdleAndGivesEverythingBack) {
    const FailingCall& c = GetParam();
    SessionPhone s;
    PrepareCellularToWifi(s);
    s.StartUp();
    UseStoredNetwork(s.AddProfile("P", "Cellular Line", "TNETW12511"));
    // A start case arms the fault before Connect; a stop case arms it after two simulated seconds,
    // just before Disconnect.
    if (!c.InStop) s.phone.Faults().Set(c.Call, 1);
    TCPIP()->Connect("P");
    // Without forwarding or translation the start has failed and was stopped at once.
    const std::string_view call = c.Call;
    // Any failing forwarding or translation call in the start, including the Open calls, counts as
    // refused sharing.
    const bool sharingRefused = !c.InStop && (call.starts_with("NAT0:") || call.starts_with("IPD0:"));
    EXPECT_EQ(TCPIP()->Active, !sharingRefused);
    s.phone.AdvanceBy(2000);
    if (c.InStop) s.phone.Faults().Set(c.Call, 1);
    TCPIP()->Disconnect();
    // Cleared before the checks, so the close below meets no failing call.
    s.phone.Faults().Clear();
    EXPECT_FALSE(TCPIP()->Active);
    EXPECT_EQ(TCPIP()->SessionState, ssIdle);
    EXPECT_EQ(s.States().back(), ssIdle);
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
    s.ShutDown();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

// Twenty-one calls, each failing once at the start and once at the stop: 42 cases.
std::vector<FailingCall> FailingCalls() {
    std::vector<FailingCall> calls;
    for (const char* call :
         {"RegSetValue", "RegDeleteValue", "RegCreateKey", "RegOpenKey", "RegQueryValue", "RegFlushKey",
          "NDS0:Open", "NDS0:NdisRebindAdapter", "NAT0:Open", "NAT0:SetNATEnabled", "IPD0:Open",
          "IPD0:SetForwardingEnabled", "GetIfTable", "GetAdaptersInfo", "GetAdapterIndex", "GetIpAddrTable",
          "GetIfEntry", "SetPowerRequirement", "ReleasePowerRequirement", "WriteFile", "ReplaceFile"})
        for (bool inStop : {false, true}) calls.push_back({call, inStop});
    return calls;
}

INSTANTIATE_TEST_SUITE_P(Calls, FailingCallTest, ::testing::ValuesIn(FailingCalls()), [](const auto& info) {
    // Names read like "Start_NAT0_Open", with ':' replaced because gtest names cannot hold it.
    std::string name = std::string(info.param.InStop ? "Stop_" : "Start_") + info.param.Call;
    std::replace(name.begin(), name.end(), ':', '_');
    return name;
});

}  // namespace
