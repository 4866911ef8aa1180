// The adapter's power, network kind and destination across a sharing session, and the
// registry after the session's restore and rollback.
#include <gtest/gtest.h>

#include "WifiPhone.h"

namespace {

// These two option values are what SaveWifiState writes under the program's settings root; the
// tests read them straight from the registry to check they are stored as soon as they are saved.
const std::string kStatePowerPath = std::string(kSettingsRoot) + "\\Wifi\\State\\Power";
const std::string kStateModePath = std::string(kSettingsRoot) + "\\Wifi\\State\\ConnMode";
// The network destination of the Wi-Fi adapter; on a fresh phone it reads as the Internet network
// GUID, and after SetNetworkDestination(0) as the Work one.
const std::string kDestIdPath = "HKLM\\ControlPanel\\WiFi\\Ethernet\\DestId";
const std::string kInternet(kInternetNetworkGuid);
const std::string kWork(kWorkNetworkGuid);

class WifiStateTest : public testing::Test {
protected:
    // The tests treat -1 as nothing remembered, which is what a successful restore leaves in the
    // option it put back.
    int32_t Remembered(const TZLVNOptionDef& row) { return p.Opt(row)->AsInteger; }
    WifiPhone p;
};

TEST_F(WifiStateTest, AdapterIsSwitchedOffAfterTheSessionOnlyWhenItWasOffBefore) {
    // Both starting states run on one phone, so the second round begins from whatever the first
    // round's restore left behind.
    for (bool offBefore : {false, true}) {
        SCOPED_TRACE(offBefore ? "off before" : "on before");
        ASSERT_TRUE(offBefore ? p.adapter->PowerOff() : p.adapter->PowerOn());
        ASSERT_TRUE(p.wifi->SaveWifiState());
        EXPECT_EQ(Remembered(OptWifiStatePower), offBefore ? 1 : 0);
        EXPECT_EQ(RegReadDWord(kStatePowerPath, 99), offBefore ? 1u : 0u) << "saved at once";
        // In the off-before round the restore must now switch the adapter off again; in the
        // on-before round it must leave it on.
        ASSERT_TRUE(p.adapter->PowerOn());  // the session runs with Wi-Fi on

        // RestoreWifiState reports here whether it switched the adapter off: 1 in the off-before
        // round, 0 otherwise.
        uint8_t adapterOff = 0;
        EXPECT_TRUE(p.wifi->RestoreWifiState(adapterOff));
        EXPECT_EQ(adapterOff, offBefore ? 1 : 0);
        EXPECT_EQ(p.adapter->IsOff(), offBefore);
        EXPECT_EQ(Remembered(OptWifiStatePower), -1);
        EXPECT_EQ(p.wifi->WasAdapterOff(), offBefore)
            << "the stop step asks after the restore has forgotten the value";
    }
}

TEST_F(WifiStateTest, NetworkKindIsPutBackAfterTheSession) {
    // A fresh phone allows all network kinds; access points only is set before the save so the
    // restore has a kind other than the default to put back.
    ASSERT_EQ(p.wifi->GetConnMode(), kWifiConnAll);
    ASSERT_TRUE(p.wifi->SetConnMode(kWifiConnAccessPoints));
    ASSERT_TRUE(p.wifi->SaveWifiState());
    EXPECT_EQ(Remembered(OptWifiStateConnMode), kWifiConnAccessPoints);
    // This is the session's own change, the one the restore must undo.
    ASSERT_TRUE(p.wifi->SetConnMode(kWifiConnAdhoc));
    EXPECT_EQ(p.wifi->GetConnMode(), kWifiConnAdhoc);

    uint8_t adapterOff = 1;
    EXPECT_TRUE(p.wifi->RestoreWifiState(adapterOff));
    EXPECT_EQ(p.wifi->GetConnMode(), kWifiConnAccessPoints);
    EXPECT_EQ(Remembered(OptWifiStateConnMode), -1);
    // 0xFFFFFFFF is the unsigned form of -1, so forgetting the kind is written through to the
    // registry as well.
    EXPECT_EQ(RegReadDWord(kStateModePath, 99), 0xFFFFFFFFu);
    EXPECT_FALSE(p.wifi->SetConnMode(kWifiConnUnknown)) << "the unknown kind is never set";
}

// The saved state has two parts, power 1 (was off) and kind all; the first restore fails on the
// kind and the second on the power, and each failure keeps only its own part.
TEST_F(WifiStateTest, EachPartIsRestoredOnItsOwnAndOnlyRestoredPartsAreForgotten) {
    ASSERT_TRUE(p.adapter->PowerOff());
    ASSERT_TRUE(p.wifi->SaveWifiState());
    ASSERT_TRUE(p.adapter->PowerOn());
    ASSERT_TRUE(p.wifi->SetConnMode(kWifiConnAdhoc));

    // The engine refuses the network kind: the adapter is still switched off.
    p.phone.Faults().Set("DMProcessConfigXML", 1);
    uint8_t adapterOff = 0;
    // The restore fails as a whole even though its power part went through: adapterOff is 1 and
    // the power option is already -1.
    EXPECT_FALSE(p.wifi->RestoreWifiState(adapterOff));
    EXPECT_EQ(adapterOff, 1);
    EXPECT_TRUE(p.adapter->IsOff());
    EXPECT_EQ(Remembered(OptWifiStatePower), -1);
    EXPECT_EQ(Remembered(OptWifiStateConnMode), kWifiConnAll) << "kept for the next restore";

    // The radio does not switch: its state is kept and reported as it is.
    ASSERT_TRUE(p.adapter->PowerOn());
    // The adapter is on, so the save writes power 0, but the still remembered kind (all) is not
    // overwritten, which is why the later restore puts back all rather than the current ad hoc.
    ASSERT_TRUE(p.wifi->SaveWifiState());
    EXPECT_EQ(Remembered(OptWifiStatePower), 0) << "the power was not remembered any more";
    // Forcing the remembered power to 1 makes the restore try to switch the radio off, which
    // failPower then makes fail.
    p.Opt(OptWifiStatePower)->SetInteger(1);
    p.adapter->failPower = true;
    adapterOff = 0;
    EXPECT_FALSE(p.wifi->RestoreWifiState(adapterOff));
    EXPECT_EQ(adapterOff, 0) << "a failed switch-off is not reported as off";
    // The failed switch keeps the power part remembered, while the kind part, which succeeded this
    // time, is forgotten.
    EXPECT_EQ(Remembered(OptWifiStatePower), 1);
    EXPECT_EQ(Remembered(OptWifiStateConnMode), -1);
    EXPECT_EQ(p.wifi->GetConnMode(), kWifiConnAll);
    EXPECT_TRUE(p.wifi->WasAdapterOff());

    // With the radio answering again, a second restore finishes the one part still kept.
    p.adapter->failPower = false;
    EXPECT_TRUE(p.wifi->RestoreWifiState(adapterOff));
    EXPECT_EQ(adapterOff, 1);
    EXPECT_EQ(Remembered(OptWifiStatePower), -1);
}

// A crashed session leaves its remembered values in the options; a new save must keep them so that
// the restore still brings back the state from before that session.
TEST_F(WifiStateTest, ValuesLeftByACrashedSessionAreNeverOverwritten) {
    struct Case {
        bool adhoc;
        int32_t power, mode;  // as the crashed session left them
    };
    // The phone itself is on with ad hoc networks, so a save that did overwrite would store power
    // 0 and ad hoc, which differs from every case.
    const Case cases[] = {{true, 1, kWifiConnAccessPoints}, {false, 1, kWifiConnAccessPoints},
                          {false, 0, kWifiConnAll}};
    ASSERT_TRUE(p.adapter->PowerOn());
    ASSERT_TRUE(p.wifi->SetConnMode(kWifiConnAdhoc));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "adhoc " << c.adhoc << " power " << c.power);
        p.Opt(OptWifiNetworkAdhoc)->SetBool(c.adhoc);
        p.Opt(OptWifiStatePower)->SetInteger(c.power);
        p.Opt(OptWifiStateConnMode)->SetInteger(c.mode);
        // Two saves per case show that repeating the save also leaves the values alone.
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(p.wifi->SaveWifiState());
            EXPECT_EQ(Remembered(OptWifiStatePower), c.power);
            EXPECT_EQ(Remembered(OptWifiStateConnMode), c.mode);
        }
    }
    uint8_t adapterOff = 0;
    EXPECT_TRUE(p.wifi->RestoreWifiState(adapterOff));
    // The last case leaves power 0 and kind all, so the restore sets all rather than the phone's
    // current ad hoc.
    EXPECT_EQ(p.wifi->GetConnMode(), kWifiConnAll) << "the state from before the crashed session";
}

