// The connection manager on the virtual loop: the status sequence, the handle, the
// 44440 posts, drops, refusals and the line adapter.
#include <vector>

#include <functional>

#include "platform/ConnMgr.h"
#include "platform/Text.h"
#include "platform/sim/HandleTable.h"
#include "platform/sim/net/SimConnMgr.h"
#include "tests/sim_net/NetFixture.h"

using namespace platform;
using namespace platform::sim::net;

namespace {

// Braced GUID under which the fixture registers its one connection entry. A request naming any
// other destination is refused, as the bad-request case shows.
constexpr const char* kGuid = "{ADB0B001-10B5-3F39-27C6-9742E785FCD4}";

// Runs the connection manager on the test phone's handle table and message loop, with a window
// that records the status posts it receives.
class ConnMgrTest : public NetFixture {
protected:
    // Registers one connection named Internet on the cellular line, creates the recording window,
    // and then starts the manager.
    ConnMgrTest() : cm(net, phone.Phone().Handles(), phone.Loop()) {
        std::string key = std::string(SimConnMgr::kConnectionsKey) + "\\Internet";
        reg.WriteString(key, "DestId", "{436EF144-B4FB-4863-A041-8F905A62C572}");
        reg.WriteString(key, "ConnectionGUID", kGuid);
        reg.WriteString(key, "DeviceName", "Cellular Line");
        window = phone.Loop().CreateWindowHandle(
            [this](UINT msg, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
                // Keeps only posts that carry the status message with lParam 44440, storing the
                // status from wParam in arrival order.
                if (msg == kConnMgrStatusMessage && l == 44440) posted.push_back(static_cast<DWORD>(w));
                return 0;
            },
            u"Form", u"Zelvanet");
        cm.Start();
    }

    // Builds a valid request for the registered destination, with posts aimed at the recording
    // window. The bad-request cases spoil copies of it one field at a time.
    CONNMGR_CONNECTIONINFO Info() {
        CONNMGR_CONNECTIONINFO info{};
        info.cbSize = sizeof info;
        info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
        info.dwFlags = CONNMGR_FLAG_SUSPEND_AWARE;
        info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
        info.guidDestNet = *ParseBracedGuid(kGuid);
        info.hWnd = static_cast<DWORD>(window);
        info.uMsg = kConnMgrStatusMessage;
        info.lParam = 44440;
        return info;
    }

    // Starts from 0xFFFF so that a call which writes nothing shows up as a mismatch in the
    // caller's check.
    DWORD Status(HANDLE h) {
        DWORD status = 0xFFFF;
        EXPECT_EQ(cm.ConnMgrConnectionStatus(h, &status), S_OK);
        return status;
    }

