// The whole phone — registry and live state — after sessions that end in every way: a
// crash followed by a plain start-up, a start that cannot switch sharing on, a stored
// ad-hoc network across a restart, the SHARP phone's application state.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "core/RegistryHelpers.h"
#include "drivers/LiveStateRecord.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/SharingService.h"
#include "tests/session/LeftSet.h"
#include "tests/session/SessionPhone.h"
#include "tests/steps/LiveState.h"

namespace {

// The simulated device world that holds the radios' states.
platform::sim::device::DeviceWorld& World(SessionPhone& s) { return s.phone.Phone().Device().World(); }

// The phone as comparable lines: the device's live state plus forwarding, translation and the
// connected data line. Two calls compare equal only when all of these match, which the tests use
// against a baseline taken before start-up.
std::vector<std::string> WholePhone(SessionPhone& s) {
    s.phone.AdvanceBy(1000);  // the radio drivers act on the power events
    std::vector<std::string> lines = LiveState(World(s));
    lines.push_back(std::string("forwarding ") + (s.Net().Forwarding() ? "on" : "off"));
    lines.push_back(std::string("translation ") + (s.Net().Sharing().NatEnabled() ? "on" : "off"));
    lines.push_back("data line " + s.Net().Cellular().connectedLine);
    return lines;
}

// A setting where the session reads it: the profile's own, else the program's.
TZLVNOption* SessionOption(TZLVNProfile* profile, const TZLVNOptionDef& row) {
    // The profile's own option wins; the program-wide one is used only when the profile has none
    // for this row.
    TZLVNOption* own = profile->GetOption(row);
    return own ? own : Options()->GetOption(row);
}

// An open ad-hoc network of its own for a Wi-Fi target.
TZLVNProfile* WithNetwork(TZLVNProfile* profile) {
    // Both settings go through SessionOption, so they land where the session will read them.
    SessionOption(profile, OptWifiNetworkEncryption)->SetBool(false);
    SessionOption(profile, OptWifiNetworkName)->SetString("Zelvanet Test");
    return profile;
}

// Counts exact matches only, so a message logged with other text around it is not counted.
size_t Count(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}

// One parameter row: the phone kind to simulate and the source and target adapter names; Label
// names both the profile and the test instance.
struct Session {
    const char* Label;
    const char* Phone;
    const char* Source;
    const char* Target;
};

// Lets gtest print only the label when a parameter appears in a failure.
void PrintTo(const Session& c, std::ostream* os) { *os << c.Label; }

// Five source and target pairs over three phone kinds.
const Session kSessions[] = {
    {"CellularToWifi", "generic", "Cellular Line", "TNETW12511"},
    {"CellularToUSB", "landscape", "Cellular Line", "RNDISFN1"},
    {"CellularToBluetooth", "generic", "Cellular Line", "BTPAN1"},
    {"WiMAXToBluetooth", "wimax", "SQN11301", "BTPAN1"},
    {"WiMAXToUSB", "wimax", "SQN11301", "RNDISFN1"},
};

class CrashedSessionTest : public ::testing::TestWithParam<Session> {};

// A crash skips every stop and rollback, so the phone must differ afterwards; the first start-up
// after it must give everything back and say so once, the second must find nothing left to give
// back.
TEST_P(CrashedSessionTest, APlainStartUpGivesTheWholePhoneBackAndSaysSoOnce) {
    const Session& c = GetParam();
    SessionPhone s(c.Phone);
    SaveWifiPower(World(s));
    const std::vector<std::string> before = WholePhone(s);
    s.StartUp();
    WithNetwork(s.AddProfile(c.Label, c.Source, c.Target));
    Options()->Save();
    ASSERT_TRUE(TCPIP()->Connect(c.Label));
    s.Crash();
    ASSERT_NE(WholePhone(s), before) << "the crash left the phone changed";

    // Clearing the log first keeps earlier messages out of the count below.
    s.Log.clear();
    s.StartUp();
    EXPECT_EQ(WholePhone(s), before);
    EXPECT_EQ(Count(s.Log, "errors.live_state_restored"), 1u) << "the user is told once";
    // An empty record means no live state is left for a later start-up to restore.
    EXPECT_EQ(LiveStateRecord::All(), (std::map<std::string, std::string>{}));
    s.ShutDown();

    s.Log.clear();
    s.StartUp();
    EXPECT_EQ(Count(s.Log, "errors.live_state_restored"), 0u) << "nothing left to give back the next time";
    s.ShutDown();
    // Checked after ShutDown as well, so the close of the program also leaves the live state as it
    // was.
    EXPECT_EQ(WholePhone(s), before);
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{})
        << "the registry is back as well";
}