TEST_F(WifiStateTest, DestinationIsPutBackAtTheStop) {
    // SetNetworkDestination(0) below moves this from Internet to Work.
    ASSERT_EQ(RegReadString(kDestIdPath, ""), kInternet);
    EXPECT_TRUE(p.wifi->SetNetworkDestination(0));
    EXPECT_TRUE(p.Logged(u"Network --> Work"));
    EXPECT_EQ(RegReadString(kDestIdPath, ""), kWork);
    p.lines.clear();
    // A second call for the destination already set still returns true.
    EXPECT_TRUE(p.wifi->SetNetworkDestination(0));
    EXPECT_TRUE(p.lines.empty()) << "already there: nothing sent";

    uint8_t adapterOff = 2;
    // The restore also puts back the destination changed earlier and logs that change back to
    // Internet.
    EXPECT_TRUE(p.wifi->RestoreWifiState(adapterOff));
    EXPECT_EQ(RegReadString(kDestIdPath, ""), kInternet);
    EXPECT_TRUE(p.Logged(u"Network --> Internet"));
    // Destination 2 is refused with false, while 0 is accepted above.
    EXPECT_FALSE(p.wifi->SetNetworkDestination(2));
}

// With the destination before unreadable, a change could never be put back.
TEST_F(WifiStateTest, UnreadableDestinationIsLeftAsItIs) {
    // Every registry value query fails, so the current destination cannot be read; the call still
    // returns true and only logs the failure.
    p.phone.Faults().Set("RegQueryValue", platform::sim::Faults::kAlways);
    EXPECT_TRUE(p.wifi->SetNetworkDestination(0));
    p.phone.Faults().Clear();
    EXPECT_TRUE(p.Logged(u"Network --> Work - Fail (the current one cannot be read)"));
    EXPECT_EQ(RegReadString(kDestIdPath, ""), kInternet);
}

