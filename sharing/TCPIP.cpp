/*
 * Implements the TCP/IP engine object. The constructor registers its option rows. Init probes the
 * IP and IPNAT drivers, gives back whatever an unfinished earlier session left behind, then
 * switches the phone's own internet sharing off. The configuration methods turn the current
 * profile's options into registry values under the connection-sharing, IPNAT, Tcpip and DNS proxy
 * keys and the adapters' keys. Each method runs its recorded writes inside one RecorderBatch, so a
 * session's rollback can restore them. A single program-wide instance is kept here, created and
 * destroyed through the TCPIPInfo entry points.
 */
#include "sharing/TCPIP.h"

#include <string>
#include <vector>

#include "core/Translator.h"
#include "drivers/NatDriver.h"
#include "interfaces/Interface.h"
#include "interfaces/Interfaces.h"
#include "platform/Text.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/ClientBlockList.h"
#include "wifi/Wifi.h"

namespace {

// The only instance that TCPIP() returns. CreateTCPIP fills it once, and DestroyTCPIP resets it to
// null.
std::unique_ptr<TZLVNTCPIP> gTCPIP;

// Every prefix ends in a backslash except kDnsProxy, which ApplySharingSettings also deletes as a
// whole key. For that reason DnsProxy() adds the separator itself.
constexpr char kConnectionSharing[] = "HKLM\\Comm\\ConnectionSharing\\";
constexpr char kIPNAT[] = "HKLM\\Comm\\IPNAT\\";
constexpr char kTcpipParms[] = "HKLM\\Comm\\Tcpip\\parms\\";
constexpr char kDnsProxy[] = "HKLM\\Comm\\DnsProxy";

// These build full value paths. For example, CS("EnableDNSProxy") gives
// "HKLM\Comm\ConnectionSharing\EnableDNSProxy" and DnsProxy("ServerTimeout") gives
// "HKLM\Comm\DnsProxy\ServerTimeout".
std::string CS(const char* value) { return std::string(kConnectionSharing) + value; }
std::string NAT(const char* value) { return std::string(kIPNAT) + value; }
std::string Parms(const char* value) { return std::string(kTcpipParms) + value; }
std::string DnsProxy(const char* value) { return std::string(kDnsProxy) + "\\" + value; }

// Option values of the current profile; the catalog default without an options object.
bool Bool(const TZLVNOptionDef& row) {
    TZLVNOptions* options = Options();
    // Without an options object the catalog row's default is used, so the registry writes still
    // get a value. Any nonzero DefaultBool counts as true.
    return options ? options->GetOption(row)->AsBool : row.DefaultBool != 0;
}
uint32_t DWord(const TZLVNOptionDef& row) {
    TZLVNOptions* options = Options();
    return options ? options->GetOption(row)->AsDWord : row.DefaultDWord;
}
std::string Text(const TZLVNOptionDef& row) {
    TZLVNOptions* options = Options();
    return options ? options->GetOption(row)->AsString : std::string(row.DefaultStr);
}

std::string Trimmed(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

// The suffix added to the log lines of a configuration step.
std::u16string Outcome(bool ok) { return ok ? u" - Success" : u" - Fail"; }

// Ends the batch however the writes inside it end.
class RecorderBatch {
public:
    // Begin runs on construction and End on destruction, so an early return or an exception still
    // closes the batch. Copying is deleted so that End runs exactly once for each Begin.
    explicit RecorderBatch(TZLVNObject& owner) : owner_(owner) { owner_.BeginRegistryUpdate(); }
    ~RecorderBatch() { owner_.EndRegistryUpdate(); }
    RecorderBatch(const RecorderBatch&) = delete;
    RecorderBatch& operator=(const RecorderBatch&) = delete;

private:
    TZLVNObject& owner_;
};

}  // namespace

TZLVNTCPIP::TZLVNTCPIP() {
    Name = "TCP/IP";
    DisplayName = "TCP/IP";
    // The constructor adds its option rows only when an options object already exists. Otherwise
    // the helpers above fall back to catalog defaults.
    StatusText = Translate("status.ready");
    if (TZLVNOptions* options = Options())
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(Name)) options->AddOption(*row);
    // The session's clients and its own stops are application-wide settings of it.
    if (TZLVNOptions* options = Options())
        for (const TZLVNOptionDef* row : OptionsDeclaredBy("Clients")) options->AddOption(*row);
}

