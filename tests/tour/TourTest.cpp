// The built zelvanet program running its own scripts on a fresh simulated phone: the
// guided tour shows what each step claims and leaves the phone's configuration as it
// found it; a script that cannot do a step ends the program through its shut-down with a
// failing exit code.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/SimPhone.h"
#include "tests/tcpip/RegistrySnapshot.h"

namespace fs = std::filesystem;

namespace {

// A folder made by mkdtemp, which fills in the XXXXXX in place; when it fails, path_ stays empty.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "zlvn-tour-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error code keeps the destructor from throwing when the folder cannot be removed.
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Every registry value outside the program's own key, less what is not configuration:
// the DHCP allocator's lease bookkeeping and the router switch every rollback sets on
// purpose. A fresh phone is made when `root` does not exist yet.
RegistrySnapshot PhoneConfiguration(const fs::path& root) {
    std::string error;
    platform::sim::SimPhone::Options options;
    options.virtualTime = true;
    auto phone = platform::sim::SimPhone::Open(root, options, &error);
    EXPECT_TRUE(phone) << error;
    if (!phone) return {};
    phone->Install();
    using platform::Registry;
    RegistrySnapshot all;
    SnapshotKey(Registry::HKEY_LOCAL_MACHINE, u"Comm", "HKLM\\Comm", &all);
    SnapshotKey(Registry::HKEY_LOCAL_MACHINE, u"Software", "HKLM\\Software", &all);
    SnapshotKey(Registry::HKEY_LOCAL_MACHINE, u"System", "HKLM\\System", &all);
    SnapshotKey(Registry::HKEY_CURRENT_USER, u"ControlPanel", "HKCU\\ControlPanel", &all);
    SnapshotKey(Registry::HKEY_CURRENT_USER, u"Software", "HKCU\\Software", &all);
    // rfind from position 0 can match only at 0, so this is a prefix test.
    const auto starts = [](const std::string& path, const char* prefix) { return path.rfind(prefix, 0) == 0; };
    std::erase_if(all, [&](const auto& entry) {
        const std::string& path = entry.first;
        // The prefixes end in a backslash, so only entries below those keys are dropped.
        return starts(path, "HKLM\\Software\\Quarnel\\Zelvanet\\") ||
               starts(path, "HKLM\\Comm\\ConnectionSharing\\Addresses\\") ||
               path == "HKLM\\Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress\\InternalName" ||
               path == "HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter";
    });
    return all;
}

// Lists each path that is gone, changed or new, in path order; an empty list means the two reads
// are identical.
std::vector<std::string> Differences(const RegistrySnapshot& before, const RegistrySnapshot& after) {
    std::vector<std::string> out;
    for (const auto& [path, value] : before) {
        auto it = after.find(path);
        if (it == after.end()) out.push_back("gone: " + path);
        else if (!(it->second == value)) out.push_back("changed: " + path);
    }
    for (const auto& [path, value] : after)
        if (!before.count(path)) out.push_back("new: " + path);
    return out;
}

struct ScriptRun {
    // Stays -1 when the program does not start, does not end in time or does not exit normally.
    int exitCode = -1;
    std::vector<std::string> lines;
    std::string errors;
};

// The phone folder, the picture folder and an offscreen display are always set; the caller's pairs
// are inserted last and override them. The program gets 10 s to start and 90 s to finish, then is
// killed and given 5 s more.
ScriptRun RunScript(const fs::path& phone, const fs::path& shots, const std::vector<std::pair<QString, QString>>& env) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ZELVANET_PHONE", QString::fromStdString(phone.string()));
    environment.insert("ZELVANET_SNAPSHOT_DIR", QString::fromStdString(shots.string()));
    // Removed so a value in the test's own environment does not reach the program.
    environment.remove("ZELVANET_QUIT_AFTER_STARTUP");
    for (const auto& [name, value] : env) environment.insert(name, value);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(ZLVN_PROGRAM, {});
    ScriptRun run;
    if (!program.waitForStarted(10000)) return run;
    if (!program.waitForFinished(90000)) {
        program.kill();
        program.waitForFinished(5000);
        run.errors = "the program did not end";
        return run;
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    std::istringstream out(program.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(out, line);) run.lines.push_back(line);
    // Appended, so the timeout message set earlier would stay first.
    run.errors += program.readAllStandardError().toStdString();
    return run;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The line of step `name`; empty when there is none.
std::string StepLine(const ScriptRun& run, const std::string& name) {
    // Two or more digits, a space, the name and ": ", matched against the whole line; the first
    // such line wins.
    const std::regex pattern("^[0-9]{2,} " + name + ": .*");
    for (const std::string& line : run.lines)
        if (std::regex_match(line, pattern)) return line;
    return {};
}

TEST(TourTest, EveryStepShowsWhatItSaysAndThePhoneIsLeftAsItWas) {
    TempFolder temp;
    const fs::path phone = temp.Path() / "phone";
    const fs::path shots = temp.Path() / "shots";
    // Creates the fresh phone and reads its configuration; an empty map means the phone could not
    // be opened.
    const RegistrySnapshot before = PhoneConfiguration(phone);
    ASSERT_FALSE(before.empty());

    const ScriptRun run = RunScript(phone, shots, {{"ZELVANET_AUTOMATE", "tour"}});
    const std::string all = Joined(run.lines);
    ASSERT_EQ(run.exitCode, 0) << all << run.errors;

    // Numbered from 01 without a gap, no step failed, the steps in their order.
    for (size_t i = 0; i < run.lines.size(); ++i) {
        // Expected prefixes run "01 " to "09 ", then "10 " onward.
        const std::string number = (i < 9 ? "0" : "") + std::to_string(i + 1) + " ";
        EXPECT_EQ(run.lines[i].rfind(number, 0), 0u) << run.lines[i];
    }
    EXPECT_EQ(all.find("FAILED"), std::string::npos) << all;
    const std::vector<std::string> order = {
        "main-window", "session", "client", "panel", "statistics-Overview", "statistics-Battery",
        "statistics-Source", "statistics-Target", "statistics-NAT", "nat-mappings", "dhcp-status",
        "clients", "client-blocked", "client-unblocked", "join-code", "port-mappings", "port-mapping-edit", "port-mapping-added", "port-mapping-removed",
        "disconnect", "shut-down"};
    // Each search starts where the previous name was found, so names found out of order fail.
    size_t at = 0;
    for (const std::string& name : order) {
        const size_t found = all.find(" " + name + ": ", at);
        ASSERT_NE(found, std::string::npos) << name << " missing or out of order in\n" << all;
        at = found;
    }

    // What the lines show agrees across steps: the lease of the client is the one the DHCP
    // view lists and the one the new mapping points at.
    EXPECT_NE(StepLine(run, "main-window").find("1 Cellular to Wifi"), std::string::npos) << all;
    EXPECT_NE(StepLine(run, "session").find("session \"Cellular to Wifi\" active"), std::string::npos) << all;
    std::smatch lease;
    const std::string client = StepLine(run, "client");
    // The leased address is captured once and must reappear in the DHCP view, the added mapping
    // and the NAT list.
    ASSERT_TRUE(std::regex_search(client, lease, std::regex("got the lease ([0-9.]+)"))) << all;
    EXPECT_NE(StepLine(run, "dhcp-status").find(lease[1].str() + " laptop"), std::string::npos) << all;
    EXPECT_NE(StepLine(run, "port-mapping-added").find("Web TCP:8080 " + lease[1].str() + ":80"),
              std::string::npos)
        << all;
    // Dots in the address are escaped so they match literally, and the NAT count must be at least
    // 1.
    EXPECT_TRUE(std::regex_search(StepLine(run, "nat-mappings"), std::regex("NAT mappings \\([1-9][0-9]*\\): " +
                                                                           std::regex_replace(lease[1].str(), std::regex("\\."), "\\.") +
                                                                           ":")))
        << all;
    for (const char* page : {"statistics-Overview", "statistics-Source", "statistics-Target"})
        EXPECT_EQ(StepLine(run, page).find("| ? |"), std::string::npos) << "figures still missing: " << all;
    EXPECT_NE(StepLine(run, "disconnect").find("forwarding and translation off"), std::string::npos) << all;

    // One numbered picture per step that shows a window, the shut-down's included.
    EXPECT_NE(StepLine(run, "clients").find("laptop"), std::string::npos) << all;
    EXPECT_NE(StepLine(run, "client-blocked").find("laptop has no lease"), std::string::npos) << all;
    EXPECT_NE(StepLine(run, "client-unblocked").find("laptop leased"), std::string::npos) << all;
    for (const char* picture : {"session", "client", "dhcp-status", "clients", "client-blocked", "join-code",
                                "port-mapping-added", "shut-down"}) {
        bool found = false;
        for (const auto& entry : fs::directory_iterator(shots)) {
            const std::string file = entry.path().filename().string();
            // The first three characters of the file name are skipped, so any file whose name
            // after them is the step name plus ".png" counts.
            found = found || (file.size() > 3 && file.substr(3) == std::string(picture) + ".png");
        }
        EXPECT_TRUE(found) << picture;
    }

    // After the run, the phone's configuration must read exactly as before it.
    EXPECT_EQ(Differences(before, PhoneConfiguration(phone)), std::vector<std::string>{});
}

struct ScriptCase {
    const char* what;
    std::vector<std::pair<QString, QString>> env;
    int exitCode;
    // The script's expected exit code is compared with the program's, and line is searched in
    // stdout and stderr together.
    const char* line;  // a fragment of stdout (or of stderr for a refused script)
};

class ScriptTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptTest, EndsThroughTheShutDownWithItsExitCode) {
    const ScriptCase& c = GetParam();
    TempFolder temp;
    const fs::path phone = temp.Path() / "phone";
    const fs::path shots = temp.Path() / "shots";
    const RegistrySnapshot before = PhoneConfiguration(phone);

