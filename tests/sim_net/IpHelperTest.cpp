// The IP helper from the caller's side: size negotiation, short buffers, rows and
// addresses as the stack has them.
#include <algorithm>
#include <vector>

#include <functional>

#include "platform/IpHelper.h"
#include "platform/Text.h"
#include "platform/sim/net/SimIpHelper.h"
#include "tests/sim_net/NetFixture.h"

using namespace platform;
using namespace platform::sim::net;

namespace {

// Drives the IP helper over the fixture's network model. Each test makes adapters present through
// triggers and line state.
class IpHelperTest : public NetFixture {
protected:
    SimIpHelper ip{net};

    // Builds a zeroed row with only the index set, lets GetIfEntry fill it, and returns a copy.
    // The return code comes back through rc.
    MIB_IFROW Entry(DWORD index, DWORD* rc) {
        std::vector<BYTE> row(sizeof(MIB_IFROW), 0);
        std::memcpy(row.data() + offsetof(MIB_IFROW, dwIndex), &index, 4);
        *rc = ip.GetIfEntry(row);
        MIB_IFROW out;
        std::memcpy(&out, row.data(), sizeof out);
        return out;
    }
};

TEST_F(IpHelperTest, AdaptersInfoAsksForSizeThenGivesTheChainOrNoData) {
    DWORD size = 0;
    // With no adapter present, the size query reports no data rather than a size, and sets the
    // thread's last error to match.
    EXPECT_EQ(ip.GetAdaptersInfo(nullptr, &size), DWORD(ERROR_NO_DATA));
    EXPECT_EQ(phone.Phone().Threads().GetLastError(), DWORD(ERROR_NO_DATA));

    net.SetTrigger(Presence::WifiRadio, true);
    net.SetLineConnected("Cellular Line", true);
    // With the Wi-Fi radio on and the line connected, two adapters are listed, so the needed size
    // is exactly two records.
    ASSERT_EQ(ip.GetAdaptersInfo(nullptr, &size), DWORD(ERROR_BUFFER_OVERFLOW));
    ASSERT_EQ(size, 2 * sizeof(IP_ADAPTER_INFO));
    std::vector<BYTE> buffer(size);
    ASSERT_EQ(ip.GetAdaptersInfo(buffer.data(), &size), DWORD(ERROR_SUCCESS));

    std::vector<std::pair<std::string, DWORD>> seen;
    // The records are linked by Next pointers inside the buffer, and each one is checked to lie
    // within it.
    for (auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next) {
        ASSERT_GE(reinterpret_cast<BYTE*>(a), buffer.data());
        ASSERT_LT(reinterpret_cast<BYTE*>(a), buffer.data() + buffer.size());
        seen.emplace_back(a->AdapterName, a->Index);
    }
    ASSERT_EQ(seen.size(), 2u);
    // Wi-Fi comes first and is named by its bus path from the profile. The line uses its plain
    // name.
    EXPECT_EQ(seen[0].first, "{11111111-2222-3333-4444-555555555555}\\WLAN1");
    EXPECT_EQ(seen[1].first, "Cellular Line");
    EXPECT_EQ(seen[1].second, 1u);  // the first cellular line always has index 1
    // The Wi-Fi adapter's index is at least 3.
    EXPECT_GE(seen[0].second, 3u);
}

TEST_F(IpHelperTest, UsbAdapterIsListedAtOnceAndIndexedOnceAComputerIsAttached) {
    // With its link down, the USB adapter is listed with index 0, and an index lookup does not
    // find it.
    net.SetLinkUp("RNDISFN1", false);
    net.SetTrigger(Presence::UsbRndis, true);
    std::vector<BYTE> buffer(16384);
    DWORD size = static_cast<DWORD>(buffer.size());
    ASSERT_EQ(ip.GetAdaptersInfo(buffer.data(), &size), DWORD(ERROR_SUCCESS));
    auto* usb = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    EXPECT_STREQ(usb->AdapterName, "RNDISFN1");
    EXPECT_EQ(usb->Index, 0u);
    DWORD index = 0;
    EXPECT_EQ(ip.GetAdapterIndex(u"RNDISFN1", &index), DWORD(ERROR_NOT_FOUND));

    // Bringing the link up gives the USB adapter a real index of at least 3.
    net.SetLinkUp("RNDISFN1", true);
    EXPECT_EQ(ip.GetAdapterIndex(u"RNDISFN1", &index), DWORD(ERROR_SUCCESS));
    EXPECT_GE(index, 3u);
}

TEST_F(IpHelperTest, ShortBuffersAreRefusedWithTheSizeAndLeftUntouched) {
    net.SetTrigger(Presence::WifiRadio, true);
    // Gives the Wi-Fi target its static address, so the address table holds the configured row.
    ConfigureTarget();
    struct Case {
        const char* call;
        DWORD expected;
        std::function<DWORD(BYTE*, DWORD*)> fn;
    };
    const Case cases[] = {
        {"GetAdaptersInfo", ERROR_BUFFER_OVERFLOW, [&](BYTE* b, DWORD* s) { return ip.GetAdaptersInfo(b, s); }},
        {"GetIfTable", ERROR_INSUFFICIENT_BUFFER, [&](BYTE* b, DWORD* s) { return ip.GetIfTable(b, s, true); }},
        {"GetIpAddrTable", ERROR_INSUFFICIENT_BUFFER, [&](BYTE* b, DWORD* s) { return ip.GetIpAddrTable(b, s, true); }},
    };
    // For each call: ask for the size with a null buffer, then offer one byte less. The refusal
    // must restore size to need and write nothing, and the call then succeeds with that size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        DWORD need = 0;
        ASSERT_EQ(c.fn(nullptr, &need), c.expected);
        std::vector<BYTE> buffer(need, 0xAB);
        DWORD size = need - 1;
        EXPECT_EQ(c.fn(buffer.data(), &size), c.expected);
        EXPECT_EQ(size, need);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](BYTE b) { return b == 0xAB; }));
        // size equals need again after the refusal, so the same buffer is now accepted.
        EXPECT_EQ(c.fn(buffer.data(), &size), DWORD(ERROR_SUCCESS));
    }
    std::vector<BYTE> shortRow(sizeof(MIB_IFROW) - 1);
    // A row one byte shorter than MIB_IFROW is refused as a bad parameter.
    EXPECT_EQ(ip.GetIfEntry(shortRow), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(IpHelperTest, IfEntryCountersMoveAndWrapAt32Bits) {
    net.SetTrigger(Presence::WifiRadio, true);
    DWORD index = Adapter("WLAN1").ifIndex;
    DWORD rc = 0;
    MIB_IFROW row = Entry(index, &rc);
    ASSERT_EQ(rc, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(row.wszName), u"WLAN1");
    EXPECT_EQ(row.dwPhysAddrLen, 6u);
    // 0x55 is the last byte of the profile's MAC address 00:11:22:33:44:55.
    EXPECT_EQ(row.bPhysAddr[5], 0x55);
    EXPECT_EQ(row.dwInOctets, 0u);

    // Adds 0xFFFFFF00 bytes in and 1000 bytes out to WLAN1's counters.
    net.AddTraffic("WLAN1", 0xFFFFFF00ull, 1000);
    row = Entry(index, &rc);
    EXPECT_EQ(row.dwInOctets, 0xFFFFFF00u);
    EXPECT_EQ(row.dwOutOctets, 1000u);
    net.AddTraffic("WLAN1", 0x200, 0);
    row = Entry(index, &rc);
    // 0xFFFFFF00 + 0x200 = 0x100000100, and the 32-bit field keeps only 0x100.
    EXPECT_EQ(row.dwInOctets, 0x100u);  // wrapped

    // An index that no adapter has is not found.
    Entry(index + 100, &rc);
    EXPECT_EQ(rc, DWORD(ERROR_NOT_FOUND));
    net.SetTrigger(Presence::WifiRadio, false);
    Entry(index, &rc);
    EXPECT_EQ(rc, DWORD(ERROR_NOT_FOUND));  // the index went with the adapter
}

TEST_F(IpHelperTest, RebindAppliesTheTcpipValuesToTheAddressTable) {
    net.SetTrigger(Presence::WifiRadio, true);
    DWORD index = Adapter("WLAN1").ifIndex;
    auto find = [&]() -> std::optional<MIB_IPADDRROW> {
        // The first word is the row count. Row i is copied from offset 4 + i ×
        // sizeof(MIB_IPADDRROW).
        std::vector<BYTE> buffer(772);
        DWORD size = static_cast<DWORD>(buffer.size());
        EXPECT_EQ(ip.GetIpAddrTable(buffer.data(), &size, true), DWORD(ERROR_SUCCESS));
        for (DWORD i = 0; i < ReadU32(buffer.data()); ++i) {
            MIB_IPADDRROW row;
            std::memcpy(&row, buffer.data() + 4 + i * sizeof row, sizeof row);
            if (row.dwIndex == index) return row;
        }
        return std::nullopt;
    };
    // Written but not yet rebound: the stack still has its old configuration.
    reg.WriteDword("Comm\\WLAN1\\Parms\\TCPIP", "EnableDHCP", 0);
    reg.WriteString("Comm\\WLAN1\\Parms\\TCPIP", "IpAddress", "192.168.3.1");
    reg.WriteString("Comm\\WLAN1\\Parms\\TCPIP", "SubnetMask", "255.255.255.0");
    EXPECT_FALSE(find().has_value());

    // Rebind is the step that applies the registry values to the stack's address table.
    ASSERT_TRUE(net.Rebind("WLAN1"));
    auto row = find();
    ASSERT_TRUE(row.has_value());
    // dwAddr holds the address in network order, so reading its bytes in memory order gives the
    // dotted form.
    EXPECT_EQ(Dotted(reinterpret_cast<const uint8_t*>(&row->dwAddr)), "192.168.3.1");
    EXPECT_EQ(Dotted(reinterpret_cast<const uint8_t*>(&row->dwMask)), "255.255.255.0");
}

TEST_F(IpHelperTest, AdapterIndexByShortOrBusNameOnlyWhileUp) {
    DWORD index = 0;
    // Before the radio trigger, WLAN1 is not present, so no name finds it.
    EXPECT_EQ(ip.GetAdapterIndex(u"WLAN1", &index), DWORD(ERROR_NOT_FOUND));
    net.SetTrigger(Presence::WifiRadio, true);
    DWORD expected = Adapter("WLAN1").ifIndex;
    // The short name, a lower-cased form and the full bus path must all resolve to the same index.
    for (std::u16string name : {std::u16string(u"WLAN1"), std::u16string(u"wlan1"),
                                std::u16string(u"{11111111-2222-3333-4444-555555555555}\\WLAN1")}) {
        SCOPED_TRACE(ToUtf8(name));
        index = 0;
        EXPECT_EQ(ip.GetAdapterIndex(name, &index), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(index, expected);
    }
}

TEST_F(IpHelperTest, InjectedFaultsFailWithTheLastErrorSet) {
    net.SetTrigger(Presence::WifiRadio, true);
    // Fails only the next GetIfTable call.
    phone.Faults().Set("GetIfTable", 1);
    // The buffer is large enough for the table, so only the fault makes the first call fail.
    std::vector<BYTE> buffer(27524);
    DWORD size = static_cast<DWORD>(buffer.size());
    EXPECT_NE(ip.GetIfTable(buffer.data(), &size, true), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(phone.Phone().Threads().GetLastError(), DWORD(ERROR_GEN_FAILURE));
    EXPECT_EQ(ip.GetIfTable(buffer.data(), &size, true), DWORD(ERROR_SUCCESS));
    // The first word is the row count, and with only WLAN1 present it is 1.
    EXPECT_EQ(ReadU32(buffer.data()), 1u);
}

}  // namespace