void TZLVNTCPIP::Init() {
    TZLVNObject::Init();
    // Both drivers are probed before Failed is checked, so each missing driver gets its own log
    // line and fatal message.
    if (!OpenIPDriver()) LogFatal(u"Could not initialize IP driver", Translate("fatal.ip"));
    if (!OpenNATDriver()) LogFatal(u"Could not initialize IPNAT driver", Translate("fatal.ipnat"));
    // Without its drivers the program does not start; the phone's own sharing is then
    // left as it was instead of being switched off for nothing.
    if (Failed) return;
    // The three restores run before DisableOwnSharing, so leftovers from a killed session are
    // handled before anything new is written.
    RestoreLeftNotifications();
    // Before the Wi-Fi state: the adapter takes its power mode only while it is on.
    RestoreLeftLiveState();
    RestoreLeftWifiState();
    DisableOwnSharing();
}

// Needs the Wi-Fi, options and interface objects; it does nothing if any of them is missing. An
// option value of -1 means that nothing is remembered.
void TZLVNTCPIP::RestoreLeftWifiState() {
    TZLVNWifi* wifi = Wifi();
    TZLVNOptions* options = Options();
    TZLVNInterfaces* list = Interfaces();
    if (!wifi || !options || !list) return;
    // The network kind lives in a recorded value the start-up rollback already gave back;
    // sending it again would write that value anew.
    if (TZLVNOption* mode = options->GetOption(OptWifiStateConnMode); mode && mode->AsInteger != -1)
        mode->SetInteger(-1);
    const TZLVNOption* power = options->GetOption(OptWifiStatePower);
    if (!power || power->AsInteger == -1) return;
    // The remembered power is given back on the first enabled Wi-Fi interface. Without one, the
    // option stays as it is.
    TZLVNInterface* iface = list->FindFirstEnabled(InterfaceType::Wifi);
    if (!iface) return;
    LogInfo(u"Restoring Wi-Fi state left by an earlier run", 0);
    wifi->UseInterface(iface);
    // The Wi-Fi object is handed 1 when the adapter is off now and 0 when it is on.
    uint8_t adapterOff = iface->IsOff() ? 1 : 0;
    LogInfo(wifi->RestoreWifiState(adapterOff) ? u"- Success" : u"- Fail", 0);
    // Detaches the interface again, so that later Wi-Fi calls do not act on it outside a session.
    wifi->UseInterface(nullptr);
}

void TZLVNTCPIP::RestoreLeftNotifications() {
    // A session that never reached its stop left the saved settings in the options.
    TZLVNInterfaces* list = Interfaces();
    if (!list) return;
    // Cellular is restored with false and Wi-Fi with true, matching the false and true flags that
    // Start passes for source and target.
    if (TZLVNInterface* cellular = list->FindFirstEnabled(InterfaceType::Cellular))
        cellular->RestoreNotifications(false);
    if (TZLVNInterface* wifi = list->FindFirstEnabled(InterfaceType::Wifi)) wifi->RestoreNotifications(true);
}

void TZLVNTCPIP::DisableOwnSharing() {
    // Each switch is set to 0 or deleted.
    struct Switch {
        const char* path;
        bool remove;
    };
    // Switches marked remove are deleted; the others are written as DWORD 0.
    static constexpr Switch kSwitches[] = {
        {"HKLM\\Comm\\InternetSharing\\MaxCMCon", false},
        {"HKLM\\Comm\\InternetSharing\\Extension", true},
        {"HKLM\\Comm\\InternetSharing\\Settings\\ForceCellConnection", true},
        {"HKCU\\Software\\Microsoft\\InternetSharing\\LastCellConnection", true},
        {"HKLM\\Software\\OEM\\WModem\\CheckProfile", false},
        {"HKLM\\Software\\OEM\\WModem\\Multi-NAI", false},
        {"HKLM\\Software\\OEM\\WModem\\WModemDUN", false},
    };
    // Built once from the table on the first call. It is the same path list that RecordValues
    // receives each time.
    static const std::vector<std::string> kPaths = [] {
        std::vector<std::string> paths;
        for (const Switch& entry : kSwitches) paths.emplace_back(entry.path);
        return paths;
    }();
    RecorderBatch batch(*this);
    // Every start and every session does this: one durable record of all of them.
    RecordValues(kPaths);
    for (const Switch& entry : kSwitches) {
        if (entry.remove)
            RegDeleteValue(entry.path);
        else
            RegWriteDWord(entry.path, 0);
    }
}

// Only a probe: the device is closed again at once, and no handle is kept.
bool TZLVNTCPIP::OpenIPDriver() {
    const platform::HANDLE ip = OpenIPDevice();
    if (ip == platform::INVALID_HANDLE_VALUE) return false;
    CloseDevice(ip);
    return true;
}

