// Traffic figures and rates of the session interfaces on the statistics cycle, counters
// that wrap or start again, cycles without a row, a stop asked for inside a cycle, and
// the diagnostic log of the table matching.
#include <gtest/gtest.h>

#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "interfaces/StatusFormat.h"
#include "platform/IpHelper.h"
#include "tests/interfaces/InterfacesPhone.h"

namespace {

using platform::MIB_IFROW;
using platform::sim::net::Presence;

// One status report as the callback received it. HadRow and In are taken from the row during the
// call, so later checks never read through the row pointer.
struct TReport {
    std::u16string Text;
    TZLVNStatusValues Values;
    bool HadRow = false;
    uint32_t In = 0;
};

// The callback keeps only the vector's address, so the vector must stay alive for as long as the
// interface can still report. The row's incoming counter is recorded as 0 when no row came.
void Watch(TZLVNInterface& iface, std::vector<TReport>* reports) {
    iface.SetOnStatus([reports](TZLVNInterface&, const std::u16string& text, const TZLVNStatusValues& values,
                                const MIB_IFROW* row) {
        reports->push_back({text, values, row != nullptr, row ? row->dwInOctets : 0});
    });
}

// What the first start step leaves for the statistics.
void Prepare(TZLVNInterface& iface, uint8_t role) {
    // Every status value starts as "?", so a test can tell figures not yet computed from real
    // ones. With the sample counter and ticks at zero, the first figures appear on the fifth
    // report, as the test below checks.
    iface.Role = role;
    iface.StatusValues.fill(u"?");
    iface.SampleTick = 0;
    iface.SampleCounter = 0;
    iface.IndexTick = 0;
}

// Four 500 ms advances are expected to give five reports per interface, since the timer is started
// with true.
TEST(StatisticsCycleTest, TwoInterfacesShowTheirFiguresEveryFourthCycle) {
    InterfacesPhone f("generic");
    ASSERT_TRUE(f.InitList());
    f.Net().SetTrigger(Presence::WifiRadio, true);
    f.Net().SetTrigger(Presence::UsbRndis, true);
    TZLVNInterface& wifi = *f.list->FindFirstEnabled(InterfaceType::Wifi);
    TZLVNInterface& usb = *f.list->FindFirstEnabled(InterfaceType::USB);
    Prepare(wifi, irTarget);
    Prepare(usb, irSource);
    std::vector<TReport> wifiReports, usbReports;
    Watch(wifi, &wifiReports);
    Watch(usb, &usbReports);

    f.list->StartStatsTimer(true);
    // Traffic is added before each advance. Wi-Fi gets 4000 bytes in and 2000 out over 2 s, which
    // is 2000 and 1000 B/s. USB gets 16384 bytes in, which is 8192 B/s and shows as 8.0 kB/s.
    for (int cycle = 0; cycle < 4; ++cycle) {
        f.Net().AddTraffic(wifi.ShortName, 1000, 500);
        f.Net().AddTraffic(usb.ShortName, 4096, 0);
        f.phone.AdvanceBy(500);
    }
    // Value slots as checked here: [0] is the incoming rate, [1] is the total incoming bytes from
    // the row, and [2] is the outgoing rate.
    ASSERT_EQ(wifiReports.size(), 5u);
    ASSERT_EQ(usbReports.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(wifiReports[i].Values[0], u"?") << "no figures before the fifth cycle";
        EXPECT_EQ(usbReports[i].Values[1], u"?");
    }
    EXPECT_TRUE(wifiReports[0].HadRow);
    // The USB interface has the source role here, and its first report already reads as connected.
    EXPECT_EQ(usbReports[0].Text, Translate("status.connected"));

    const TReport& w = wifiReports.back();
    EXPECT_EQ(w.Values[0], u"1.9 kB/s") << "4000 bytes in 2 s";
    EXPECT_EQ(w.Values[1], FormatBytes(w.In, false));
    EXPECT_EQ(w.Values[2], u"1000 B/s");
    const TReport& u = usbReports.back();
    EXPECT_EQ(u.Values[0], u"8.0 kB/s");
    EXPECT_EQ(u.Values[2], u"0 B/s");
    // The timer is stopped before the report vectors go out of scope, since the callbacks write
    // into them.
    f.list->StopStatsTimer();
}

// No network name can be read here (the phone serves no ad-hoc cell). A source that got an
// address has joined its network all the same; a target's address is the session's own,
// so it keeps searching until its network is up.
TEST(StatisticsCycleTest, AWifiSourceWithAnAddressIsConnected) {
    InterfacesPhone f("generic");
    ASSERT_TRUE(f.InitList());
    f.Net().SetTrigger(Presence::WifiRadio, true);
    TZLVNInterface& wifi = *f.list->FindFirstEnabled(InterfaceType::Wifi);
    // These are the registry values of the adapter's TCP/IP settings. With DHCP off and a fixed
    // address, the Rebind gives the interface an address without any network.
    const std::string tcpip = "HKLM\\Comm\\" + wifi.ShortName + "\\Parms\\TCPIP\\";
    RegWriteDWord(tcpip + "EnableDHCP", 0);
    RegWriteMultiString(tcpip + "IpAddress", "192.168.1.20");
    RegWriteMultiString(tcpip + "SubnetMask", "255.255.255.0");
    ASSERT_TRUE(f.Net().Rebind(wifi.ShortName));
    // Both cases depend on this address being present.
    ASSERT_NE(wifi.GetIpAddress(), 0u);
    const struct {
        uint8_t role;
        const char* key;
    } cases[] = {{irSource, "status.connected"}, {irTarget, "status.wifi_searching"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Prepare(wifi, c.role);
        std::vector<TReport> reports;
        Watch(wifi, &reports);
        // One cycle is run by hand. The stop comes before the count, and each pass expects exactly
        // one report in its own vector.
        f.list->UpdateStatistics();
        f.list->StopStatsTimer();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].Text, Translate(c.key));
    }
}

