/*
 * Checks that each named simulated phone model is built with its own screen, OEM text, radios,
 * network adapters and registry contents. It also checks that every model name is listed, and that
 * malformed device sections are refused without changing anything. The parameterised test builds a
 * DevicePhone from one ProfileCase row and compares system metrics, the radio world, loadable
 * libraries, adapters and registry values against that row. An empty string in a row turns off the
 * check that would use it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Libraries.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "platform/sim/DeviceProfile.h"
#include "platform/sim/PhoneSystemInfo.h"
#include "platform/sim/device/SimLibraries.h"
#include "tests/sim_device/DevicePhone.h"

using namespace platform;
using platform::sim::device::Radio;
using platform::sim::net::AdapterKind;

namespace {

// One expected outcome per model; the same model may appear in several rows to check different
// registry keys.
struct ProfileCase {
    const char* name;
    int width, height, dpi;
    const char* oemPart;  // upper-cased OEM text contains this
    const char* wifiAdapter;  // "" when no Wi-Fi radio
    bool bluetooth;
    const char* extraAdapter;  // an adapter only this kind of phone has, or ""
    const char* registryKey;   // below HKLM: a key this phone's Parts read
    const char* registryValue;
};

// Empty fixture that only carries ProfileCase as the parameter type for TEST_P.
class ProfilesTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfilesTest, PhoneIsMadeAndDiffersAsItsModel) {
    const ProfileCase& c = GetParam();
    DevicePhone phone(c.name);
    platform::ScreenMetrics screen = phone.test.Phone().System().GetScreenMetrics();
    EXPECT_EQ(screen.width, c.width);
    EXPECT_EQ(screen.height, c.height);
    // Only the horizontal DPI is compared.
    EXPECT_EQ(screen.dpiX, c.dpi);
    std::u16string oem;
    ASSERT_TRUE(phone.test.Phone().System().GetOEMInfo(&oem));
    std::string upper = platform::Narrow(oem);
    // Upper-casing makes the oemPart match case-insensitive. A row with an empty oemPart always
    // matches, because find of an empty string returns 0.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_NE(upper.find(c.oemPart), std::string::npos) << upper;

    auto& world = phone.World();
    // A non-empty adapter name means the Wi-Fi radio must exist, and its device name must equal
    // that adapter.
    EXPECT_EQ(world.HasRadio(Radio::Wifi), *c.wifiAdapter != 0);
    if (*c.wifiAdapter) {
        EXPECT_EQ(world.RadioDeviceName(Radio::Wifi), c.wifiAdapter);
    }
    EXPECT_EQ(world.HasRadio(Radio::Bluetooth), c.bluetooth);
    // The Bluetooth stack library must load exactly when the model has Bluetooth, in step with the
    // radio and the Bluetooth adapter list.
    EXPECT_EQ(phone.services->Libraries().LoadLibrary(u"btdrt.dll") != 0, c.bluetooth);
    EXPECT_EQ(!phone.network->AdapterNames(AdapterKind::Bluetooth).empty(), c.bluetooth);
    // This library loads on every model, with or without Bluetooth.
    EXPECT_TRUE(phone.services->Libraries().LoadLibrary(u"ossvcs.dll"));
    if (*c.extraAdapter) {
        EXPECT_TRUE(phone.network->FindAdapter(c.extraAdapter)) << c.extraAdapter;
    }

    // Every phone has two connection-manager entries and the state values the program reads.
    platform::sim::net::RegistryAccess registry(phone.test.Registry());
    // Both entries must exist on every model, whatever its adapters.
    EXPECT_EQ(registry.SubKeys("Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections").size(), 2u);
    EXPECT_TRUE(registry.ReadDword("System\\State\\ActiveSync", "Synchronizing"));
    EXPECT_TRUE(registry.ReadDword("System\\State\\Phone", "Status"));
    EXPECT_TRUE(platform::sim::net::RegistryAccess(phone.test.Registry())
                    .KeyExists("Comm\\RNDISFN1\\Parms\\TcpIp"));
    // A missing value counts as 0, so a model without Bluetooth may leave it absent or set it to
    // zero.
    EXPECT_EQ(registry.ReadDword("System\\State\\Hardware", "Bluetooth").value_or(0) != 0, c.bluetooth);
    if (*c.registryKey) {
        // The value may be stored as a DWORD or as a string; either one satisfies the row.
        EXPECT_TRUE(registry.ReadDword(c.registryKey, c.registryValue) ||
                    registry.ReadString(c.registryKey, c.registryValue))
            << c.registryKey << "\\" << c.registryValue;
    }
}

// The two "vga" rows share their metrics but check different registry keys. Only the first also
// checks the extra adapter.
INSTANTIATE_TEST_SUITE_P(
    AllPhones, ProfilesTest,
    ::testing::Values(
        ProfileCase{"generic", 240, 320, 96, "GENERIC", "TNETW12511", true, "RNDISFN1", "", ""},
        ProfileCase{"vga", 480, 640, 192, "", "BCMSDDHD1", true, "BCMSDDHD1", "Comm\\BCMSDDHD1\\Parms",
                    "HTCPowerMode"},
        ProfileCase{"vga", 480, 640, 192, "", "BCMSDDHD1", true, "", "Comm\\IPSEC_BCMSDDHD1", "Enabled"},
        ProfileCase{"samsung-i9", 240, 400, 96, "H-I9", "JaguarGSP1", true, "JaguarGSP1", "Software\\Samsung\\WiFi",
                    "ReleaseVersion"},
        ProfileCase{"sharp-ws011sh", 480, 800, 192, "WS011SH", "WLAN1", true, "WLAN1",
                    "Software\\Microsoft\\Shell\\Rai\\:MSCprog", "1"},
        ProfileCase{"wimax", 480, 800, 192, "", "TNETW12511", true, "SQN11301", "", ""},
        ProfileCase{"landscape", 320, 240, 96, "", "TNETW12511", true, "", "Comm\\bffl\\TNETW12511", "Enabled"},
        ProfileCase{"no-bluetooth", 240, 320, 96, "", "", false, "CF8385PN1", "", ""}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) {
        // Appending the index keeps the two "vga" rows distinct (vga_1, vga_2). Replacing dashes
        // turns "samsung-i9" at index 3 into "samsung_i9_3", since gtest names allow only letters,
        // digits and underscores.
        std::string name = std::string(info.param.name) + "_" + std::to_string(info.index);
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// List may hold more names; only these must be present.
TEST(ProfileListTest, EveryPhoneModelIsListed) {
    const auto names = platform::sim::DeviceProfile::List();
    for (const char* wanted : {"generic", "vga", "samsung-i9", "sharp-ws011sh", "wimax", "landscape", "no-bluetooth"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    }
}

// One default phone is reused for every bad section, so each refusal must leave the default Wi-Fi
// radio and the "UFN1:" USB name as they were.
TEST(ProfileErrorsTest, MalformedDeviceSectionsChangeNothing) {
    DevicePhone phone;
    const char* bad[] = {
        "[radios]\nwifi = sometimes\n",
        "[battery]\npercent = 140\n",
        "[battery]\nscale = kelvin\n",
        "[usb]\nclients = :nameless\n",
        "[hosts]\nhost = 999.1.1.1\n",
        "[activesync]\nstop = maybe\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        platform::sim::IniFile ini;
        // Each text is valid INI syntax, so only its values are wrong and the rejection must come
        // from Configure.
        ASSERT_TRUE(ini.Parse(text));
        std::string error;
        EXPECT_FALSE(phone.World().Configure(ini, &error));
        // A refusal must always explain itself through the error string.
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(phone.World().HasRadio(Radio::Wifi));
        EXPECT_EQ(phone.World().UsbDeviceName(), "UFN1:");
    }
}

}  // namespace