bool TZLVNTCPIP::OpenNATDriver() {
    const platform::HANDLE nat = OpenNATDevice();
    if (nat == platform::INVALID_HANDLE_VALUE) return false;
    CloseDevice(nat);
    return true;
}

// Both switches are always attempted and logged at level 3. For example, if forwarding fails, NAT
// is still switched, and the result is false.
bool TZLVNTCPIP::SetRoutingAndNAT(bool enable) {
    const std::u16string state = enable ? u"Enabled" : u"Disabled";
    const bool routing = SetForwardingEnabled(enable);
    LogInfo(u"IP::Routing --> " + state + Outcome(routing), 3);
    const bool nat = SetNATEnabled(enable);
    LogInfo(u"IP::NAT --> " + state + Outcome(nat), 3);
    return routing && nat;
}

// The status and router switches are written first, then the NAT, packet-filter, DNS, DHCP and
// exposed-host settings, then the blocked clients, all in one batch.
void TZLVNTCPIP::ApplySharingSettings() {
    RecorderBatch batch(*this);
    RegWriteDWord("HKLM\\Comm\\InternetSharing\\Status\\Enabled", 1);
    RegWriteDWord(Parms("IPEnableRouter"), 1);
    RegWriteDWord(Parms("IPInitializeRouter"), 1);

    const bool nat = Bool(OptNAT);
    RegWriteDWord(CS("EnableAddressTranslation"), nat ? 1 : 0);
    // With NAT off, its tuning values are deleted rather than zeroed, so none of the profile's
    // numbers remain below IPNAT.
    if (nat) {
        RegWriteDWord(NAT("TcpTimeoutSeconds"), DWord(OptNATTCPTimeout));
        RegWriteDWord(NAT("UdpTimeoutSeconds"), DWord(OptNATUDPTimeout));
        RegWriteDWord(NAT("ReservedPortsStart"), DWord(OptNATPortStart));
        RegWriteDWord(NAT("ReservedPortsEnd"), DWord(OptNATPortEnd));
        RegWriteDWord(NAT("AllowInboundNonUnicastTraffic"), Bool(OptNATAllowInboundNonUni) ? 1 : 0);
    } else {
        RegDeleteValue(NAT("TcpTimeoutSeconds"));
        RegDeleteValue(NAT("UdpTimeoutSeconds"));
        RegDeleteValue(NAT("ReservedPortsStart"));
        RegDeleteValue(NAT("ReservedPortsEnd"));
        RegDeleteValue(NAT("AllowInboundNonUnicastTraffic"));
    }

    RegWriteDWord(CS("EnablePacketFiltering"), Bool(OptPacketFilter) ? 1 : 0);

    // With DNS off, the whole DnsProxy key is deleted, together with the proxy switch and the
    // domain.
    if (Bool(OptDNS)) {
        RegWriteDWord(CS("EnableDNSProxy"), 1);
        RegWriteString(Parms("DNSDomain"), Text(OptDNSDomain));
        RegWriteDWord(DnsProxy("ServerTimeout"), DWord(OptDNSServerTimeout));
        RegWriteDWord(DnsProxy("MaxQueriesPerServer"), DWord(OptDNSServerQueries));
        RegWriteDWord(DnsProxy("UseSecondaryDNSWins"), Bool(OptDNSUseSecondaryWINS) ? 1 : 0);
    } else {
        RegDeleteValue(CS("EnableDNSProxy"));
        RegDeleteValue(Parms("DNSDomain"));
        RegDeleteKey(kDnsProxy);
    }

    // With DHCP on, EnableDhcpAllocator still follows the separate allocator option, so it can be
    // written as 0 here too.
    if (Bool(OptDHCP)) {
        RegWriteDWord(CS("EnableDhcpAllocator"), Bool(OptDHCPAllocator) ? 1 : 0);
        RegWriteDWord(CS("DHCPLeaseTime"), DWord(OptDHCPLeaseTime));
        RegWriteDWord(CS("DhcpAllocationStartRange"), DWord(OptDHCPRangeStart));
        RegWriteDWord(CS("DhcpAllocationEndRange"), DWord(OptDHCPRangeEnd));
    } else {
        RegWriteDWord(CS("EnableDhcpAllocator"), 0);
        // Left as they are, but remembered, so that the rollback covers them either way.
        RecordValue(CS("DHCPLeaseTime"));
        RecordValue(CS("DhcpAllocationStartRange"));
        RecordValue(CS("DhcpAllocationEndRange"));
    }

    const std::string exposedHost = CS("InternalExposedHost");
    const std::string lastDhcpEnabled = CS("InternalExposedHost\\LastDHCPAddress\\IsEnabled");
    // With last-DHCP mode, the static host value is deleted. A static host is written only when
    // that mode is off and the text is not blank. For example, "  " deletes the value.
    if (Bool(OptDMZ)) {
        const bool lastDhcp = Bool(OptDMZDHCP);
        RegWriteDWord(CS("SetLastDhcpAddrToIEH"), lastDhcp ? 1 : 0);
        RegWriteDWord(lastDhcpEnabled, lastDhcp ? 1 : 0);
        const std::string host = Text(OptDMZStatic);
        if (!lastDhcp && !Trimmed(host).empty())
            RegWriteString(exposedHost, host);
        else
            RegDeleteValue(exposedHost);
    } else {
        RegWriteDWord(CS("SetLastDhcpAddrToIEH"), 0);
        RegWriteDWord(lastDhcpEnabled, 0);
        RegDeleteValue(exposedHost);
    }
    // Written last, inside the same batch, so the blocked clients are rolled back with the rest.
    WriteBlockedClients(*this);
}

