// Driver-level settings of the Wi-Fi adapter: the 802.11 power mode, the ad-hoc channel
// and the HTC driver parameters, on phones with and without vendor drivers.
#include <gtest/gtest.h>

#include "WifiPhone.h"

namespace {

// The HTC driver's parameter key that every HTC setting below is written under.
const std::string kHtcBase = "HKLM\\Comm\\BCMSDDHD1\\Parms\\";

// Whether the registry recorder holds a saved old value for the path, which lets a rollback
// restore it.
bool Recorded(const std::string& path) { return RegistryRecorder()->IndexOf(path) >= 0; }

// The mode the simulated driver holds, preset to 99 so a failed read is not mistaken for a real
// mode.
platform::DWORD DriverMode(WifiPhone& p) {
    platform::DWORD mode = 99;
    EXPECT_TRUE(p.World().WifiPowerMode(p.adapterName, &mode));
    return mode;
}

TEST(PowerModeTest, PlainDriverGetsOnlyTheStandardRequest) {
    WifiPhone p;
    ASSERT_TRUE(p.adapter->PowerOn());  // the driver answers while the radio is on
    // The driver starts at 2, so reading 0 afterwards shows that CAM really reached it.
    ASSERT_TRUE(p.World().SetWifiPowerMode(p.adapterName, 2));
    const RegistrySnapshot before = p.Snapshot();
    EXPECT_TRUE(p.wifi->SetPowerMode(kWifiPowerCAM));
    EXPECT_EQ(DriverMode(p), 0u);
    EXPECT_EQ(p.Texts(), (std::vector<std::u16string>{u"Power Mode (WM) --> CAM", u"- Success"}));
    // A plain driver gets only the standard request, with no registry writes.
    EXPECT_EQ(ChangedValues(before, p.Snapshot()), std::vector<std::string>{});

    uint32_t mode = 99;
    // Driver mode 1 reads back as MaxSave; 0 is CAM and 2 is FastSave, as the other checks show.
    ASSERT_TRUE(p.World().SetWifiPowerMode(p.adapterName, 1));
    EXPECT_TRUE(p.wifi->GetPowerMode(mode));
    EXPECT_EQ(mode, kWifiPowerMaxSave);
    // With the query failing and no HTC value to fall back on, the read fails but still sets the
    // mode to CAM.
    p.phone.Faults().Set("UIO1:QueryOid", 1);
    EXPECT_FALSE(p.wifi->GetPowerMode(mode)) << "no request and no HTC value";
    EXPECT_EQ(mode, kWifiPowerCAM);
    // 3 is outside the power modes set above and is refused.
    EXPECT_FALSE(p.wifi->SetPowerMode(3));
}

TEST(PowerModeTest, HtcDriverAlsoGetsItsOwnParameterRecorded) {
    WifiPhone p("vga");
    ASSERT_TRUE(p.adapter->PowerOn());
    EXPECT_TRUE(p.wifi->SetPowerMode(kWifiPowerFastSave));
    EXPECT_EQ(DriverMode(p), 2u);
    // On HTC drivers FastSave is written as 0 in the driver's own parameter, and its old value is
    // recorded first.
    EXPECT_EQ(RegReadDWord(kHtcBase + "HTCPowerMode", 99), 0u);
    EXPECT_TRUE(Recorded(kHtcBase + "HTCPowerMode"));
    EXPECT_TRUE(p.Logged(u"Power Mode (HTC) --> FastSave"));

    p.phone.Faults().Set("UIO1:SetOid", 1);
    EXPECT_FALSE(p.wifi->SetPowerMode(kWifiPowerMaxSave));
    EXPECT_TRUE(p.Logged(u"- Fail"));
    // MaxSave's HTC value 2 is written before the failed request, so it stays in place.
    EXPECT_EQ(RegReadDWord(kHtcBase + "HTCPowerMode", 99), 2u) << "written even when NDIS fails";
}

TEST(PowerModeTest, HtcValueIsReadWithoutAnyRequest) {
    WifiPhone p("vga");
    const struct {
        uint32_t htc, mode;
    } cases[] = {{1, kWifiPowerCAM}, {2, kWifiPowerMaxSave}, {0, kWifiPowerFastSave}, {7, kWifiPowerCAM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.htc);
        RegWriteDWord(kHtcBase + "HTCPowerMode", c.htc);
        // The query fails in each round and is restored afterwards, so the mode can come only from
        // the HTC value.
        p.phone.Faults().Set("UIO1:QueryOid", 1);
        uint32_t mode = 99;
        EXPECT_TRUE(p.wifi->GetPowerMode(mode));
        EXPECT_EQ(mode, c.mode);
        p.phone.Faults().Set("UIO1:QueryOid", 0);
    }
}

TEST(AdhocChannelTest, WrittenWhereTheVendorDriverReadsIt) {
    const struct {
        const char* profile;
        const char* path;  // empty: no vendor driver
        const char16_t* line;
    } cases[] = {
        {"generic", "", u""},
        {"vga", "HKLM\\Comm\\BCMSDDHD1\\Parms\\dot11DesiredChannel", u"Channel (HTC) --> 11"},
        {"samsung-i9", "HKLM\\Comm\\JaguarGSP1\\Parms\\AdhocDefaultChannel", u"Channel (i9xx) --> 11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        WifiPhone p(c.profile);
        const RegistrySnapshot before = p.Snapshot();
        // The old value is read before the write, so the rollback check below has something to
        // compare against.
        const uint32_t old = *c.path ? RegReadDWord(c.path, 0) : 0;
        p.wifi->SetAdhocChannel(11);
        if (*c.path == 0) {
            EXPECT_TRUE(p.lines.empty());
            EXPECT_EQ(ChangedValues(before, p.Snapshot()), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(p.Texts(), std::vector<std::u16string>{c.line});
        EXPECT_EQ(RegReadDWord(c.path, 0), 11u);
        // The rollback bringing back the old value shows that the write was recorded before it was
        // made.
        RegistryRecorder()->Rollback();
        EXPECT_EQ(RegReadDWord(c.path, 0), old) << "recorded before the write";
    }
}

TEST(HtcSettingsTest, AutoOffRateMaskAndKeepAlivesOnHtcDriversOnly) {
    WifiPhone generic;
    const RegistrySnapshot before = generic.Snapshot();
    // A phone without the HTC driver gets no lines and no registry changes.
    generic.wifi->ApplyHTCSettings();
    EXPECT_TRUE(generic.lines.empty());
    EXPECT_EQ(ChangedValues(before, generic.Snapshot()), std::vector<std::string>{});
}

TEST(HtcSettingsTest, HtcValues) {
    WifiPhone p("vga");
    p.wifi->ApplyHTCSettings();
    const struct {
        const char* value;
        uint32_t data;
    } expected[] = {{"HTCAutoOffMode", 0},
                    {"HTCAutoOffIfNoActivityEnable", 0},
                    {"HTCAutoOffInterval4NoActivity", 86400000},
                    {"HTCAutoOffTimeout", 86400000},
                    {"dot11SupportedRateMaskG", 8},
                    {"KeepAliveEnable", 1}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.value);
        EXPECT_EQ(RegReadDWord(kHtcBase + e.value, 99), e.data);
    }
    EXPECT_EQ(p.Texts(), (std::vector<std::u16string>{u"Auto-Off Settings (HTC) --> Disabled",
                                                      u"Rate Mask (HTC) --> b/g",
                                                      u"Keep-Alives (HTC) --> Enabled"}));
    // Rolling back restores the phone's earlier values, for example a timeout of 60000 and
    // keep-alives 0.
    RegistryRecorder()->Rollback();
    EXPECT_EQ(RegReadDWord(kHtcBase + "HTCAutoOffTimeout", 99), 60000u);
    EXPECT_EQ(RegReadDWord(kHtcBase + "KeepAliveEnable", 99), 0u);
}

}  // namespace
