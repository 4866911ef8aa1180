// Every quick-start profile on every simulated phone gives the whole phone back (the
// registry outside the program's key and the devices' live state): after Disconnect,
// after a close asked for by SIGTERM during the start, while running and during the stop,
// and after SIGKILL at moments of the start, the run and the stop followed by a plain
// start-up. The quick-start profiles are the ones the real program's first run makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/RegistryAccess.h"
#include "tests/support/WholePhone.h"

namespace {

namespace fs = std::filesystem;

// Differences the engine still leaves, each with the fault behind it. They belong to the
// engine's fixes, which are made apart from these checks: a difference listed here is
// printed as "known" instead of failing, and an entry that no longer shows is printed
// as such, so the list can go as soon as the engine gives everything back.
// "*" matches any phone, profile or scenario; the entry matches the start of a line.
struct KnownEngineFault {
    const char* Phone;
    const char* Profile;
    const char* Scenario;
    const char* Entry;
    const char* Why;
};
// Empty: the engine gives every entry back on every phone. A fault found later is listed here
// with its reason until it is mended.
const std::vector<KnownEngineFault> kKnownEngineFaults = {};

// Known faults matched in this process; what was never matched is printed at its end.
std::set<const KnownEngineFault*>& Seen() {
    static std::set<const KnownEngineFault*> seen;
    return seen;
}

class KnownFaultReport : public ::testing::Environment {
public:
    void TearDown() override {
        // Only after a run that met any: a run of other tests says nothing about them.
        if (Seen().empty()) return;
        for (const KnownEngineFault& fault : kKnownEngineFaults)
            if (!Seen().contains(&fault))
                std::printf("NOT SEEN in this run (remove from the list once no phone shows it): %s | %s | %s | %s\n",
                            fault.Phone, fault.Profile, fault.Scenario, fault.Entry);
    }
};
[[maybe_unused]] const auto* const kReport = ::testing::AddGlobalTestEnvironment(new KnownFaultReport);

constexpr const char* kScenarios[] = {"Disconnect", "SIGTERM during start", "SIGTERM while running",
                                      "SIGTERM during stop", "SIGKILL + plain start"};

std::vector<std::string> PhoneProfiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ZLVN_PHONE_PROFILES_DIR))
        if (entry.path().extension() == ".phone") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<platform::sim::SimPhone> OpenPhone(const fs::path& root) {
    platform::sim::SimPhone::Options options;
    options.virtualTime = true;
    options.createIfMissing = false;
    std::string error;
    auto phone = platform::sim::SimPhone::Open(root, options, &error);
    EXPECT_TRUE(phone) << error;
    if (phone) phone->Install();
    return phone;
}

WholePhone ReadPhone(const fs::path& root) {
    auto phone = OpenPhone(root);
    return phone ? ReadWholePhone(*phone) : WholePhone{};
}

bool Matches(const char* pattern, const std::string& text) { return std::string(pattern) == "*" || text == pattern; }

class WholePhoneTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zlvn-wholephone-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A copy of the prepared phone to run on.
    fs::path Fresh() {
        const fs::path phone = folder / "phone";
        std::error_code ec;
        fs::remove_all(phone, ec);
        fs::copy(folder / "prepared", phone, fs::copy_options::recursive);
        return phone;
    }

    ChildOutcome Child(const fs::path& phone, const std::string& profile, const std::string& cut) {
        return RunChildProgram(ZLVN_SESSION_CHILD, {phone.string(), "--profile", profile, cut});
    }

    // The differences left, each either known (printed) or a failure; one table row.
    void Check(const std::string& profile, const std::string& scenario, const std::vector<std::string>& left,
               const std::string& note = "") {
        std::string row = GetParam() + " | " + profile + " | " + scenario + " | ";
        if (left.empty()) row += "equal";
        for (size_t i = 0; i < left.size(); ++i) row += (i ? "; " : "") + left[i];
        if (!note.empty()) row += " (" + note + ")";
        std::printf("ROW %s\n", row.c_str());
        for (const std::string& line : left) {
            bool known = false;
            for (const KnownEngineFault& fault : kKnownEngineFaults) {
                if (!Matches(fault.Phone, GetParam()) || !Matches(fault.Profile, profile) ||
                    !Matches(fault.Scenario, scenario) || !line.starts_with(fault.Entry))
                    continue;
                known = true;
                Seen().insert(&fault);
            }
            if (!known) ADD_FAILURE() << profile << ", " << scenario << ": left changed: " << line;
        }
    }

    // Each scenario's differences after the cut `cut` and what follows it.
    std::vector<std::string> AfterCut(const std::string& profile, const std::string& cut, bool killed) {
        const fs::path phone = Fresh();
        const ChildOutcome run = Child(phone, profile, cut);
        if (!killed) {
            EXPECT_EQ(run.ExitCode, 0) << profile << " " << cut << ": the close ends the program";
        } else if (!run.Killed) {
            EXPECT_EQ(run.ExitCode, 0) << profile << " " << cut;
        }
        if (killed) {
            EXPECT_EQ(Child(phone, profile, "recover").ExitCode, 0) << profile << ": the plain start-up";
        }
        return WholePhoneChanges(before, ReadPhone(phone));
    }

    fs::path folder;
    WholePhone before;
};

