#pragma once
// A network model of its own on a throw-away test phone: three adapters, seeded, on
// the phone's registry and virtual clock. The phone's own network (from its profile)
// uses other adapter names and stays idle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/PhoneThreads.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SharingService.h"
#include "tests/support/TestPhone.h"

inline constexpr const char* kNetProfile = R"(
[adapters]
list = WLAN1, RNDISFN1, Cellular Line

[adapter WLAN1]
kind = wifi
bus = {11111111-2222-3333-4444-555555555555}\WLAN1
presence = wifi-radio
mac = 00:11:22:33:44:55
description = Test 802.11 WLAN
ip = dhcp
bindings = TCPIP, NDISUIO

[adapter RNDISFN1]
kind = usb
presence = usb-rndis
ip = 169.254.2.1/24

[adapter Cellular Line]
kind = cellular

[cellular]
connect-delay = 1000
address = 10.64.12.7/30
phone-rate = 0
)";

class NetFixture : public ::testing::Test {
protected:
    NetFixture() : net(phone.Registry(), phone.Clock(), phone.Faults(), "", 7), reg(phone.Registry()) {
        net.SetThreads(&phone.Phone().Threads());
        std::string error;
        if (!net.Configure(kNetProfile, &error)) ADD_FAILURE() << error;
    }

    // The target Wi-Fi adapter configured as the engine does it, then rebound.
    void ConfigureTarget(const std::string& address = "192.168.3.1",
                         const std::string& mask = "255.255.255.0") {
        const std::string path = "Comm\\WLAN1\\Parms\\TCPIP";
        reg.WriteDword(path, "EnableDHCP", 0);
        reg.WriteString(path, "IpAddress", address);
        reg.WriteString(path, "SubnetMask", mask);
        net.Rebind("WLAN1");
    }

    // Connection sharing from the cellular line to WLAN1, as a session writes it.
    void WriteSharing(platform::DWORD start = 32, platform::DWORD end = 254) {
        const char* key = "Comm\\ConnectionSharing";
        reg.WriteString(key, "PublicInterface", "Cellular Line");
        reg.WriteString(key, "PrivateInterface", "WLAN1");
        reg.WriteDword(key, "EnableDhcpAllocator", 1);
        reg.WriteDword(key, "DhcpAllocationStartRange", start);
        reg.WriteDword(key, "DhcpAllocationEndRange", end);
        reg.WriteDword(key, "DHCPLeaseTime", 1440);
    }

    // A whole running session: radio on, line up, target set, forwarding and NAT on.
    void StartSharing(platform::DWORD start = 32, platform::DWORD end = 254) {
        net.SetTrigger(platform::sim::net::Presence::WifiRadio, true);
        net.SetLineConnected("Cellular Line", true);
        ConfigureTarget();
        WriteSharing(start, end);
        // Wi-Fi clients need the phone's ad-hoc network.
        reg.WriteString("Comm\\WiFi\\AdHoc\\ZLVN", "DestId", "{A1182988-0D73-439E-87AD-2A5B369F808B}");
        reg.WriteDword("Comm\\WiFi\\AdHoc\\ZLVN", "Encryption", 1);
        net.SetForwarding(true);
        net.Sharing().SetNatEnabled(true);
    }

    void Join(const std::string& name, platform::DWORD rate = 4000, const std::string& key = "") {
        platform::sim::net::ClientState client;
        client.name = name;
        client.rate = rate;
        client.key = key;
        std::string error;
        ASSERT_TRUE(net.JoinClient(client, &error)) << error;
    }

    platform::sim::net::AdapterState Adapter(const std::string& name) {
        auto a = net.FindAdapter(name);
        EXPECT_TRUE(a.has_value()) << name;
        return a.value_or(platform::sim::net::AdapterState{});
    }

    TestPhone phone;
    platform::sim::net::PhoneNetwork net;
    platform::sim::net::RegistryAccess reg;
};

inline uint32_t ReadU32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

inline std::string Dotted(const uint8_t* at) {
    return std::to_string(at[0]) + "." + std::to_string(at[1]) + "." + std::to_string(at[2]) + "." +
           std::to_string(at[3]);
}