// The engine writes the network kind without the registry calls the recorder reads with:
// a kind whose value could not be recorded is neither changed nor sent back at the stop.
struct UnrecordedKind {
    int32_t before;     // -1: the value absent
    const char* fault;  // failing for the recorder's read in each step
    // The number of failing calls given to Faults().Set, or kAlways.
    int times;
    bool adhocSeen;     // what the session's change reports
};

class UnrecordedKindTest : public testing::TestWithParam<UnrecordedKind> {
protected:
    WifiPhone p;
};

TEST_P(UnrecordedKindTest, IsLeftAsItIs) {
    const UnrecordedKind c = GetParam();
    if (c.before != -1) {
        ASSERT_TRUE(p.wifi->SetConnMode(c.before));
    }
    const RegistrySnapshot before = p.Snapshot();

    // The fault is set again before the session's change, so a count of 1 fails the first matching
    // call of each step and not only the save's.
    p.phone.Faults().Set(c.fault, c.times);
    EXPECT_TRUE(p.wifi->SaveWifiState());
    // With the kind unreadable the save remembers none, so the restore later sends nothing back.
    EXPECT_EQ(p.Opt(OptWifiStateConnMode)->AsInteger, -1) << "nothing to send back";
    p.phone.Faults().Set(c.fault, c.times);
    // The change is skipped with a log line; it still returns true when ad hoc networks were
    // already allowed and false when access points only filtered them out.
    EXPECT_EQ(p.wifi->SetSessionConnMode(kWifiConnAdhoc), c.adhocSeen);
    EXPECT_TRUE(p.Logged(u"Network kind left as it is (the current one cannot be read)"));
    uint8_t adapterOff = 2;
    EXPECT_TRUE(p.wifi->RestoreWifiState(adapterOff));
    // Because the kind was neither recorded nor changed, rollback must leave the registry equal to
    // the snapshot taken before the save.
    RegistryRecorder()->Rollback();
    p.phone.Faults().Clear();

    RegistrySnapshot after = p.Snapshot();
    after.erase("hklm\\comm\\tcpip\\parms\\ipinitializerouter");
    EXPECT_EQ(ChangedValues(before, after), std::vector<std::string>{});
}

// Three cases: the default kind and ad hoc with every key opening failing, then access points only
// with just the first value query failing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnrecordedKindTest,
    testing::Values(UnrecordedKind{-1, "RegOpenKey", platform::sim::Faults::kAlways, true},
                    UnrecordedKind{kWifiConnAdhoc, "RegOpenKey", platform::sim::Faults::kAlways, true},
                    // Ad-hoc networks filtered out: the session's step fails.
                    UnrecordedKind{kWifiConnAccessPoints, "RegQueryValue", 1, false}));

