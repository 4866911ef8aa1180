// What the harness's fault sweep and kill test found in the rollback of leftovers, each
// kept as the case that showed it.
#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/Object.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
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

// A read failing while a value is recorded must not make it look absent: the rollback
// would then delete it. The change is not made instead, and the session's rollback
// leaves everything as it was.
class UnreadableValueTest : public ::testing::TestWithParam<const char*> {};

TEST_P(UnreadableValueTest, IsLeftUnchangedAndNeverDeletedByTheRollback) {
    SessionPhone s;
    CreateOptions();
    CreateLogger();
    CreateRegistryRecorder();
    RegWriteString(kChanged, "ICSExt.dll");
    s.Before = SnapshotOutsideProgram();
    TZLVNObject engine;
    s.phone.Faults().Set(GetParam(), platform::sim::Faults::kAlways);
    engine.BeginRegistryUpdate();
    engine.RegWriteString(kChanged, "changed");
    engine.RegDeleteValue(kChanged);
    engine.EndRegistryUpdate();
    s.phone.Faults().Clear();
    EXPECT_EQ(RegistryRecorder()->Count(), 0);
    EXPECT_EQ(RegReadString(kChanged, ""), "ICSExt.dll");
    RegistryRecorder()->Rollback();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});

    engine.RegWriteString(kChanged, "changed");
    EXPECT_EQ(RegReadString(kChanged, ""), "changed") << "readable again: recorded and changed";
    RegistryRecorder()->Rollback();
    EXPECT_EQ(RegReadString(kChanged, ""), "ICSExt.dll");
    DestroyRegistryRecorder();
    DestroyLogger();
    DestroyOptions();
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableValueTest, ::testing::Values("RegOpenKey", "RegQueryValue"));

// The ad-hoc network a session creates on a Wi-Fi target goes at its stop; after a crash
// the next start-up removes it.
TEST(LeftNetworkTest, TheNextStartUpRemovesTheNetworkACrashedSessionCreated) {
    SessionPhone s;
    s.StartUp();
    TZLVNProfile* profile = s.AddProfile("P", "Cellular Line", "TNETW12511");
    for (const TZLVNOptionDef* row : {&OptWifiNetworkEncryption, &OptWifiNetworkName}) {
        TZLVNOption* option = profile->GetOption(*row);
        if (!option) option = Options()->GetOption(*row);
        if (row == &OptWifiNetworkName)
            option->SetString("Zelvanet");
        else
            option->SetBool(false);
    }
    Options()->Save();
    ASSERT_TRUE(TCPIP()->Connect("P"));
    ASSERT_FALSE(RegListSubkeys("HKLM\\Comm\\WiFi\\AdHoc").empty()) << "the session made its network";
    s.Crash();

    s.StartUp();
    EXPECT_TRUE(RegListSubkeys("HKLM\\Comm\\WiFi\\AdHoc").empty());
    s.ShutDown();
    EXPECT_EQ(Unexpected(s.Before, SnapshotOutsideProgram()), std::vector<std::string>{});
}

}  // namespace