    SimConnMgr cm;
    HWND window = 0;
    std::vector<DWORD> posted;
};

TEST_F(ConnMgrTest, WaitingThenConnectedWithPostsAndASignalledHandle) {
    auto info = Info();
    HANDLE h = 0;
    ASSERT_EQ(cm.ConnMgrEstablishConnection(&info, &h), S_OK);
    auto& handles = phone.Phone().Handles();
    EXPECT_EQ(Status(h), CONNMGR_STATUS_WAITINGCONNECTION);
    // The handle is signalled as soon as the request is taken. A zero-timeout wait sees it once
    // and, because the event is auto-reset, the next wait times out.
    EXPECT_EQ(handles.Wait(std::span(&h, 1), false, 0), WAIT_OBJECT_0);
    EXPECT_EQ(handles.Wait(std::span(&h, 1), false, 0), WAIT_TIMEOUT) << "auto-reset";
    EXPECT_FALSE(Adapter("Cellular Line").up);

    // The profile's connect delay is 1000 ms. At 999 ms the request is still waiting; 101 ms later
    // (1100 ms in all) it is connected. Pump delivers the queued posts.
    phone.AdvanceBy(999);
    phone.Pump();
    EXPECT_EQ(Status(h), CONNMGR_STATUS_WAITINGCONNECTION);
    phone.AdvanceBy(101);
    phone.Pump();
    EXPECT_EQ(Status(h), CONNMGR_STATUS_CONNECTED);
    EXPECT_EQ(handles.Wait(std::span(&h, 1), false, 0), WAIT_OBJECT_0);
    // The posts repeat the status sequence read above: waiting, then connected.
    EXPECT_EQ(posted, (std::vector<DWORD>{0x40, 0x10}));
    auto line = Adapter("Cellular Line");
    EXPECT_TRUE(line.up);
    EXPECT_EQ(line.ifIndex, 1u);

    // Releasing the only hold removes the line adapter entirely, and afterwards the handle is no
    // longer known.
    ASSERT_EQ(cm.ConnMgrReleaseConnection(h, 0), S_OK);
    EXPECT_FALSE(Adapter("Cellular Line").present);
    DWORD status = 0;
    EXPECT_EQ(cm.ConnMgrConnectionStatus(h, &status), E_HANDLE_HR);
}

TEST_F(ConnMgrTest, TheLineStaysUpWhileAnotherRequestHoldsIt) {
    auto info = Info();
    HANDLE first = 0, second = 0;
    ASSERT_EQ(cm.ConnMgrEstablishConnection(&info, &first), S_OK);
    phone.AdvanceBy(1000);
    // This second request comes after the first has waited 1000 ms, by which time the line is up.
    ASSERT_EQ(cm.ConnMgrEstablishConnection(&info, &second), S_OK);
    phone.AdvanceBy(100);
    EXPECT_EQ(Status(second), CONNMGR_STATUS_CONNECTED) << "an up line connects at once";
    // The line is kept per hold: the first release leaves it up, and the last release takes it
    // down.
    cm.ConnMgrReleaseConnection(first, 0);
    EXPECT_TRUE(Adapter("Cellular Line").up);
    cm.ConnMgrReleaseConnection(second, 0);
    EXPECT_FALSE(Adapter("Cellular Line").up);
}

TEST_F(ConnMgrTest, NetworkDownDropsTheHeldConnection) {
    auto info = Info();
    HANDLE h = 0;
    ASSERT_EQ(cm.ConnMgrEstablishConnection(&info, &h), S_OK);
    phone.AdvanceBy(1000);
    ASSERT_EQ(Status(h), CONNMGR_STATUS_CONNECTED);
    // Pump delivers the drop post that the network change produced.
    net.SetCellNetwork(CellNetwork::Down);
    phone.Pump();
    DWORD status = Status(h);
    // Any status from 0x20 through 0x2B is accepted as the drop reason, but the last post must
    // carry the same value.
    EXPECT_GE(status, 0x20u);
    EXPECT_LE(status, 0x2Bu);
    EXPECT_FALSE(Adapter("Cellular Line").up);
    EXPECT_EQ(posted.back(), status);
    cm.ConnMgrReleaseConnection(h, 0);

    // Asked again while down: waits, then fails.
    ASSERT_EQ(cm.ConnMgrEstablishConnection(&info, &h), S_OK);
    phone.AdvanceBy(1000);
    EXPECT_EQ(Status(h), CONNMGR_STATUS_CONNECTIONFAILED);
    cm.ConnMgrReleaseConnection(h, 0);
}

TEST_F(ConnMgrTest, RefusalsAndBadRequestsGiveNoHandle) {
    HANDLE h = 0;
    net.SetCellNetwork(CellNetwork::Refuse);
    auto info = Info();
    // A refusing network fails the request at once, and no handle is given.
    EXPECT_EQ(cm.ConnMgrEstablishConnection(&info, &h), E_FAIL);
    net.SetCellNetwork(CellNetwork::Up);

    struct Case {
        const char* what;
        std::function<void(CONNMGR_CONNECTIONINFO&)> spoil;
    };
    // The spoilings are a wrong structure size, a destination GUID one bit off the registered one,
    // and no destination parameter. Each must give E_INVALIDARG.
    const Case cases[] = {
        {"size", [](CONNMGR_CONNECTIONINFO& i) { i.cbSize = 60; }},
        {"unknown destination", [](CONNMGR_CONNECTIONINFO& i) { i.guidDestNet.Data1 ^= 1; }},
        {"no destination parameter", [](CONNMGR_CONNECTIONINFO& i) { i.dwParams = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = Info();
        c.spoil(bad);
        EXPECT_EQ(cm.ConnMgrEstablishConnection(&bad, &h), E_INVALIDARG);
    }
    // A one-shot injected fault fails an otherwise valid request with E_FAIL.
    phone.Faults().Set("ConnMgrEstablishConnection", 1);
    EXPECT_EQ(cm.ConnMgrEstablishConnection(&info, &h), E_FAIL);
    // None of the refused or failed requests left a held connection behind.
    EXPECT_EQ(cm.HeldCountForTesting(), 0u);
}

TEST_F(ConnMgrTest, DetailedStatusNamesTheLineOfTheConnectedEntry) {
    auto info = Info();
    HANDLE h = 0;
    ASSERT_EQ(cm.ConnMgrEstablishConnection(&info, &h), S_OK);
    phone.AdvanceBy(1000);

    DWORD need = 0;
    // A null buffer returns the short-buffer error and reports the needed size in need.
    EXPECT_EQ(cm.ConnMgrQueryDetailedStatus(nullptr, &need), E_INSUFFICIENT_BUFFER_HR);
    std::vector<BYTE> buffer(32768, 0xCD);
    // One byte short is refused too, and the 0xCD fill in the first byte shows that nothing was
    // written.
    DWORD size = need - 1;
    EXPECT_EQ(cm.ConnMgrQueryDetailedStatus(buffer.data(), &size), E_INSUFFICIENT_BUFFER_HR);
    EXPECT_EQ(buffer[0], 0xCD);
    size = static_cast<DWORD>(buffer.size());
    ASSERT_EQ(cm.ConnMgrQueryDetailedStatus(buffer.data(), &size), S_OK);
    int connected = 0;
    // Entries form a pNext chain inside the caller's buffer. Each link is checked to lie within
    // the size the call returned.
    for (auto* e = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer.data()); e; e = e->pNext) {
        ASSERT_GE(reinterpret_cast<BYTE*>(e), buffer.data());
        ASSERT_LT(reinterpret_cast<BYTE*>(e), buffer.data() + size);
        bool isHeld = std::u16string(e->szDescription) == u"Internet";
        SCOPED_TRACE(ToUtf8(e->szDescription));
        // The adapter-name flag must be set for the held Internet entry and clear for every other
        // entry.
        EXPECT_EQ((e->dwParams & CONNMGRDETAILEDSTATUS_PARAM_ADAPTERNAME) != 0, isHeld);
        if (!isHeld) continue;
        ++connected;
        EXPECT_EQ(std::u16string(e->szAdapterName), u"Cellular Line");
        EXPECT_EQ(e->dwConnectionStatus, CONNMGR_STATUS_CONNECTED);
    }
    // Exactly one entry is the held connection.
    EXPECT_EQ(connected, 1);
    cm.ConnMgrReleaseConnection(h, 0);
}

}  // namespace
