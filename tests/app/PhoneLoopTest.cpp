// The simulated phone on the loop the program runs, as zelvanet wires it: the GUI kit's
// loop given to the phone, real time. Changes another process makes arrive while Qt
// dispatches, and the connection manager's status messages reach a kit window.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "AppTestSupport.h"
#include "kit/Application.h"
#include "kit/Form.h"
#include "kit/QtMessageLoop.h"
#include "platform/ConnMgr.h"
#include "platform/Platform.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SimConnMgr.h"

namespace fs = std::filesystem;
using platform::sim::SimPhone;
using platform::sim::net::CellNetwork;

namespace {

// Kept at namespace scope so that they outlive the application object built from them.
int gArgc = 1;
char gArg0[] = "zlvn_app_tests";
char* gArgv[] = {gArg0, nullptr};

class PhoneLoopTest : public ::testing::Test {
protected:
    // The phone is opened on the kit application's loop and installed, and then the kit's services
    // are installed over it. The first test checks that afterwards platform::Sys().loop is the
    // kit's loop.
    PhoneLoopTest() {
        std::string pattern = (fs::temp_directory_path() / "zlvn-loop-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder = pattern;
        app = std::make_unique<kit::Application>(gArgc, gArgv);
        SimPhone::Options options;
        options.durable = false;
        options.loop = &app->Loop();
        std::string error;
        phone = SimPhone::Open(folder / "phone", options, &error);
        EXPECT_TRUE(phone) << error;
        // If the phone fails to open, the application stays built but no services are installed;
        // each test begins with ASSERT_TRUE(phone).
        if (!phone) return;
        phone->Install();
        app->InstallServices();
    }
    ~PhoneLoopTest() override {
        // The phone goes first, because it was given a pointer to the application's loop.
        phone.reset();
        app.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // What zlvn-device does: its own phone object on the same folder, in its own time.
    template <class Change>
    void ChangeFromOutside(Change change) {
        // A second phone object on the same folder. With createIfMissing off, it fails unless the
        // fixture's phone already made the folder. It is never installed, so the platform stays on
        // the fixture's phone, and it is destroyed when this function returns.
        SimPhone::Options options;
        options.durable = false;
        options.createIfMissing = false;
        std::string error;
        auto other = SimPhone::Open(folder / "phone", options, &error);
        ASSERT_TRUE(other) << error;
        change(*other);
    }

    fs::path folder;
    std::unique_ptr<kit::Application> app;
    std::unique_ptr<SimPhone> phone;
};

TEST_F(PhoneLoopTest, ThePhoneBuildsNoLoopOfItsOwn) {
    ASSERT_TRUE(phone);
    EXPECT_EQ(&phone->Loop(), static_cast<platform::MessageLoop*>(&app->Loop()));
    EXPECT_EQ(platform::Sys().loop, static_cast<platform::MessageLoop*>(&app->Loop()));
    EXPECT_EQ(phone->GetVirtualLoop(), nullptr);
}

TEST_F(PhoneLoopTest, ABatteryChangeFromOutsideArrivesWithinASecond) {
    ASSERT_TRUE(phone);
    auto& world = phone->Device().World();
    // The battery must start above 20, so that the outside change to 15 is a real drop, which the
    // pump then detects as below 16.
    ASSERT_GT(world.Battery().percent, 20);
    ChangeFromOutside([](SimPhone& other) {
        auto battery = other.Device().World().Battery();
        battery.percent = 15;
        other.Device().World().SetBattery(battery);
    });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(apptest::PumpUntil([&] { return world.Battery().percent < 16; }, 3000));
    EXPECT_LT(elapsed.elapsed(), 1000) << "the device poll runs every 250 ms on the kit's loop";
}

// A held cellular connection, then a drop made outside: the connection manager's status
// messages arrive at a kit window, the drop within a second of the change.
TEST_F(PhoneLoopTest, ConnectionManagerPostsReachAKitWindow) {
    ASSERT_TRUE(phone);
    kit::Form form("MainForm", u"Zelvanet");
    std::vector<platform::DWORD> statuses;
    form.onMessage = [&](platform::UINT msg, platform::WPARAM w,
                         platform::LPARAM l) -> std::optional<platform::LRESULT> {
        // Only messages carrying the lParam 44440 given in the connection info are recorded. Every
        // message returns 0.
        if (msg == platform::kConnMgrStatusMessage && l == 44440) statuses.push_back(static_cast<platform::DWORD>(w));
        return 0;
    };

    platform::CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof info;
    info.dwParams = platform::CONNMGR_PARAM_GUIDDESTNET;
    info.dwPriority = platform::CONNMGR_PRIORITY_USERINTERACTIVE;
    info.guidDestNet = *platform::sim::net::ParseBracedGuid("{ADB0B001-10B5-3F39-27C6-9742E785FCD4}");
    info.hWnd = static_cast<platform::DWORD>(form.Handle());
    info.uMsg = platform::kConnMgrStatusMessage;
    info.lParam = 44440;
    platform::HANDLE connection = 0;
    ASSERT_EQ(platform::Sys().connMgr->ConnMgrEstablishConnection(&info, &connection), platform::S_OK);

    auto has = [&](platform::DWORD status) {
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    };
    // The test waits up to 10 s for the connected status, so the status looked for after the
    // change cannot have come from setting up the connection.
    ASSERT_TRUE(apptest::PumpUntil([&] { return has(platform::CONNMGR_STATUS_CONNECTED); }, 10000));

    ChangeFromOutside([](SimPhone& other) { other.Net().Network().SetCellNetwork(CellNetwork::Down); });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(apptest::PumpUntil([&] { return has(platform::CONNMGR_STATUS_CONNECTIONLINKFAILED); }, 3000));
    EXPECT_LT(elapsed.elapsed(), 1000) << "the network poll runs every 500 ms on the kit's loop";
    // Releases the connection that the test established, so the phone is not torn down while it is
    // still held.
    platform::Sys().connMgr->ConnMgrReleaseConnection(connection, 0);
}

}  // namespace