TEST(StatisticsCycleTest, RatesStaySensibleAcrossWrapsRestartsAndMissingRows) {
    InterfacesPhone f("generic");
    // The interface is default-constructed and driven through UpdateStatus alone, so no list or
    // timer is involved.
    TZLVNInterface iface;  // of no kind: no status text of its own
    Prepare(iface, irSource);
    std::vector<TReport> reports;
    Watch(iface, &reports);
    MIB_IFROW row{};
    // Each cycle reports first and then moves the clock by 500 ms, so consecutive reports are 500
    // ms apart.
    auto cycle = [&](const MIB_IFROW* r) {
        iface.UpdateStatus(r);
        f.phone.AdvanceBy(500);
    };

    // The first call sets the base. The fifth call comes 2 s later with 0x1000 bytes before the
    // wrap plus 4096 after it, 8192 bytes in all, which gives 4096 B/s, or 4.0 kB/s. The outgoing
    // counter stays at 100, so the outgoing rate is 0.
    row.dwInOctets = 0xFFFFF000u;  // 4096 bytes before the wrap
    row.dwOutOctets = 100;
    for (int i = 0; i < 4; ++i) cycle(&row);
    row.dwInOctets = 4096;  // 8192 bytes later, across the wrap
    cycle(&row);
    EXPECT_EQ(reports.back().Values[0], u"4.0 kB/s");
    EXPECT_EQ(reports.back().Values[2], u"0 B/s");

    SCOPED_TRACE("cycles without a row keep the figures and the sample base");
    const uint32_t baseTick = iface.SampleTick;
    // The six rowless cycles still move the clock, so the next rate covers them too. The base is
    // the fifth call, and the last row cycle below comes ten 500 ms cycles after it.
    for (int i = 0; i < 6; ++i) cycle(nullptr);
    EXPECT_EQ(reports.back().Values[0], u"4.0 kB/s");
    EXPECT_FALSE(reports.back().HadRow);
    EXPECT_EQ(iface.SampleTick, baseTick);
    EXPECT_EQ(iface.SampleBytesIn, 4096u);
    row.dwInOctets = 4096 + 10240;
    for (int i = 0; i < 4; ++i) cycle(&row);
    EXPECT_EQ(reports.back().Values[0], u"2.0 kB/s") << "10240 bytes since the base, 5 s ago";

    SCOPED_TRACE("counters that started again give no rate and a new base");
    const TZLVNStatusValues shown = iface.StatusValues;
    // The counter falls from 14336 to 10. That is taken as counters starting over, not as a wrap:
    // no rate is shown and 10 becomes the new base.
    row.dwInOctets = 10;
    for (int i = 0; i < 4; ++i) cycle(&row);
    EXPECT_EQ(reports.back().Values, shown);
    EXPECT_EQ(iface.SampleBytesIn, 10u);
    // 2048 bytes over 2 s gives exactly 1024 B/s. That is not above the 1024 threshold, so it
    // stays in bytes.
    row.dwInOctets = 10 + 2048;
    for (int i = 0; i < 4; ++i) cycle(&row);
    EXPECT_EQ(reports.back().Values[0], u"1024 B/s");
    // No report in the whole run, whether across the wrap, the rowless cycles or the restart, ever
    // shows a negative rate.
    for (const TReport& r : reports) EXPECT_EQ(r.Values[0].find(u'-'), std::u16string::npos);
}