void TZLVNTCPIP::ConfigureAdapter(const char* what, TZLVNInterface* iface,
                                  const std::function<void(const std::string& key)>& write) {
    // The log line reads like "TCPIP::TargetAdapter --> <ShortName>", or "(none)" when there is no
    // interface.
    const std::u16string line = platform::Widen(what) + u" --> " +
                                (iface ? platform::Widen(iface->ShortName) : u"(none)");
    // Without an adapter key the values would land below "HKLM\Comm" itself.
    if (!iface || !iface->HasRegistryBase()) {
        LogInfo(line + Outcome(false), 0);
        return;
    }
    // The batch is opened only after the check, so a skipped adapter records nothing. The key is
    // passed with a trailing backslash, so the block can append value names directly.
    RecorderBatch batch(*this);
    write(iface->TcpipKey() + "\\");
    LogInfo(line + Outcome(true), 3);
}

void TZLVNTCPIP::ConfigureSourceAdapter() {
    // Only a USB source is configured. A null Source still reaches ConfigureAdapter, which logs "
    // - Fail".
    if (Source && !Source->IsUSB()) return;
    ConfigureAdapter("TCPIP::SourceAdapter", Source, [this](const std::string& key) {
        RegWriteDWord(key + "EnableDHCP", 1);
        // Switches the adapter to DHCP and deletes both the static and the Dhcp-prefixed copies of
        // each address setting.
        for (const char* value : {"IpAddress", "DhcpIpAddress", "SubnetMask", "DhcpSubnetMask", "DNS",
                                  "DhcpDNS", "DefaultGateway", "DhcpDefaultGateway"})
            RegDeleteValue(key + value);
    });
}

void TZLVNTCPIP::ConfigureTargetAdapter() {
    ConfigureAdapter("TCPIP::TargetAdapter", Target, [this](const std::string& key) {
        // One address serves as the adapter's IP, its DhcpServer and its DNS server. The gateway
        // values are deleted.
        const std::string address = Text(OptIntfIPAddress);
        const std::string mask = Text(OptIntfSubnetMask);
        RegWriteDWord(key + "EnableDHCP", 0);
        RegWriteString(key + "DhcpServer", address);
        RegWriteString(key + "IpAddress", address);
        RegWriteString(key + "DhcpIpAddress", address);
        RegWriteString(key + "SubnetMask", mask);
        RegWriteString(key + "DhcpSubnetMask", mask);
        RegWriteString(key + "DNS", address);
        RegWriteString(key + "DhcpDNS", address);
        RegDeleteValue(key + "DefaultGateway");
        RegDeleteValue(key + "DhcpDefaultGateway");
    });
}

void TZLVNTCPIP::WriteInterfaceNames() {
    RecorderBatch batch(*this);
    // Source is named as the public interface and Target as the private one, each by its NAT name.
    const struct {
        const char* value;
        TZLVNInterface* iface;
    } names[] = {{"PublicInterface", Source}, {"PrivateInterface", Target}};
    for (const auto& name : names) {
        if (name.iface)
            RegWriteString(CS(name.value), name.iface->GetNATName());
        else
            LogInfo(u"TCPIP::" + platform::Widen(name.value) + Outcome(false), 0);
    }
}

TZLVNTCPIP* TCPIP() { return gTCPIP.get(); }

void CreateTCPIP() {
    // Repeated calls keep the existing instance.
    if (!gTCPIP) gTCPIP = std::make_unique<TZLVNTCPIP>();
}

void DestroyTCPIP() { gTCPIP.reset(); }

// The display names and the create and destroy entry points for the engine's object list.
const TZLVNObjectInfo TCPIPInfo = {"TCP/IP", "TCP/IP", &CreateTCPIP, &DestroyTCPIP};
