// The statistics timer of the interface list: cycles only for interfaces with a session
// role, never overlapping, with the period taking effect at once.
#include <gtest/gtest.h>

#include "InterfacesPhone.h"
#include "platform/IpHelper.h"

namespace {

// Wi-Fi gets the target role and USB gets none. Starting the timer runs one cycle at once, and the
// default period fires again after 500 ms.
TEST(StatisticsTimerTest, CyclesReportInterfacesWithARoleAtTheSetPeriod) {
    InterfacesPhone f("generic");
    ASSERT_TRUE(f.InitList());
    f.Net().SetTrigger(platform::sim::net::Presence::WifiRadio, true);
    TZLVNInterface& wifi = *f.list->FindFirstEnabled(InterfaceType::Wifi);
    TZLVNInterface& usb = *f.list->FindFirstEnabled(InterfaceType::USB);
    wifi.Role = irTarget;
    int wifiReports = 0, usbReports = 0;
    bool hadRow = false;
    wifi.SetOnStatus([&](TZLVNInterface&, const std::u16string&, const TZLVNStatusValues&,
                         const platform::MIB_IFROW* row) {
        ++wifiReports;
        hadRow = row && row->dwIndex == wifi.GetInterfaceIndex();
    });
    usb.SetOnStatus([&](auto&&...) { ++usbReports; });

    const platform::TimerId timer = f.list->StartStatsTimer(true);
    EXPECT_NE(timer, 0u);
    // Starting again while the timer runs returns the held StatsTimer and runs no extra cycle.
    EXPECT_EQ(f.list->StartStatsTimer(true), f.list->StatsTimer) << "a running timer is kept";
    EXPECT_EQ(wifiReports, 1);
    EXPECT_TRUE(hadRow) << "the Wi-Fi adapter is up: its interface row is reported";
    f.phone.AdvanceBy(500);
    EXPECT_EQ(wifiReports, 2);

    // Setting the current period changes nothing. A new period runs a cycle at once and counts the
    // period from that moment: 4999 ms later nothing fires, and the next millisecond fires.
    f.list->SetStatsInterval(500);
    EXPECT_EQ(wifiReports, 2) << "the same period changes nothing";
    f.list->SetStatsInterval(5000);
    EXPECT_EQ(wifiReports, 3) << "a new period runs a cycle at once";
    f.phone.AdvanceBy(4999);
    EXPECT_EQ(wifiReports, 3);
    f.phone.AdvanceBy(1);
    EXPECT_EQ(wifiReports, 4);

    // Stopping clears StatsTimer to zero, so no later time advance reports anything.
    f.list->StopStatsTimer();
    EXPECT_EQ(f.list->StatsTimer, 0u);
    f.phone.AdvanceBy(20000);
    EXPECT_EQ(wifiReports, 4);
    EXPECT_EQ(usbReports, 0) << "an interface without a role is never queried";
}

}  // namespace