// The same session stopped two ways in turn: a Disconnect, then a close of the program while it
// runs; each must leave the live state equal to the baseline.
TEST_P(CrashedSessionTest, DisconnectAndCloseGiveTheWholePhoneBack) {
    const Session& c = GetParam();
    SessionPhone s(c.Phone);
    SaveWifiPower(World(s));
    const std::vector<std::string> before = WholePhone(s);
    s.StartUp();
    WithNetwork(s.AddProfile(c.Label, c.Source, c.Target));
    ASSERT_TRUE(TCPIP()->Connect(c.Label));
    TCPIP()->Disconnect();
    EXPECT_EQ(WholePhone(s), before);
    ASSERT_TRUE(TCPIP()->Connect(c.Label));
    s.ShutDown();  // the close of the program during the session
    EXPECT_EQ(WholePhone(s), before);
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sessions, CrashedSessionTest, ::testing::ValuesIn(kSessions),
                         [](const auto& info) { return std::string(info.param.Label); });

// Forwarding or translation that cannot be switched on: the start has failed, says why
// and gives everything back.
class SharingRefusedTest : public ::testing::TestWithParam<const char*> {};

// The named call fails every time it is made, so the start cannot switch sharing on; Connect must
// return false, stay idle, never report running and log the reason once.
TEST_P(SharingRefusedTest, TheStartFailsAndGivesEverythingBack) {
    SessionPhone s;
    const std::vector<std::string> before = WholePhone(s);
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "RNDISFN1");
    s.phone.Faults().Set(GetParam(), platform::sim::Faults::kAlways);
    EXPECT_FALSE(TCPIP()->Connect("P"));
    EXPECT_FALSE(TCPIP()->Active);
    EXPECT_EQ(TCPIP()->SessionState, ssIdle);
    EXPECT_TRUE(std::none_of(s.Reports.begin(), s.Reports.end(),
                             [](const StatusReport& r) { return r.State == ssRunning; }))
        << "never reported running";
    EXPECT_EQ(Count(s.Log, "errors.sharing_not_started"), 1u) << "the user is told why";
    // The fault is cleared before the registry check and the ShutDown, so the rollback itself
    // meets no failing call.
    s.phone.Faults().Clear();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
    s.ShutDown();
    EXPECT_EQ(WholePhone(s), before);
}

// Each ':' becomes '_' because gtest test names allow only letters, digits and underscores, e.g.
// "NAT0:Open" becomes "NAT0_Open".
INSTANTIATE_TEST_SUITE_P(Calls, SharingRefusedTest,
                         ::testing::Values("NAT0:Open", "NAT0:SetNATEnabled", "IPD0:SetForwardingEnabled"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), ':', '_');
                             return name;
                         });

