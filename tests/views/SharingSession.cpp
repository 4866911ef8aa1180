/*
 * Switches sharing on in the simulated phone through the same platform services a session uses. It
 * raises the Wi-Fi presence trigger, establishes a connection-manager connection and lets virtual
 * time run. It then writes the TCP/IP and connection-sharing registry values, provisions the
 * ad-hoc network, and sends two device requests before switching translation on. Every device
 * request goes through Control, which opens the device, sends one request and closes the handle
 * again, so these helpers leave no device handle open; NatDeviceFree depends on that. Each step
 * returns false at the first refusal.
 */
#include "tests/views/SharingSession.h"

#include "core/RegistryHelpers.h"
#include "platform/ConnMgr.h"
#include "platform/DeviceIo.h"
#include "platform/Platform.h"
#include "platform/Provisioning.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SimConnMgr.h"
#include "tests/support/TestPhone.h"

using namespace platform;

namespace viewstest {
namespace {

// Opens the device, sends one request and closes the handle whatever the request returned. The
// result is false when either the open or the request fails; the count of bytes returned is
// dropped.
bool Control(const char16_t* device, DWORD share, DWORD code, const void* in, DWORD inSize,
             void* out, DWORD outSize) {
    HANDLE h = Sys().deviceIo->CreateFile(device, 0xC0000000, share, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    const bool ok = Sys().deviceIo->DeviceIoControl(h, code, in, inSize, out, outSize, &returned);
    Sys().deviceIo->CloseHandle(h);
    return ok;
}

}  // namespace

bool StartSharing(TestPhone& phone) {
    phone.Phone().Net().Network().SetTrigger(sim::net::Presence::WifiRadio, true);
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof info;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.guidDestNet = *sim::net::ParseBracedGuid("{ADB0B001-10B5-3F39-27C6-9742E785FCD4}");
    HANDLE connection = 0;
    if (Sys().connMgr->ConnMgrEstablishConnection(&info, &connection) != S_OK) return false;
    // Gives the simulated connection two seconds of virtual time before the registry and
    // provisioning steps.
    phone.AdvanceBy(2000);

    const std::string tcpip = "HKLM\\Comm\\TNETW12511\\Parms\\TCPIP\\";
    RegWriteDWord(tcpip + "EnableDHCP", 0);
    RegWriteString(tcpip + "IpAddress", "192.168.3.1");
    RegWriteString(tcpip + "SubnetMask", "255.255.255.0");
    const std::string sharing = "HKLM\\Comm\\ConnectionSharing\\";
    RegWriteString(sharing + "PublicInterface", "Cellular Line");
    RegWriteString(sharing + "PrivateInterface", "TNETW12511");
    RegWriteDWord(sharing + "EnableDhcpAllocator", 1);
    RegWriteDWord(sharing + "DhcpAllocationStartRange", 32);
    RegWriteDWord(sharing + "DhcpAllocationEndRange", 254);
    std::u16string answer;
    if (Sys().provisioning->DMProcessConfigXML(
            u"<wap-provisioningdoc><characteristic type=\"Wi-Fi\"><characteristic type=\"ad-hoc\">"
            u"<characteristic type=\"Zelvanet\"><parm name=\"DestId\" "
            u"value=\"{A1182988-0D73-439E-87AD-2A5B369F808B}\"/><parm name=\"AdHoc\" value=\"-1\"/>"
            u"<parm name=\"Authentication\" value=\"0\"/><parm name=\"Encryption\" value=\"1\"/>"
            u"</characteristic></characteristic></characteristic></wap-provisioningdoc>",
            CFGFLAG_PROCESS, &answer) != S_OK)
        return false;
    // The explicit terminator is part of the request, so the size in bytes is (10 + 1) * 2 = 22
    // for this name.
    std::u16string rebind = u"TNETW12511";
    rebind.push_back(0);
    if (!Control(u"NDS0:", 3, 0x0017002E, rebind.data(), DWORD(rebind.size() * 2), nullptr, 0))
        return false;
    DWORD zero = 0, out = 0;
    if (!Control(u"IPD0:", 3, 0x00128084, &zero, 4, &out, 4)) return false;
    return SetTranslation(true);
}

bool JoinClient(TestPhone& phone, const std::string& name, uint64_t runMs) {
    sim::net::ClientState client;
    client.name = name;
    client.rate = 8000;
    if (!phone.Phone().Net().Network().JoinClient(client, nullptr)) return false;
    phone.AdvanceBy(runMs);
    return true;
}

bool SetTranslation(bool on) {
    DWORD value = on ? 1 : 0;
    return Control(u"NAT0:", 0, 0x00128074, &value, 4, nullptr, 0);
}

bool NatDeviceFree() {
    // Opening with share mode 0 succeeds only while no other handle to NAT0: is open; the handle
    // is closed at once.
    HANDLE h = Sys().deviceIo->CreateFile(u"NAT0:", 0xC0000000, 0, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return false;
    Sys().deviceIo->CloseHandle(h);
    return true;
}

}  // namespace viewstest