// The second report stops the timer from inside its own callback, and may start it again. The
// cycle that made the report must not bring the stopped timer back.
TEST(StatisticsCycleTest, AStopDuringACycleIsNotUndoneByIt) {
    InterfacesPhone f("generic");
    ASSERT_TRUE(f.InitList());
    f.Net().SetTrigger(Presence::WifiRadio, true);
    TZLVNInterface& wifi = *f.list->FindFirstEnabled(InterfaceType::Wifi);
    Prepare(wifi, irTarget);
    int reports = 0;
    bool restart = false;
    wifi.SetOnStatus([&](auto&&...) {
        ++reports;
        if (reports != 2) return;
        // The first report comes from the start and the second from the first 500 ms tick.
        f.list->StopStatsTimer();  // as a battery stop ending the session from its report
        // The restart passes false, so no report comes at once. The next 5 s then add ten reports
        // at 500 ms each, 12 in all.
        if (restart) f.list->StartStatsTimer(false);
    });
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "stopped and started again" : "stopped");
        restart = again;
        reports = 0;
        f.list->StartStatsTimer(true);
        f.phone.AdvanceBy(500);
        EXPECT_EQ(reports, 2);
        // StatsTimer is expected to be 0 exactly when no timer is running.
        EXPECT_EQ(f.list->StatsTimer != 0, again);
        f.phone.AdvanceBy(5000);
        EXPECT_EQ(reports, again ? 12 : 2);
        // Stopping here means the second pass starts from a stopped timer.
        f.list->StopStatsTimer();
    }
}

TEST(StatisticsCycleTest, DiagnosticsLogTheTablesAndTheirMatch) {
    InterfacesPhone f("generic");
    ASSERT_TRUE(f.InitList());
    f.Net().SetTrigger(Presence::WifiRadio, true);
    // Only the log lines written by this call are examined.
    const size_t from = f.Lines.size();
    f.list->LogNetworkDiagnostics();
    const std::vector<std::string> lines = f.TextsSince(from);
    auto has = [&](const std::string& prefix) {
        // rfind with position 0 succeeds only when the line begins with the prefix.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("GetIfTable: "));
    EXPECT_TRUE(has("GetAdaptersInfo"));
    EXPECT_TRUE(has("Match: ") && has("Re-Match: ") && has("- Stats: bI:"));
    // Match lines are expected both for the table entries that match and for a line that is not
    // up, which is matched by its number.
    EXPECT_TRUE(has("Alt-Match: 1 <-> Cellular Line")) << "a line not up is tried by its number";
    EXPECT_TRUE(has("GetIpAddrTable:"));
    EXPECT_TRUE(has("ConnMgrQueryDetailedStatus"));
    EXPECT_TRUE(has("--- 0 ---") && has("- Adapter NOT valid: "));

    // The detailed status query is made to fail, and the diagnostics are expected to end with "-
    // failed".
    f.phone.Faults().Set("ConnMgrQueryDetailedStatus", 1);
    const size_t again = f.Lines.size();
    f.list->LogNetworkDiagnostics();
    EXPECT_EQ(f.TextsSince(again).back(), "- failed");
}

}  // namespace