// SetSessionConnMode leaves the filter key in the recorder's list, so rollback alone, with no
// restore, puts the registry back.
TEST_F(WifiStateTest, SessionChangesTheRecordedNetworkKindForTheRollback) {
    const RegistrySnapshot before = p.Snapshot();
    ASSERT_TRUE(p.wifi->SaveWifiState());
    EXPECT_EQ(Remembered(OptWifiStateConnMode), kWifiConnAll);
    ASSERT_TRUE(p.wifi->SetSessionConnMode(kWifiConnAdhoc));
    EXPECT_EQ(p.wifi->GetConnMode(), kWifiConnAdhoc);
    // IndexOf returns -1 for a path the recorder never noted.
    EXPECT_NE(RegistryRecorder()->IndexOf("HKLM\\Comm\\WiFi\\Filter"), -1);
    RegistryRecorder()->Rollback();
    RegistrySnapshot after = p.Snapshot();
    after.erase("hklm\\comm\\tcpip\\parms\\ipinitializerouter");
    EXPECT_EQ(ChangedValues(before, after), std::vector<std::string>{});
}

// A refused change still returns true; the failure shows only as the log line " - Fail" and the
// destination stays Internet.
TEST_F(WifiStateTest, RefusedDestinationIsOnlyLogged) {
    p.phone.Faults().Set("DMProcessConfigXML", 1);
    EXPECT_TRUE(p.wifi->SetNetworkDestination(0));
    EXPECT_TRUE(p.Logged(u" - Fail"));
    EXPECT_EQ(RegReadString(kDestIdPath, ""), kInternet);
}

// A whole Wi-Fi target session on each phone, as the activation steps drive it.
class WifiSessionTest : public testing::TestWithParam<const char*> {
protected:
    // Each instance builds its phone from the parameter's profile name.
    WifiSessionTest() : p(GetParam()) {}
    WifiPhone p;
};

// A whole session, changing power, kind, destination, timeout, power mode, channel and HTC
// settings and creating an ad hoc network, must leave no trace outside the program key once
// restored and rolled back.
TEST_P(WifiSessionTest, RegistryOutsideTheProgramKeyIsAsBeforeAfterRestoreAndRollback) {
    const RegistrySnapshot before = p.Snapshot();
    p.Opt(OptWifiNetworkName)->SetString("ZlvnSession");
    p.Opt(OptWifiNetworkKey)->SetString(p.wifi->PhraseToKey(""));

    ASSERT_TRUE(p.wifi->SaveWifiState());
    ASSERT_TRUE(p.adapter->PowerOn());
    ASSERT_TRUE(p.wifi->SetConnMode(kWifiConnAdhoc));
    p.wifi->SetNetworkDestination(0);
    p.wifi->SetWifiTimeout(3);
    // The timeout given as 3 is stored as 300, a hundred times the value passed.
    EXPECT_EQ(RegReadDWord("HKLM\\ControlPanel\\WiFi\\Timeout", 99), 300u);
    p.wifi->SetPowerMode(kWifiPowerCAM);
    p.wifi->SetAdhocChannel(11);
    p.wifi->ApplyHTCSettings();
    ASSERT_TRUE(p.wifi->CreateAdhocNetwork());
    int32_t media = -1;
    // The current network name is the one set in the options at the start of the test.
    EXPECT_EQ(p.wifi->GetCurrentSSID(media), "ZlvnSession");

    ASSERT_TRUE(p.wifi->ClearAdhocNetworks());
    uint8_t adapterOff = 0;
    EXPECT_TRUE(p.wifi->RestoreWifiState(adapterOff));
    // Each profile's phone starts with Wi-Fi off, so the restore switches it off again and
    // WasAdapterOff reports that.
    EXPECT_TRUE(p.wifi->WasAdapterOff());
    RegistryRecorder()->Rollback();

    RegistrySnapshot after = p.Snapshot();
    // The recorder's own mark of every rollback.
    after.erase("hklm\\comm\\tcpip\\parms\\ipinitializerouter");
    EXPECT_EQ(ChangedValues(before, after), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Phones, WifiSessionTest, testing::Values("generic", "vga", "samsung-i9"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Hyphens become underscores, since a parameterized test's name may
                             // hold only letters, digits and underscores.
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
