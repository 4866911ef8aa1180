// The Wi-Fi object working on the interface list's own Wi-Fi interface, as the activation
// steps and the tools hand it over.
#include "interfaces/InterfaceWifiAdapter.h"

#include <gtest/gtest.h>

#include "WifiPhone.h"
#include "interfaces/Interface.h"
#include "interfaces/Interfaces.h"

namespace {

TEST(InterfaceWifiAdapterTest, SessionOnTheListsWifiInterface) {
    const struct {
        const char* profile;
        bool samsung, htc;
    } cases[] = {{"generic", false, false}, {"vga", false, true}, {"samsung-i9", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        WifiPhone p(c.profile);
        TZLVNInterfaces list;
        list.Init();
        ASSERT_FALSE(list.Failed);
        // The first enabled Wi-Fi interface of a freshly initialised list is the one the
        // activation steps hand over.
        TZLVNInterface* iface = list.FindFirstEnabled(InterfaceType::Wifi);
        ASSERT_NE(iface, nullptr);
        // Taking the interface sets both the adapter and the vendor object from it.
        p.wifi->UseInterface(iface);
        ASSERT_NE(p.wifi->Adapter, nullptr);
        EXPECT_EQ(p.wifi->Adapter->ShortName(), p.adapterName);
        EXPECT_EQ(p.wifi->Vendor->IsSamsungI9(), c.samsung);
        EXPECT_EQ(p.wifi->Vendor->HasHTCPowerMode(), c.htc);

        ASSERT_TRUE(p.wifi->Adapter->IsOff());
        p.Opt(OptWifiNetworkName)->SetString("ZlvnIface");
        p.Opt(OptWifiNetworkKey)->SetString("Hello");
        // The state is saved while the adapter is off, so restoring reports adapterOff 1 and
        // switches it off again after the session powered it on.
        ASSERT_TRUE(p.wifi->SaveWifiState());
        ASSERT_TRUE(p.wifi->Adapter->PowerOn());
        ASSERT_TRUE(p.wifi->CreateAdhocNetwork());
        int32_t media = -1;
        EXPECT_EQ(p.wifi->GetCurrentSSID(media), "ZlvnIface");
        EXPECT_TRUE(p.wifi->SetPowerMode(kWifiPowerCAM));
        ASSERT_TRUE(p.wifi->ClearAdhocNetworks());
        uint8_t adapterOff = 0;
        EXPECT_TRUE(p.wifi->RestoreWifiState(adapterOff));
        EXPECT_EQ(adapterOff, 1);
        EXPECT_TRUE(p.wifi->Adapter->IsOff());

        // Passing nullptr drops both the adapter and the vendor object.
        p.wifi->UseInterface(nullptr);
        EXPECT_EQ(p.wifi->Adapter, nullptr);
        EXPECT_EQ(p.wifi->Vendor, nullptr);
    }
}

}  // namespace
