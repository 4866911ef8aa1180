// A whole sharing session against the installed phone services only, in the order a
// session makes its calls: the cellular line, the target's addresses, rebind,
// forwarding and translation, a client, the statistics and NAT views, then the stop.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/ConnMgr.h"
#include "platform/DeviceIo.h"
#include "platform/IpHelper.h"
#include "platform/Platform.h"
#include "platform/Provisioning.h"
#include "platform/sim/HandleTable.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SharingService.h"
#include "platform/sim/net/SimConnMgr.h"
#include "tests/support/TestPhone.h"

using namespace platform;
using namespace platform::sim::net;

namespace {

// Opens the device with read and write access and the given share mode, issues one control code
// and closes it; false if either the open or the control call fails. A share mode of 0 cannot open
// while another handle holds the device.
bool Control(const char16_t* device, DWORD share, DWORD code, const void* in, DWORD inSize,
             void* out, DWORD outSize) {
    HANDLE h = Sys().deviceIo->CreateFile(device, 0xC0000000, share, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    bool ok = Sys().deviceIo->DeviceIoControl(h, code, in, inSize, out, outSize, &returned);
    Sys().deviceIo->CloseHandle(h);
    return ok;
}

// The steps run in session order because later calls read what earlier ones set up.
TEST(SessionTest, AWholeSessionThroughThePlatformCalls) {
    TestPhone phone;
    auto& net = phone.Phone().Net().Network();
    RegistryAccess reg(phone.Registry());
    // The Wi-Fi radio is switched on so the target adapter exists.
    net.SetTrigger(Presence::WifiRadio, true);

    // Source: the cellular line.
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof info;
    // The connection is asked for by destination network GUID only.
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.guidDestNet = *ParseBracedGuid("{ADB0B001-10B5-3F39-27C6-9742E785FCD4}");
    HANDLE connection = 0;
    ASSERT_EQ(Sys().connMgr->ConnMgrEstablishConnection(&info, &connection), S_OK);
    // Two seconds of phone time pass so the connection is connected before its status is read.
    phone.AdvanceBy(2000);
    DWORD status = 0;
    ASSERT_EQ(Sys().connMgr->ConnMgrConnectionStatus(connection, &status), S_OK);
    ASSERT_EQ(status, CONNMGR_STATUS_CONNECTED);

    // Target: addresses, names, rebind, then the two switches.
    const std::string tcpip = "Comm\\TNETW12511\\Parms\\TCPIP";
    reg.WriteDword(tcpip, "EnableDHCP", 0);
    reg.WriteString(tcpip, "IpAddress", "192.168.3.1");
    reg.WriteString(tcpip, "SubnetMask", "255.255.255.0");
    // Sharing runs from the cellular line to the Wi-Fi adapter, leasing host numbers 32 to 254.
    reg.WriteString("Comm\\ConnectionSharing", "PublicInterface", "Cellular Line");
    reg.WriteString("Comm\\ConnectionSharing", "PrivateInterface", "TNETW12511");
    reg.WriteDword("Comm\\ConnectionSharing", "EnableDhcpAllocator", 1);
    reg.WriteDword("Comm\\ConnectionSharing", "DhcpAllocationStartRange", 32);
    reg.WriteDword("Comm\\ConnectionSharing", "DhcpAllocationEndRange", 254);
    std::u16string answer;
    // An open ad-hoc network for clients is provisioned before the target is rebound.
    ASSERT_EQ(Sys().provisioning->DMProcessConfigXML(
                  u"<wap-provisioningdoc><characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\">"
                  u"<characteristic type=\"Zelvanet\"><parm name=\"DestId\" "
                  u"value=\"{A1182988-0D73-439E-87AD-2A5B369F808B}\"/><parm name=\"AdHoc\" value=\"-1\"/>"
                  u"<parm name=\"Authentication\" value=\"0\"/><parm name=\"Encryption\" value=\"1\"/>"
                  u"</characteristic></characteristic></characteristic></wap-provisioningdoc>",
                  CFGFLAG_PROCESS, &answer),
              S_OK);
    // The adapter name goes with its terminating zero: 11 UTF-16 units, 22 bytes.
    std::u16string rebind = u"TNETW12511";
    rebind.push_back(0);
    ASSERT_TRUE(Control(u"NDS0:", 3, 0x0017002E, rebind.data(), DWORD(rebind.size() * 2), nullptr, 0));
    DWORD zero = 0, out = 0, on = 1, off = 0;
    // Forwarding on through IPD0:, with a 4-byte zero in and a 4-byte out buffer.
    ASSERT_TRUE(Control(u"IPD0:", 3, 0x00128084, &zero, 4, &out, 4));
    // Translation on; NAT0: is opened without sharing and closed again inside Control, leaving it
    // free for the view below.
    ASSERT_TRUE(Control(u"NAT0:", 0, 0x00128074, &on, 4, nullptr, 0));

    // One client at 8000 bytes per second for the 20 s that follow, 160000 bytes in all.
    ClientState laptop;
    laptop.name = "laptop";
    laptop.rate = 8000;
    ASSERT_TRUE(net.JoinClient(laptop, nullptr));
    phone.AdvanceBy(20000);

    // Statistics: the target's row and address, the source's counters.
    DWORD target = 0, source = 0;
    ASSERT_EQ(Sys().ipHelper->GetAdapterIndex(u"TNETW12511", &target), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(Sys().ipHelper->GetAdapterIndex(u"Cellular Line", &source), DWORD(ERROR_SUCCESS));
    std::vector<BYTE> row(sizeof(MIB_IFROW));
    // Only the index field is filled before GetIfEntry completes the row.
    std::memcpy(row.data() + offsetof(MIB_IFROW, dwIndex), &source, 4);
    ASSERT_EQ(Sys().ipHelper->GetIfEntry(row), DWORD(ERROR_SUCCESS));
    DWORD sourceIn = 0;
    std::memcpy(&sourceIn, row.data() + offsetof(MIB_IFROW, dwInOctets), 4);
    // More than 100000 of those bytes arrived on the source, so most of the traffic was downloads.
    EXPECT_GT(sourceIn, 100000u);
    // 772 bytes: a 4-byte row count and room for 32 rows of 24 bytes.
    std::vector<BYTE> table(772);
    DWORD size = 772;
    ASSERT_EQ(Sys().ipHelper->GetIpAddrTable(table.data(), &size, true), DWORD(ERROR_SUCCESS));
    bool targetAddress = false;
    for (DWORD i = 0, n = *reinterpret_cast<DWORD*>(table.data()); i < n; ++i) {
        // Each row holds the address in its first 4 bytes in network order and the adapter index
        // at offset 4; the last row with the target's index decides.
        const BYTE* r = table.data() + 4 + i * 24;
        DWORD index;
        std::memcpy(&index, r + 4, 4);
        if (index == target) targetAddress = r[0] == 192 && r[1] == 168 && r[2] == 3 && r[3] == 1;
    }
    EXPECT_TRUE(targetAddress);

    // The lease and the NAT view.
    EXPECT_EQ(reg.SubKeys("Comm\\ConnectionSharing\\Addresses"), (std::vector<std::string>{"192.168.3.32"}));
    // The view handle stays open across all record requests and is closed before translation is
    // switched off.
    HANDLE view = Sys().deviceIo->CreateFile(u"NAT0:", 0xC0000000, 0, OPEN_EXISTING);
    ASSERT_NE(view, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Control(u"NAT0:", 0, 0x00128074, &off, 4, nullptr, 0)) << "the view holds NAT0:";
    std::array<BYTE, 64> in{}, rec{};
    int present = 0;
    // Each call returns one record; the next input is that record with a running counter in its
    // first 4 bytes, and a zero byte at offset 4 ends the walk. Records with a nonzero byte at
    // offset 20 are counted.
    for (uint32_t counter = 1;; ++counter) {
        ASSERT_TRUE(Sys().deviceIo->DeviceIoControl(view, 0x00128028, in.data(), 64, rec.data(), 64, nullptr));
        present += rec[20] != 0;
        in = rec;
        std::memcpy(in.data(), &counter, 4);
        if (rec[4] == 0) break;
    }
    Sys().deviceIo->CloseHandle(view);
    EXPECT_GT(present, 0);

    // Stop: translation and forwarding off, the line released.
    ASSERT_TRUE(Control(u"NAT0:", 0, 0x00128074, &off, 4, nullptr, 0));
    ASSERT_TRUE(Control(u"IPD0:", 3, 0x00128088, &zero, 4, &out, 4));
    // Releasing the line ends all mappings and removes the cellular adapter from IP Helper.
    ASSERT_EQ(Sys().connMgr->ConnMgrReleaseConnection(connection, 0), S_OK);
    EXPECT_TRUE(net.Sharing().Mappings().empty());
    DWORD index = 0;
    EXPECT_EQ(Sys().ipHelper->GetAdapterIndex(u"Cellular Line", &index), DWORD(ERROR_NOT_FOUND));
}

}  // namespace