    const ScriptRun run = RunScript(phone, shots, c.env);
    const std::string all = Joined(run.lines);
    EXPECT_EQ(run.exitCode, c.exitCode) << all << run.errors;
    EXPECT_NE((all + run.errors).find(c.line), std::string::npos) << all << run.errors;
    // The shut-down's picture shows the program ended through its shut-down, even when the script
    // failed.
    EXPECT_TRUE(fs::exists(shots / "SplashForm-shutdown.png")) << "closed through the shut-down";
    EXPECT_EQ(Differences(before, PhoneConfiguration(phone)), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptTest,
    testing::Values(
        ScriptCase{"session held",
                   {{"ZELVANET_AUTOMATE", "session"}, {"ZELVANET_AUTOMATE_HOLD_MS", "300"}},
                   0,
                   "hold: held 300 ms"},
        ScriptCase{"unknown script", {{"ZELVANET_AUTOMATE", "sightseeing"}}, 3, "is no script"},
        ScriptCase{"profile slot out of range",
                   {{"ZELVANET_AUTOMATE", "session"}, {"ZELVANET_AUTOMATE_PROFILE", "9"}},
                   3,
                   "session: FAILED: ZELVANET_AUTOMATE_PROFILE must be 1 to 5"}),
    [](const testing::TestParamInfo<ScriptCase>& info) {
        // Keeps only letters and digits, so "session held" becomes "sessionheld".
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

}  // namespace

int main(int argc, char** argv) {
    // The Qt application object exists for the whole test run, before any QProcess is made.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
