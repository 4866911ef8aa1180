// "NAT0:", "IPD0:" and "NDS0:" through the stream-device calls, as the engine uses them.
#include <array>
#include <memory>

#include "platform/DeviceIo.h"
#include "platform/sim/net/DeviceFiles.h"
#include "platform/sim/net/NetDrivers.h"
#include "tests/sim_net/NetFixture.h"

using namespace platform;
using namespace platform::sim::net;

namespace {

// Registers the three drivers on one device-file table. The table shares the phone's fault set and
// thread state, so last-error values land where the checks read them.
class DriversTest : public NetFixture {
protected:
    // Each device name is registered with its trailing colon. The first test shows that opens
    // still match despite a different letter case or a trailing null.
    DriversTest() : files(phone.Faults(), &phone.Phone().Threads()) {
        files.RegisterDevice(u"NAT0:", std::make_shared<NatDriver>(net));
        files.RegisterDevice(u"IPD0:", std::make_shared<IpDriver>(net));
        files.RegisterDevice(u"NDS0:", std::make_shared<NdisDriver>(net));
    }

    // Opens the NAT device for read and write (0xC0000000) with share mode 0, which keeps any
    // other open out while this handle is held.
    HANDLE OpenNat() { return files.CreateFile(u"NAT0:", 0xC0000000, 0, OPEN_EXISTING); }

    // One control call on a fresh handle, as NATControl / IPControl do it.
    bool Control(const char16_t* device, DWORD share, DWORD code, const void* in, DWORD inSize,
                 void* out, DWORD outSize) {
        // Opens, runs one control call and closes even when the call fails, so no handle outlives
        // it. A failed open returns false before any control call runs.
        HANDLE h = files.CreateFile(device, 0xC0000000, share, OPEN_EXISTING);
        if (h == INVALID_HANDLE_VALUE) return false;
        DWORD returned = 0;
        bool ok = files.DeviceIoControl(h, code, in, inSize, out, outSize, &returned);
        files.CloseHandle(h);
        return ok;
    }

    // The mapping walk of the NAT view; returns the records that held a mapping.
    std::vector<std::array<BYTE, 64>> Walk(HANDLE nat, int* calls) {
        // Records are 64 bytes for both input and output. The walk threads each answer back in as
        // the next request.
        std::array<BYTE, 64> in{}, out{};
        std::vector<std::array<BYTE, 64>> present;
        uint32_t counter = 0;
        *calls = 0;
        for (;;) {
            ++*calls;
            // Caps the walk at 10000 calls, so a table that never ends fails the check instead of
            // hanging it.
            if (*calls > 10000) break;
            if (!files.DeviceIoControl(nat, IOCTL_NAT_ENUM_MAPPING, in.data(), 64, out.data(), 64,
                                       nullptr))
                break;
            // A nonzero word at offset 20 marks a record that holds a mapping.
            if (ReadU32(&out[20]) != 0) present.push_back(out);
            ++counter;
            in = out;
            std::memcpy(&in[0], &counter, 4);
            std::memcpy(&out[0], &counter, 4);
            // A zero word at offset 4 of the answer ends the walk.
            if (ReadU32(&out[4]) == 0) break;
        }
        return present;
    }

