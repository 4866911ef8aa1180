// A client blocked from the running session: off the shared network until unblocked, in
// this session and the next one after a restart, while every stop gives the phone's own
// configuration back.
#include <gtest/gtest.h>

#include "core/RegistryHelpers.h"
#include "platform/ClientTable.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "sharing/ClientBlockList.h"
#include "tests/session/LeftSet.h"
#include "tests/session/SessionPhone.h"

namespace {

// The one profile name both sessions connect with; Connect looks it up first and adds a profile
// only when none of that name is found, so the session after the restart can reuse the first one's
// profile.
constexpr char kProfile[] = "CellularToWifi";

// Puts the phone where the cellular-to-Wi-Fi start can succeed: Wi-Fi radio on, the line connected
// and an unencrypted stored ad-hoc network. The snapshot is retaken last, so these preparations
// count as the phone's own state and not as changes made by a session.
void PrepareCellularToWifi(SessionPhone& s) {
    s.phone.Phone().Device().World().SetRadio(platform::sim::device::Radio::Wifi, true);
    s.Net().SetLineConnected("Cellular Line", true);
    RegWriteString("HKLM\\Comm\\WiFi\\AdHoc\\ZLVN\\DestId", "{A1182988-0D73-439E-87AD-2A5B369F808B}");
    RegWriteDWord("HKLM\\Comm\\WiFi\\AdHoc\\ZLVN\\Encryption", 0);
    s.phone.Pump();
    s.Before = SnapshotOutsideProgram();
}

// Finds or creates the profile, sets it to use the stored network with no reset, and connects; a
// failed connect is a fatal failure that returns from this helper only, not from the calling test.
void Connect(SessionPhone& s) {
    TZLVNProfile* profile = Options()->FindProfile(kProfile);
    if (!profile) {
        profile = s.AddProfile(kProfile, "Cellular Line", "TNETW12511");
        // The stored network as it is, wherever the option lives.
        for (const auto* row : {&OptWifiNetworkMode, &OptWifiNetworkReset}) {
            // Each option comes from the profile when it has its own, otherwise from the
            // program-wide options; the mode gets "stored" and the reset gets false.
            TZLVNOption* option = profile->GetOption(*row);
            if (!option) option = Options()->GetOption(*row);
            if (row == &OptWifiNetworkMode) option->SetString("stored");
            else option->SetBool(false);
        }
    }
    ASSERT_TRUE(TCPIP()->Connect(kProfile));
}

// One client's row as the test reads it; all fields stay at their defaults for a client missing
// from the table, so Present false and Address 0 then mean "not listed".
struct Seen {
    bool Present = false;
    bool Blocked = false;
    platform::DWORD Address = 0;
    uint64_t Bytes = 0;
};

// Reads a fresh client table on each call and returns the first row whose name matches; Bytes adds
// both directions, so any traffic either way raises it.
Seen Client(const std::string& name) {
    std::vector<platform::ClientRow> rows;
    EXPECT_TRUE(platform::Sys().clients->GetClientTable(rows));
    for (const auto& row : rows)
        if (row.Name == name) return {true, row.Blocked, row.Address, row.BytesIn + row.BytesOut};
    return {};
}

// The guest is blocked, its traffic and address are checked over simulated time, the session stops
// and the program restarts, and the block must hold until the guest is unblocked.
TEST(ClientBlockTest, BlockedClientStaysOffUntilUnblockedAcrossARestartAndStopsGiveThePhoneBack) {
    SessionPhone s("generic");
    PrepareCellularToWifi(s);
    s.StartUp();
    Connect(s);
    for (const char* name : {"laptop", "guest"}) {
        platform::sim::net::ClientState client;
        client.name = name;
        client.rate = 4000;
        ASSERT_TRUE(s.Net().JoinClient(client, nullptr));
    }
    // Five simulated seconds let both clients get addresses before the guest's MAC is read.
    s.phone.AdvanceBy(5000);
    ASSERT_NE(Client("guest").Address, 0u);
    // The MAC comes from the simulated network's own client list, because blocking and unblocking
    // take a MAC, not a name.
    TMacAddress guest{};
    for (const auto& c : s.Net().Clients())
        if (c.name == "guest") std::copy(c.mac.begin(), c.mac.end(), guest.begin());

    ASSERT_TRUE(SetClientBlocked(guest, true));
    // The second call returns false because the MAC is already on the list.
    EXPECT_FALSE(SetClientBlocked(guest, true)) << "blocking twice changes nothing";
    // The byte count is taken one second after the block; 30 more seconds must add no bytes and
    // leave no address, while the laptop keeps its own.
    s.phone.AdvanceBy(1000);
    const uint64_t bytesAtBlock = Client("guest").Bytes;
    s.phone.AdvanceBy(30000);
    Seen seen = Client("guest");
    EXPECT_TRUE(seen.Blocked);
    EXPECT_EQ(seen.Address, 0u);
    EXPECT_EQ(seen.Bytes, bytesAtBlock);
    EXPECT_NE(Client("laptop").Address, 0u);
    EXPECT_EQ(RegReadString("HKLM\\Software\\Quarnel\\Zelvanet\\Clients\\Blocked", ""), FormatMac(guest))
        << "the list lives in the program's own key";

    // With the session stopped and the laptop gone, the registry outside the program's key must
    // match the prepared snapshot, apart from the values left set on purpose.
    TCPIP()->Disconnect();
    s.Net().LeaveClient("laptop");
    s.phone.AdvanceBy(1000);
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{})
        << "the stop takes the block list off the phone's sharing settings";

    // ShutDown then StartUp rebuilds every engine object, so the block seen after this can only
    // come from the stored list.
    s.ShutDown();
    s.StartUp();
    Connect(s);
    s.phone.AdvanceBy(20000);
    seen = Client("guest");
    EXPECT_TRUE(seen.Present);
    EXPECT_TRUE(seen.Blocked) << "still blocked after a restart";
    EXPECT_EQ(seen.Address, 0u);

    // Unblocking must give the guest an address and traffic again within five simulated seconds.
    ASSERT_TRUE(SetClientBlocked(guest, false));
    s.phone.AdvanceBy(5000);
    seen = Client("guest");
    EXPECT_FALSE(seen.Blocked);
    EXPECT_NE(seen.Address, 0u);
    EXPECT_GT(seen.Bytes, 0u);

    TCPIP()->Disconnect();
    s.Net().LeaveClient("guest");
    s.phone.AdvanceBy(1000);
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
    s.ShutDown();
}

}  // namespace
