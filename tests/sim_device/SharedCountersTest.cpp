#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/device/SharedCounters.h"

using platform::sim::device::SharedCounters;

namespace {

// A database file of its own: the counters' object is named after the file.
class SharedCountersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zlvn-counters-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder_ = pattern;
        std::ofstream(folder_ / "registry.db") << "db";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::string Database() const { return (folder_ / "registry.db").string(); }
    static bool ObjectExists(const std::string& name) { return std::filesystem::exists("/dev/shm" + name); }

    std::filesystem::path folder_;
};

TEST_F(SharedCountersTest, OthersSeeTheCountsWhileAnyoneHasThePhoneOpen) {
    std::string name;
    {
        SharedCounters program(Database());
        ASSERT_TRUE(program.Shared()) << "no shared memory on this machine";
        name = program.ObjectName();
        EXPECT_TRUE(program.Set("counter.idle", 7));
        EXPECT_TRUE(program.Set("counter.led", 2));
        EXPECT_TRUE(program.Set("counter.idle", 9));
        {
            SharedCounters status(Database());
            EXPECT_EQ(status.All(), (std::map<std::string, uint64_t>{{"counter.idle", 9}, {"counter.led", 2}}));
        }
        EXPECT_TRUE(ObjectExists(name)) << "a reader closing does not take the program's counters away";
        EXPECT_FALSE(program.Set(std::string(SharedCounters::kNameBytes, 'x'), 1));
    }
    EXPECT_FALSE(ObjectExists(name)) << "the last one to close removes the counters";
}

// A killed program holds nothing any more: its counters go as soon as any phone is
// opened, so they neither litter shared memory nor show up in the next run.
TEST_F(SharedCountersTest, CountsOfAKilledProgramDoNotOutliveIt) {
    std::string name;
    {
        SharedCounters probe(Database());
        ASSERT_TRUE(probe.Shared());
        name = probe.ObjectName();
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SharedCounters killed(Database());
        killed.Set("counter.idle", 41);
        _exit(killed.Shared() ? 0 : 1);  // ends as a kill would: no destructor runs
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the killed program shared its counts";
    // Not checked that the object is still there: any test process running beside this
    // one that opens a phone clears it first, which is the behaviour under test too.

    std::ofstream(folder_ / "other.db") << "db";
    {
        SharedCounters otherPhone((folder_ / "other.db").string());
        EXPECT_FALSE(ObjectExists(name));
    }
    SharedCounters next(Database());
    EXPECT_TRUE(next.All().empty());
}

TEST_F(SharedCountersTest, WithoutADatabaseTheCountsStayInThisProcess) {
    SharedCounters local("");
    EXPECT_FALSE(local.Shared());
    EXPECT_TRUE(local.Set("counter.idle", 3));
    EXPECT_EQ(local.All().at("counter.idle"), 3u);
}

}  // namespace