    DeviceFiles files;
};

TEST_F(DriversTest, NatIsExclusiveWhileAHandleIsHeldOthersShare) {
    HANDLE held = OpenNat();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DWORD on = 1;
    // Share mode 0 conflicts with the held handle, so the open fails with a sharing violation and
    // the enable never reaches the driver.
    EXPECT_FALSE(Control(u"NAT0:", 0, IOCTL_NAT_SET_ENABLED, &on, 4, nullptr, 0));
    EXPECT_EQ(phone.Phone().Threads().GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(net.Sharing().NatEnabled());
    files.CloseHandle(held);
    EXPECT_TRUE(Control(u"NAT0:", 0, IOCTL_NAT_SET_ENABLED, &on, 4, nullptr, 0));
    EXPECT_TRUE(net.Sharing().NatEnabled());

    // Share mode 3 lets both handles coexist. The second name differs in case and carries a
    // trailing null, and it still opens.
    HANDLE a = files.CreateFile(u"IPD0:", 0xC0000000, 3, OPEN_ALWAYS);
    HANDLE b = files.CreateFile(u"ipd0:\0", 0xC0000000, 3, OPEN_ALWAYS);
    EXPECT_NE(a, INVALID_HANDLE_VALUE);
    EXPECT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_EQ(files.CreateFile(u"XYZ0:", 0xC0000000, 3, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    files.CloseHandle(a);
    files.CloseHandle(b);
    // A handle that is already closed is refused.
    EXPECT_FALSE(files.CloseHandle(a));
}

TEST_F(DriversTest, EmptyTableWalkIsOneAnswerWithNothingInIt) {
    HANDLE nat = OpenNat();
    int calls = 0;
    EXPECT_TRUE(Walk(nat, &calls).empty());
    // With no mappings, the first answer already ends the walk.
    EXPECT_EQ(calls, 1);
    files.CloseHandle(nat);
}

TEST_F(DriversTest, WalkVisitsEveryMappingOnceAndStops) {
    StartSharing();
    NatMapping m;
    m.privateAddress = 0xC0A80321;  // 192.168.3.33
    m.privatePort = 50000;
    m.publicAddress = 0x0A400C07;
    m.publicPort = 1025;
    m.remoteAddress = 0x5DB8D822;
    m.remotePort = 443;
    m.lastUse = net.PhoneTime();
    net.Sharing().AddMappingForTesting(m);
    // The second mapping reuses the first with protocol 17, the inbound flag and remote port 53.
    m.protocol = 17;
    m.inbound = true;
    m.remotePort = 53;
    net.Sharing().AddMappingForTesting(m);

    HANDLE nat = OpenNat();
    int calls = 0;
    auto present = Walk(nat, &calls);
    files.CloseHandle(nat);
    ASSERT_EQ(present.size(), 2u);
    // Two mappings take exactly two calls, because the second answer already ends the walk.
    EXPECT_EQ(calls, 2);
    const auto& first = present[0];
    // Byte 28 holds the protocol. The first mapping's protocol was never set, and it reads as 6.
    EXPECT_EQ(first[28], 6);
    EXPECT_EQ(Dotted(&first[32]), "192.168.3.33");
    EXPECT_EQ(first[36] << 8 | first[37], 50000);  // network byte order
    EXPECT_EQ(first[52] << 8 | first[53], 443);
    EXPECT_EQ(first[56], 1);  // outbound
    EXPECT_EQ(present[1][28], 17);
    EXPECT_EQ(present[1][56], 0);

    // Counter 2 names a record past the last of the two mappings, so the call fails.
    std::array<BYTE, 64> past{};
    uint32_t index = 2;
    std::memcpy(past.data(), &index, 4);
    nat = OpenNat();
    EXPECT_FALSE(files.DeviceIoControl(nat, IOCTL_NAT_ENUM_MAPPING, past.data(), 64, past.data(), 64, nullptr));
    // A short record is refused, not overrun.
    std::array<BYTE, 80> guard{};
    guard.fill(0xEE);
    EXPECT_FALSE(files.DeviceIoControl(nat, IOCTL_NAT_ENUM_MAPPING, past.data(), 64, guard.data(), 63, nullptr));
    // The 63-byte answer is refused before any byte of it is written.
    EXPECT_EQ(guard[0], 0xEE);
    files.CloseHandle(nat);
}

TEST_F(DriversTest, StatisticsOnlyForTheTranslatingInterface) {
    StartSharing();
    Join("laptop");
    phone.AdvanceBy(5000);
    std::array<BYTE, 56> stats{};
    // WriteSharing makes the cellular line public and WLAN1 private. Only the public interface
    // answers with statistics.
    DWORD pub = Adapter("Cellular Line").ifIndex;
    DWORD priv = Adapter("WLAN1").ifIndex;
    EXPECT_FALSE(Control(u"NAT0:", 0, IOCTL_NAT_GET_INTERFACE_STATISTICS, &priv, 4, stats.data(), 56));
    ASSERT_TRUE(Control(u"NAT0:", 0, IOCTL_NAT_GET_INTERFACE_STATISTICS, &pub, 4, stats.data(), 56));
    uint64_t bytesIn;
    // Bytes 16 to 23 of the 56-byte record are read as a 64-bit count, which the laptop's traffic
    // has raised above zero.
    std::memcpy(&bytesIn, &stats[16], 8);
    EXPECT_GT(bytesIn, 0u);
    EXPECT_GT(ReadU32(&stats[0]), 0u);
    // A buffer one byte short of 56 is refused.
    EXPECT_FALSE(Control(u"NAT0:", 0, IOCTL_NAT_GET_INTERFACE_STATISTICS, &pub, 4, stats.data(), 55));
}

TEST_F(DriversTest, ForwardingSwitchesWithFourByteBuffers) {
    // out starts at 7 so the driver can be seen writing 0 into it.
    DWORD in = 0, out = 7;
    EXPECT_TRUE(Control(u"IPD0:", 3, IOCTL_IP_FORWARDING_ON, &in, 4, &out, 4));
    EXPECT_TRUE(net.Forwarding());
    EXPECT_EQ(out, 0u);
    // A two-byte output buffer is refused, and forwarding stays on.
    EXPECT_FALSE(Control(u"IPD0:", 3, IOCTL_IP_FORWARDING_OFF, &in, 4, &out, 2));
    EXPECT_TRUE(net.Forwarding());
    EXPECT_TRUE(Control(u"IPD0:", 3, IOCTL_IP_FORWARDING_OFF, &in, 4, &out, 4));
    EXPECT_FALSE(net.Forwarding());
}

TEST_F(DriversTest, NdisBindingListsFollowBindAndUnbind) {
    // Sends the text with a byte count of two per character, so the embedded nulls in the literal
    // are passed through.
    auto send = [&](DWORD code, const std::u16string& text) {
        return Control(u"NDS0:", 3, code, text.data(), static_cast<DWORD>(text.size() * 2), nullptr, 0);
    };
    using namespace std::string_literals;
    // The input is a double-null-terminated pair: the adapter name, then the protocol name.
    EXPECT_TRUE(send(IOCTL_NDIS_UNBIND_PROTOCOL, u"WLAN1\0NDISUIO\0\0"s));
    EXPECT_EQ(Adapter("WLAN1").bindings, (std::vector<std::string>{"TCPIP"}));
    EXPECT_TRUE(send(IOCTL_NDIS_BIND_PROTOCOL, u"WLAN1\0BFFL\0\0"s));
    EXPECT_EQ(Adapter("WLAN1").bindings, (std::vector<std::string>{"TCPIP", "BFFL"}));
    EXPECT_TRUE(send(IOCTL_NDIS_UNBIND_PROTOCOL, u"WLAN1\0\0"s));  // empty protocol: all
    EXPECT_TRUE(Adapter("WLAN1").bindings.empty());

    struct Bad {
        const char* what;
        std::u16string input;
        DWORD code;
    };
    // Each bad input must fail: no terminating null, an empty name, an adapter the model lacks,
    // and a bind list missing its final extra null.
    const Bad bad[] = {
        {"no terminator", u"WLAN1"s, IOCTL_NDIS_REBIND_ADAPTER},
        {"empty", u"\0"s, IOCTL_NDIS_REBIND_ADAPTER},
        {"unknown adapter", u"NOPE1\0"s, IOCTL_NDIS_REBIND_ADAPTER},
        {"bind without final zero", u"WLAN1\0TCPIP\0"s, IOCTL_NDIS_BIND_PROTOCOL},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(send(b.code, b.input));
    }
    // Eleven bytes is not a whole number of 16-bit characters, and the call is refused.
    std::u16string odd = u"WLAN1\0"s;
    EXPECT_FALSE(Control(u"NDS0:", 3, IOCTL_NDIS_REBIND_ADAPTER, odd.data(), 11, nullptr, 0));
}

TEST_F(DriversTest, NamedFaultFailsTheCallAndSetsTheLastError) {
    // The fault is named by device and call. A count of 1 fails only the next matching call.
    phone.Faults().Set("NAT0:SetNATEnabled", 1);
    DWORD on = 1;
    EXPECT_FALSE(Control(u"NAT0:", 0, IOCTL_NAT_SET_ENABLED, &on, 4, nullptr, 0));
    EXPECT_EQ(phone.Phone().Threads().GetLastError(), DWORD(ERROR_GEN_FAILURE));
    // The one-shot fault is used up, so the same call now succeeds.
    EXPECT_TRUE(Control(u"NAT0:", 0, IOCTL_NAT_SET_ENABLED, &on, 4, nullptr, 0));
}

}  // namespace
