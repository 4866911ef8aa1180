// The SHARP phones: the companion is registered in place of the phone application while
// the line is used, and the registration is undone when the session ends, at shut-down,
// and by the next run after a crash.
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "tests/connmgr/ConnMgrFixture.h"

namespace {

const std::string kRegistration = kPhoneAppRegistrationKey;

class ConnMgrCompanionTest : public ::testing::Test, public ConnMgrFixture {
  protected:
    ConnMgrCompanionTest() : ConnMgrFixture("sharp-ws011sh") {
        // The phone application's own registration, as the phone had it.
        before = SystemRegistry();
        CreateObject();
    }

    // The registry outside the program's key, but for the router flag every rollback
    // writes.
    static RegistryImage Comparable(RegistryImage image) {
        image.erase("HKLM\\COMM\\TCPIP\\PARMS\\IPINITIALIZEROUTER");
        return image;
    }
    static std::string Registered(const char* value) {
        return RegReadString(kRegistration + "\\" + value, "<none>");
    }

    RegistryImage before;
};

TEST_F(ConnMgrCompanionTest, RegisteredWhileConnectedAndUndoneByDisconnect) {
    ConnectAndWait();
    EXPECT_TRUE(Logged("SHARP S01SH/S01SH2/WS011SH/WS020HT detected"));
    EXPECT_EQ(Registered("0"), "MSCprog");
    EXPECT_EQ(Registered("1"), "zlvn_cprog.exe");
    EXPECT_EQ(RegReadDWord(kPhoneStatusPath, 0), 160u);
    EXPECT_TRUE(platform::Sys().files->FileExists(cm->Recorder->FileName));
    EXPECT_EQ(cm->Recorder->FileName.substr(cm->Recorder->FileName.size() - 23),
              u"registry_connmgr.backup");

    cm->Disconnect();
    EXPECT_EQ(Registered("1"), "cprog.exe") << "calls are not suppressed between sessions";
    EXPECT_NE(RegReadDWord(kPhoneStatusPath, 0), 160u) << "the phone state is given back";
    EXPECT_EQ(Comparable(SystemRegistry()), Comparable(before));

    // The next session registers again; shut-down undoes it too.
    ConnectAndWait();
    EXPECT_EQ(Registered("1"), "zlvn_cprog.exe");
    cm.reset();
    EXPECT_EQ(Comparable(SystemRegistry()), Comparable(before));
}

TEST_F(ConnMgrCompanionTest, APhoneStateTheOSChangedMeanwhileIsLeftAlone) {
    ConnectAndWait();
    RegWriteDWord(kPhoneStatusPath, 0x200);  // the OS's own update, e.g. roaming
    cm->Disconnect();
    EXPECT_EQ(RegReadDWord(kPhoneStatusPath, 0), 0x200u);
    ConnectAndWait();
    EXPECT_EQ(RegReadDWord(kPhoneStatusPath, 0), 160u);
    cm.reset();
    EXPECT_EQ(RegReadDWord(kPhoneStatusPath, 0), 0x200u) << "shut-down gives back what the session found";
}

TEST_F(ConnMgrCompanionTest, TheNextRunUndoesWhatACrashedRunLeft) {
    ConnectAndWait();
    // A run that crashes here leaves the registration and its backup file behind. The
    // next run's object loads the file when it is created; its first stop undoes it.
    TZLVNConnMgr nextRun;
    EXPECT_EQ(nextRun.Recorder->Count(), cm->Recorder->Count());
    EXPECT_EQ(Registered("1"), "zlvn_cprog.exe");
    nextRun.Disconnect();
    EXPECT_EQ(Registered("0"), "MSCprog");
    EXPECT_EQ(Registered("1"), "cprog.exe");
}

TEST(ConnMgrCompanionOtherPhones, NoRegistrationOnOtherPhones) {
    ConnMgrFixture phone("generic");
    phone.CreateObject();
    phone.ConnectAndWait();
    EXPECT_FALSE(phone.Logged("SHARP"));
    EXPECT_FALSE(RegKeyExists(kRegistration));
    EXPECT_EQ(phone.cm->Recorder->Count(), 0);
}

}  // namespace
