// A session in a child process killed with SIGKILL at each step boundary of its start
// and stop: the next start-up gives the registry outside the program's key back, and
// the recorders' backup files read back whole after every kill.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "connmgr/ConnMgr.h"
#include "core/Logger.h"
#include "platform/sim/SimPhone.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "tests/session/LeftSet.h"
#include "tests/session/SessionPhone.h"

namespace {

namespace fs = std::filesystem;

// Sampled evenly beyond this many boundaries, to keep the run short.
constexpr long kMaxRuns = 40;

ChildOutcome RunChild(const fs::path& phone, const std::string& arg) {
    return RunChildProgram(ZLVN_SESSION_CHILD, {phone.string(), arg});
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

// Every entry of a backup file as a later start-up would load it; -1 when damaged.
int BackupEntries(const std::u16string& file) {
    CreateOptions();
    CreateLogger();
    bool damaged = false;
    Logger()->SetSink([&](const std::u16string& text, const std::u16string&, uint8_t, int32_t) {
        if (text.find(u"damaged") != std::u16string::npos) damaged = true;
    });
    int count = 0;
    {
        TZLVNRegistryRecorder recorder;
        recorder.Persist = false;  // reads only
        recorder.SetFileName(file);
        count = recorder.Count();
    }
    DestroyLogger();
    DestroyOptions();
    return damaged ? -1 : count;
}

class CrashKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zlvn-crashkill-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::string error;
        ASSERT_TRUE(platform::sim::SimPhone::Create(folder / "fresh", "generic", &error)) << error;
        auto phone = OpenPhone(folder / "fresh");
        ASSERT_TRUE(phone);
        before = SnapshotOutsideProgram();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    fs::path folder;
    RegistrySnapshot before;
};

TEST_F(CrashKillTest, EveryBoundaryOfStartAndStopIsRecoveredAtTheNextStartUp) {
    const fs::path phone = folder / "phone";
    fs::copy(folder / "fresh", phone, fs::copy_options::recursive);
    const ChildOutcome whole = RunChild(phone, "1000000000");
    ASSERT_EQ(whole.ExitCode, 0) << "a session run to its end";
    const long boundaries = ParseSessionRun(whole.Out).Boundaries;
    ASSERT_GT(boundaries, 0);
    {
        auto opened = OpenPhone(phone);
        EXPECT_EQ(Unexpected(before, SnapshotOutsideProgram()), std::vector<std::string>{})
            << "a whole session gives everything back";
    }

    const long runs = std::min(boundaries, kMaxRuns);
    std::printf("%ld step boundaries, %ld killed\n", boundaries, runs);
    for (long i = 0; i < runs; ++i) {
        const long n = 1 + i * boundaries / runs;
        SCOPED_TRACE("killed at boundary " + std::to_string(n) + " of " + std::to_string(boundaries));
        fs::remove_all(phone);
        fs::copy(folder / "fresh", phone, fs::copy_options::recursive);
        const ChildOutcome killed = RunChild(phone, std::to_string(n));
        if (!killed.Killed) {
            // A worker's log lines land on the main thread in their own time, so a run
            // can pass a boundary or two fewer; only then may the child end by itself.
            EXPECT_EQ(killed.ExitCode, 0);
            EXPECT_LT(ParseSessionRun(killed.Out).Boundaries, n) << "the child was not killed";
        }
        {
            auto opened = OpenPhone(phone);
            ASSERT_TRUE(opened);
            for (const char16_t* file : {u"registry.backup", kConnMgrBackupFile}) {
                const int entries = BackupEntries(file);
                EXPECT_GE(entries, 0) << platform::Narrow(std::u16string(file)) << " reads back whole";
                EXPECT_LT(entries, 1000) << platform::Narrow(std::u16string(file));
            }
        }
        const ChildOutcome recovered = RunChild(phone, "recover");
        EXPECT_EQ(recovered.ExitCode, 0);
        auto opened = OpenPhone(phone);
        ASSERT_TRUE(opened);
        const std::vector<std::string> left = Unexpected(before, SnapshotOutsideProgram());
        EXPECT_EQ(left, std::vector<std::string>{});
        if (!left.empty()) {
            std::printf("boundary %ld leaves:", n);
            for (const std::string& line : left) std::printf(" %s", line.c_str());
            std::printf("\n");
        }
    }
}

}  // namespace
