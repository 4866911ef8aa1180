// What the harness's fault sweep and kill test found in the rollback of leftovers, each
// kept as the case that showed it.
#include <gtest/gtest.h>

#include "settings/RegistryHelpers.h"
#include "settings/RegistryRecorder.h"
#include "sharing/RegistryRecovery.h"
#include "tests/session/LeftSet.h"

namespace {

constexpr char kChanged[] = "HKLM\\Comm\\InternetSharing\\Extension";
constexpr char kAdded[] = "HKLM\\Comm\\InternetSharing\\Settings\\Added";

// Registry writes failing while the leftovers are rolled back must not lose the values
// the recorder held: they stay in the backup until a rollback gets them back.
TEST(LeftoverRollbackTest, AValueThatCouldNotBeWrittenBackStaysForTheNextRollback) {
    SessionPhone s;
    RegWriteString(kChanged, "ICSExt.dll");
    s.Before = SnapshotOutsideProgram();
    {
        TZLVNRegistryRecorder crashed;
        crashed.SetFileName(u"registry.backup");
        crashed.RecordValue(kChanged);
        crashed.RecordValue(kAdded);
        RegDeleteValue(kChanged);
        RegWriteDWord(kAdded, 1);
    }  // gone without a rollback, as in a crash

    s.phone.Faults().Set("RegSetValue", platform::sim::Faults::kAlways);
    {
        TZLVNRegistryRecorder next;
        next.SetFileName(u"registry.backup");
        EXPECT_TRUE(RollBackLeftovers(next, u"Left by an earlier run"));
        ASSERT_EQ(next.Count(), 1) << "only the deletion worked";
        EXPECT_EQ(next.Item(0)->Path, kChanged);
    }
    s.phone.Faults().Clear();

    TZLVNRegistryRecorder later;
    later.SetFileName(u"registry.backup");
    EXPECT_EQ(later.Count(), 1) << "the backup file kept what is not back yet";
    EXPECT_TRUE(RollBackLeftovers(later, u"Left by an earlier run"));
    EXPECT_EQ(later.Count(), 0);
    EXPECT_EQ(RegReadString(kChanged, ""), "ICSExt.dll");
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

}  // namespace
