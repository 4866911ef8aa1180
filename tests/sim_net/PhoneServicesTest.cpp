// The network services as the program finds them: installed in the phone's service set.
#include <gtest/gtest.h>

#include "platform/ConnMgr.h"
#include "platform/DeviceIo.h"
#include "platform/IpHelper.h"
#include "platform/Platform.h"
#include "platform/Provisioning.h"
#include "platform/Text.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "tests/support/TestPhone.h"

using namespace platform;

// Uses the services the test phone installs into Sys(), checking that each one acts on the phone's
// own network model.
TEST(PhoneServicesTest, TheInstalledServicesActOnThePhonesOwnNetwork) {
    TestPhone phone;
    auto& s = Sys();
    ASSERT_NE(s.ipHelper, nullptr);
    ASSERT_NE(s.deviceIo, nullptr);
    ASSERT_NE(s.connMgr, nullptr);
    ASSERT_NE(s.provisioning, nullptr);

    std::u16string answer;
    // A characteristic query for Wi-Fi must come back with an answer that mentions Filter.
    EXPECT_EQ(s.provisioning->DMProcessConfigXML(
                  u"<wap-provisioningdoc><characteristic-query type=\"Wi-Fi\"/></wap-provisioningdoc>",
                  CFGFLAG_PROCESS, &answer),
              S_OK);
    EXPECT_NE(answer.find(u"Filter"), std::u16string::npos);

    DWORD in = 0, out = 0, returned = 0;
    HANDLE ipd = s.deviceIo->CreateFile(u"IPD0:", 0xC0000000, 3, OPEN_ALWAYS);
    ASSERT_NE(ipd, INVALID_HANDLE_VALUE);
    // The raw control code goes through the installed device service. The check after it reads
    // forwarding from the phone's own network.
    EXPECT_TRUE(s.deviceIo->DeviceIoControl(ipd, 0x00128084, &in, 4, &out, 4, &returned));
    s.deviceIo->CloseHandle(ipd);
    EXPECT_TRUE(phone.Phone().Net().Network().Forwarding());

    // Connecting the line on the phone's network makes it visible to the installed IP helper with
    // index 1.
    phone.Phone().Net().Network().SetLineConnected("Cellular Line", true);
    DWORD index = 0;
    EXPECT_EQ(s.ipHelper->GetAdapterIndex(u"Cellular Line", &index), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(index, 1u);
}
