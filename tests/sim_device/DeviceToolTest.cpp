/*
 * Runs the zlvn-device command-line tool as a child process against a DevicePhone's root
 * directory. It checks the tool's exit codes for bad and good arguments, and that a phone running
 * in the test sees each change the tool made. Everything is compiled only when ZLVN_DEVICE_TOOL
 * gives the tool's path.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/sim/device/SimShell.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "tests/sim_device/DevicePhone.h"

// The test's own environment, handed unchanged to the tool by posix_spawn.
extern char** environ;

namespace {

#ifdef ZLVN_DEVICE_TOOL
// Runs zlvn-device with these arguments against the test phone; its exit code.
int RunTool(const std::filesystem::path& phone, std::vector<std::string> args) {
    // The tool path serves both as argv[0] and as the program posix_spawn starts, with no PATH
    // search; --phone names the phone's root.
    args.insert(args.begin(), {ZLVN_DEVICE_TOOL, "--phone", phone.string()});
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to /dev/null; only the exit code is checked.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Returns -1 when the tool could not be started, and also when it died by a signal, so neither
    // can pass for a real exit code.
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DeviceToolTest, BadValuesExitWithTwoAndHelpWithZero) {
    DevicePhone phone;
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    // Malformed or unknown arguments exit with 2, well-formed requests naming a client that does
    // not exist exit with 1, and help or a valid status query exits with 0.
    const Case cases[] = {
        {{"battery", "140"}, 2},
        {{"battery", "50", "--temperature", "hot"}, 2},
        {{"battery", "50", "--ac", "maybe"}, 2},
        {{"battery"}, 2},
        {{"radio", "infrared", "on"}, 2},
        {{"radio", "wifi", "sometimes"}, 2},
        {{"cell", "sideways"}, 2},
        {{"cell", "roaming"}, 2},
        {{"client", "join"}, 2},
        {{"client", "join", "pc", "--mac", "00:11"}, 2},
        {{"client", "join", "pc", "--rate", "-5"}, 2},
        {{"activesync", "perhaps"}, 2},
        {{"fail", "GetIfTable", "--times", "0"}, 2},
        {{"fail", "Get IfTable"}, 2},
        {{"status", "--yaml"}, 2},
        {{"usb", "client", "Modem"}, 2},
        {{"usb", "cable", "maybe"}, 2},
        {{"client", "leave", "nobody"}, 1},
        {{"clients", "rate"}, 2},
        {{"clients", "rate", "pc", "fast"}, 2},
        {{"clients", "sideways"}, 2},
        {{"clients", "rate", "nobody", "5"}, 1},
        {{"clients", "--help"}, 0},
        {{"clients"}, 0},
        {{"status", "--help"}, 0},
        {{"battery", "--help"}, 0},
        {{"client", "--help"}, 0},
        {{"status", "--json"}, 0},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(RunTool(phone.test.Root(), c.args), c.code);
    }
}

TEST(DeviceToolTest, TheRunningPhoneSeesWhatTheToolChanged) {
    DevicePhone phone;
    // Each change is made by its own run of the tool against the same root, then read back from
    // the phone in this process.
    ASSERT_EQ(RunTool(phone.test.Root(), {"battery", "9", "--temperature", "47", "--ac", "on"}), 0);
    ASSERT_EQ(RunTool(phone.test.Root(), {"radio", "bluetooth", "on"}), 0);
    ASSERT_EQ(RunTool(phone.test.Root(), {"activesync", "on", "--stop", "never"}), 0);
    ASSERT_EQ(RunTool(phone.test.Root(), {"fail", "GetIfTable", "--times", "2"}), 0);
    ASSERT_EQ(RunTool(phone.test.Root(), {"screen", "off"}), 0);
    ASSERT_EQ(RunTool(phone.test.Root(), {"usb", "client", "RNDIS"}), 0);
    ASSERT_EQ(RunTool(phone.test.Root(), {"client", "join", "pc", "--rate", "3000"}), 0);
    ASSERT_EQ(RunTool(phone.test.Root(), {"clients", "rate", "pc", "0"}), 0);
    phone.test.AdvanceBy(500);
    const auto clients = phone.test.Phone().Net().Network().Clients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].rate, 0u) << "the client is idle from now on";

    const auto battery = phone.World().Battery();
    EXPECT_NEAR(battery.percent, 9, 0.01);
    // The temperature given as 47 is read back ten times larger, as 470.
    EXPECT_NEAR(battery.temperature, 470, 0.5);
    EXPECT_EQ(battery.acLine, platform::AC_LINE_ONLINE);
    EXPECT_TRUE(phone.World().RadioOn(platform::sim::device::Radio::Bluetooth));
    EXPECT_EQ(phone.ReadDword("System\\State\\Hardware", "Bluetooth"), 3u);
    EXPECT_TRUE(phone.World().Synchronizing());
    // With --stop never, a stop request still returns S_OK, yet synchronising carries on 10 s
    // later.
    EXPECT_EQ(phone.services->Shell().ActiveSyncStop(), platform::S_OK);
    phone.test.AdvanceBy(10000);
    EXPECT_TRUE(phone.World().Synchronizing());
    EXPECT_FALSE(phone.World().ScreenOn());
    EXPECT_TRUE(phone.AdapterPresent("RNDISFN1"));
    // --times 2 makes exactly two calls fail, and the next one succeeds.
    EXPECT_TRUE(phone.Faults().ShouldFail("GetIfTable"));
    EXPECT_TRUE(phone.Faults().ShouldFail("GetIfTable"));
    EXPECT_FALSE(phone.Faults().ShouldFail("GetIfTable"));
}
#endif

}  // namespace