TEST_P(WholePhoneTest, EveryQuickStartProfileGivesThePhoneBack) {
#ifndef ZLVN_PROGRAM
    GTEST_SKIP() << "built without the program, whose first run makes the quick-start profiles";
#else
    std::string error;
    ASSERT_TRUE(platform::sim::SimPhone::Create(folder / "prepared", GetParam(), &error)) << error;
    // The real first run, its questions answered by default, makes the quick-start profiles.
    const ChildOutcome firstRun = RunChildProgram(
        ZLVN_PROGRAM, {}, {"ZELVANET_PHONE=" + (folder / "prepared").string(), "ZELVANET_QUIT_AFTER_STARTUP=1",
                           "QT_QPA_PLATFORM=offscreen", "ZELVANET_AUTOMATE="});
    ASSERT_EQ(firstRun.ExitCode, 0) << "the first run";
    std::vector<std::string> profiles;
    {
        auto phone = OpenPhone(folder / "prepared");
        ASSERT_TRUE(phone);
        platform::sim::net::RegistryAccess reg(phone->Device().World().RegistryService());
        for (int slot = 1; slot <= 5; ++slot) {
            const auto name = reg.ReadString("Software\\Quarnel\\Zelvanet\\UserInterface\\Basic",
                                             "Profile" + std::to_string(slot));
            if (name && !name->empty()) profiles.push_back(*name);
        }
        before = ReadWholePhone(*phone);
        // A phone whose Wi-Fi driver needs the vendor's package got it in the first run,
        // and keeps it for the runs after.
        if (reg.KeyExists("Software\\Samsung\\WiFi")) {
            EXPECT_EQ(reg.ReadString("Software\\Samsung\\WiFi", "ReleaseVersion"), "0.3.15");
            EXPECT_EQ(phone->Device().World().Installed(), std::vector<std::string>{"\\Windows\\ZLVN-SOED.CAB"});
        }
    }
    ASSERT_FALSE(profiles.empty()) << "the first run made no quick-start profile";

    for (const std::string& profile : profiles) {
        SCOPED_TRACE(profile);
        const ChildOutcome whole = Child(Fresh(), profile, "1000000000");
        ASSERT_EQ(whole.ExitCode, 0) << profile << ": a session run to its end";
        const SessionRun run = ParseSessionRun(whole.Out);
        ASSERT_GT(run.Boundaries, 0) << whole.Out;
        const std::string started = run.Connected == 1 ? "" : "the session did not start";
        Check(profile, kScenarios[0], WholePhoneChanges(before, ReadPhone(folder / "phone")), started);

        const long startCut = std::max(1L, run.Started / 2);
        const long stopCut = run.Stopping >= 0 ? run.Stopping + std::max(1L, (run.Boundaries - run.Stopping) / 2)
                                               : run.Boundaries;
        Check(profile, kScenarios[1], AfterCut(profile, "term:" + std::to_string(startCut), false), started);
        if (run.Connected == 1) Check(profile, kScenarios[2], AfterCut(profile, "term:session", false));
        Check(profile, kScenarios[3], AfterCut(profile, "term:" + std::to_string(stopCut), false), started);

        // Killed in the start, just after it and in the stop: each must be given back.
        std::vector<std::string> killed;
        for (long cut : {startCut, run.Started + 1, stopCut}) {
            for (const std::string& line : AfterCut(profile, std::to_string(cut), true))
                if (std::find(killed.begin(), killed.end(), line) == killed.end()) killed.push_back(line);
        }
        Check(profile, kScenarios[4], killed, started);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Phones, WholePhoneTest, ::testing::ValuesIn(PhoneProfiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