// The first session stores a network with a reset; the stored network must outlive the Disconnect
// and two restarts, and later sessions must use it as it is.
TEST(StoredNetworkTest, TheNetworkTheFirstSessionStoredSurvivesARestart) {
    SessionPhone s;
    World(s).SetRadio(platform::sim::device::Radio::Wifi, true);
    s.phone.Pump();
    s.StartUp();
    TZLVNProfile* profile = WithNetwork(s.AddProfile("P", "Cellular Line", "TNETW12511"));
    auto option = [&profile](const TZLVNOptionDef& row) { return SessionOption(profile, row); };
    option(OptWifiNetworkMode)->SetString("stored");
    // The reset is asked for in the first session only; the check after the restart expects it
    // switched off.
    option(OptWifiNetworkReset)->SetBool(true);
    const std::string name = "Zelvanet Test";
    Options()->Save();
    // True only when the query succeeds and its list holds the exact network name.
    auto stored = [&] {
        const auto names = Wifi()->QueryAdhocNetworks();
        return names && std::find(names->begin(), names->end(), name) != names->end();
    };

    ASSERT_TRUE(TCPIP()->Connect("P"));
    EXPECT_TRUE(stored());
    TCPIP()->Disconnect();
    EXPECT_TRUE(stored()) << "a stored network outlives the session";
    s.ShutDown();

    // The log is cleared so anything the next start-up logs belongs to it alone.
    s.Log.clear();
    s.StartUp();
    EXPECT_TRUE(stored()) << "the next start-up does not take it for a crash's leftover";
    // The profile pointer is fetched again because ShutDown destroyed the options and StartUp
    // loaded new ones; the lambda captures the pointer by reference, so it sees the new one.
    profile = Options()->FindProfile("P");
    ASSERT_TRUE(profile);
    EXPECT_FALSE(option(OptWifiNetworkReset)->AsBool) << "later sessions reuse the stored network";
    ASSERT_TRUE(TCPIP()->Connect("P"));
    EXPECT_TRUE(stored()) << "the second session uses it";
    s.ShutDown();
    s.StartUp();
    EXPECT_TRUE(stored());
    s.ShutDown();
}

// The Wi-Fi turn-off delay lets a user watch the network go at a Disconnect; a close of
// the program gives everything back without it.
TEST(CloseTest, AClosingSessionSkipsTheTurnOffDelayAndStillGivesThePhoneBack) {
    // With radio control on and a 5000 ms turn-off delay, a Disconnect must take at least the
    // delay in simulated time and a close must take less, and both must leave the live state as
    // before.
    SessionPhone s;
    const std::vector<std::string> before = WholePhone(s);
    s.StartUp();
    WithNetwork(s.AddProfile("P", "Cellular Line", "TNETW12511"));
    Options()->GetOption(OptWifiRadioControl)->SetBool(true);
    Options()->GetOption(OptWifiTurnOffDelay)->SetDWord(5000);
    // Disconnect runs first because the close in the second pass destroys the objects and ends the
    // session.
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "disconnect");
        ASSERT_TRUE(TCPIP()->Connect("P"));
        EXPECT_TRUE(World(s).RadioOn(platform::sim::device::Radio::Wifi));
        // Time is read from the simulated clock, so the delay is measured in simulated
        // milliseconds.
        const uint64_t start = s.phone.Clock().Now();
        if (close)
            s.ShutDown();
        else
            TCPIP()->Disconnect();
        const uint64_t took = s.phone.Clock().Now() - start;
        if (close)
            EXPECT_LT(took, 5000u) << "no wait for nobody";
        else
            EXPECT_GE(took, 5000u) << "the turn-off delay at a Disconnect";
        EXPECT_EQ(WholePhone(s), before);
    }
}

// On this phone kind the status value is set to 0 before the snapshot, must hold the value the
// session registers while it runs, and must be 0 again after the Disconnect.
TEST(PhoneApplicationTest, TheSharpPhonesStateComesBackAfterTheSession) {
    constexpr char kPhoneStatus[] = "HKLM\\System\\State\\Phone\\Status";
    SessionPhone s("sharp-ws011sh");
    RegWriteDWord(kPhoneStatus, 0);
    s.Before = SnapshotOutsideProgram();
    s.StartUp();
    s.AddProfile("P", "Cellular Line", "RNDISFN1");
    ASSERT_TRUE(TCPIP()->Connect("P"));
    EXPECT_EQ(RegReadDWord(kPhoneStatus, 0), 160u) << "the registration is in place during the session";
    TCPIP()->Disconnect();
    // The default of 99 makes a deleted value fail this check instead of reading as 0.
    EXPECT_EQ(RegReadDWord(kPhoneStatus, 99), 0u);
    s.ShutDown();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

}  // namespace
