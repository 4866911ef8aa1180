/*
 * Checks that a TestPhone installs its registry, system info and files as the global Sys()
 * services, with the values of its device profile. It also checks that destroying the phone
 * uninstalls them, and that the constructor throws for a profile name it cannot load.
 */
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "platform/sim/DeviceProfile.h"
#include "platform/sim/PhoneFiles.h"
#include "tests/support/TestPhone.h"

using namespace platform;

namespace {

// Returns the stored DWORD, 0xDEAD when the key will not open and 0xBEEF when the query fails or
// the type is not REG_DWORD, so a test can tell the two failures apart from a real value.
DWORD ReadDword(Registry& reg, HKEY root, std::u16string_view key, std::u16string_view name) {
    HKEY h = 0;
    if (reg.OpenKey(root, key, Registry::KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return 0xDEAD;
    DWORD v = 0, size = 4, type = 0;
    LONG rc = reg.QueryValue(h, name, &type, reinterpret_cast<BYTE*>(&v), &size);
    reg.CloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? v : 0xBEEF;
}

TEST(PhoneTest, NewPhoneCarriesItsProfile) {
    TestPhone phone;
    ASSERT_TRUE(IsInstalled());
    EXPECT_EQ(Sys().registry, &phone.Registry());
    EXPECT_EQ(ReadDword(*Sys().registry, Registry::HKEY_LOCAL_MACHINE,
                        u"System\\State\\Phone\\Status", u"Status"),
              0xDEAD);  // Status is a value, not a key
    EXPECT_EQ(ReadDword(*Sys().registry, Registry::HKEY_LOCAL_MACHINE, u"System\\State\\Phone",
                        u"Status"),
              0u);
    std::u16string oem;
    ASSERT_TRUE(Sys().system->GetOEMInfo(&oem));
    EXPECT_EQ(oem, u"Generic Touch Phone");
    EXPECT_EQ(Sys().system->GetUserDefaultUILanguage(), 0x0409);
    ScreenMetrics m = Sys().system->GetScreenMetrics();
    EXPECT_EQ(m.width, 240);
    EXPECT_EQ(m.height, 320);
    EXPECT_EQ(m.dpiX, 96);
    EXPECT_TRUE(Sys().files->DirectoryExists(u"\\Windows"));
    EXPECT_TRUE(Sys().files->DirectoryExists(Sys().files->ProgramFolder()));
    EXPECT_EQ(GetTickCount(), TestPhone::kStartTick);
    EXPECT_EQ(phone.Phone().Profile().name, "generic");
}

TEST(PhoneTest, DestroyingThePhoneUninstallsIt) {
    { TestPhone phone; }
    EXPECT_FALSE(IsInstalled());
}

TEST(PhoneTest, UnknownProfileIsAnError) {
    // A name containing a relative directory part throws just as an unknown name does.
    EXPECT_THROW(TestPhone("no-such-profile"), std::runtime_error);
    EXPECT_THROW(TestPhone("../generic"), std::runtime_error);
}

}  // namespace
