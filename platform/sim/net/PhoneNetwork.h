#pragma once
// The simulated phone's living network: its adapters, the cellular data line, the
// clients on the target network and the traffic between them. The IP helper, the
// drivers ("NAT0:", "IPD0:", "NDS0:"), the connection manager and the connection-sharing
// service all read and change this one model, so what one of them does is seen by the
// others exactly as on a phone.
//
// Device profile format (INI text; only these sections are read here, others are ignored):
//
//   [adapters]
//   list = WLAN1, RNDISFN1, BTPAN1, Cellular Line, Cellular Line 2
//       Adapters in the order the stack lists them (GetAdaptersInfo, GetIfTable).
//
//   [adapter WLAN1]                 one section per listed adapter; the section name
//                                   after "adapter " is the adapter's ShortName
//   kind = wifi                     cellular | wimax | wifi | usb | bluetooth | other
//   bus = {GUID}\WLAN1              optional; the name GetAdaptersInfo reports
//                                   (default: the ShortName)
//   description = 802.11b/g WLAN    optional; default: the kind's word
//   mac = 00:0B:6C:12:34:56         optional; default: derived from the name
//   presence = wifi-radio           always | wifi-radio | usb-rndis | bt-pan | cellular |
//                                   manual (default: always)
//   speed = 54000000                optional, bits per second
//   mtu = 1500                      optional
//   registry = yes                  yes (default): HKLM\Comm\<ShortName>\Parms\TCPIP is
//                                   created with the values below when missing
//   ip = dhcp                       dhcp | dhcp a.b.c.d/prefix | a.b.c.d/prefix — the
//                                   initial Parms\TCPIP values; the address after
//                                   "dhcp" is what the other end's DHCP server (an access
//                                   point, the computer on USB) hands out. A DHCP adapter
//                                   without a lease in the registry takes the profile's
//                                   address, static or not, as the other end's answer;
//                                   with the Wi-Fi filter on ad-hoc only, a DHCP Wi-Fi
//                                   adapter gets none.
//   gateway = 192.168.1.1           optional
//   dns = 192.168.1.1, 8.8.8.8      optional
//   bindings = TCPIP, NDISUIO       optional; protocols bound at start
//
//   [cellular]
//   connect-delay = 1500            ms from ConnMgrEstablishConnection to connected
//   address = 10.64.12.7/30         the line's address while connected
//   phone-rate = 200                bytes/s the phone itself exchanges while connected
//
// Presence: an adapter whose trigger is switched on is present (listed by
// GetAdaptersInfo); a present adapter is up (has an OS interface index) unless its
// link was taken down with SetLinkUp (for USB: no computer attached). Cellular lines
// are present only while the connection manager holds them connected; "Cellular Line"
// always gets interface index 1 and "Cellular Line 2" index 2; every other adapter
// gets a fresh index (from 3 upwards) each time it comes up and loses it going down.
//
// Cross-process: state that zlvn-device changes (triggers, links, clients, the cell
// network, roaming) is written through to the phone's SQLite database at once;
// a running program notices within one poll period (PollChanges, driven by a platform
// timer of StartPolling). Roaming lives where the OS keeps it: bit 0x200 of
// HKLM\System\State\Phone\Status. Counters are saved by each poll that finds them
// moved, so that `zlvn-device status` shows them; the forwarding and translation
// switches are kept there too (a restarted program finds them as they were left).
//
// Threads: every member may be called from any thread; one lock guards the model.
// Time: only the platform clock; Advance() brings the traffic up to the clock's now
// and is run by every reader, so results do not depend on timer granularity.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {
class Registry;
class Clock;
class MessageLoop;
class Threads;
}  // namespace platform

namespace platform::sim {
class Faults;
class IniFile;
}

namespace platform::sim::net {

class WorldStore;
class SharingService;

enum class AdapterKind : uint8_t { Cellular, WiMAX, Wifi, USB, Bluetooth, Other };
// What makes an adapter present.
enum class Presence : uint8_t { Always, WifiRadio, UsbRndis, BluetoothPan, Cellular, Manual };

const char* AdapterKindName(AdapterKind kind);  // "cellular", "wifi", ...
const char* PresenceName(Presence presence);    // "always", "wifi-radio", ...
std::optional<AdapterKind> ParseAdapterKind(std::string_view text);
std::optional<Presence> ParsePresence(std::string_view text);

using MacAddress = std::array<uint8_t, 6>;
std::string FormatMac(const MacAddress& mac);  // "00:0B:6C:12:34:56"
std::optional<MacAddress> ParseMac(std::string_view text);
// IPv4 addresses are held in host order inside the model; the IP helper and the
// drivers turn them into network order at their byte records.
std::string FormatIPv4(uint32_t address);
std::optional<uint32_t> ParseIPv4(std::string_view text);

struct IpConfig {
    bool dhcp = true;
    uint32_t address = 0;  // 0 = none (DHCP not answered yet)
    uint32_t mask = 0;
    uint32_t gateway = 0;
    std::vector<uint32_t> dns;
};

// 64-bit running totals; the IP helper hands out their low 32 bits, which wrap.
struct AdapterCounters {
    uint64_t inOctets = 0;
    uint64_t outOctets = 0;
    uint64_t inPackets = 0;
    uint64_t outPackets = 0;
    uint64_t inDiscards = 0;
    uint64_t outDiscards = 0;
    uint64_t inErrors = 0;
    uint64_t outErrors = 0;
};

struct AdapterSpec {
    std::string name;         // ShortName
    std::string busName;      // as GetAdaptersInfo reports it
    std::string description;
    AdapterKind kind = AdapterKind::Other;
    Presence presence = Presence::Always;
    MacAddress mac{};
    DWORD speed = 10000000;
    DWORD mtu = 1500;
    bool registryKey = true;
    IpConfig ip;
    std::vector<std::string> bindings;
};

struct CellularSpec {
    DWORD connectDelayMs = 1500;
    uint32_t address = 0x0A400C07;  // 10.64.12.7
    uint32_t mask = 0xFFFFFFFC;
    DWORD phoneRate = 200;
};

struct AdapterState {
    AdapterSpec spec;
    bool present = false;
    bool linkUp = true;
    bool up = false;
    DWORD ifIndex = 0;  // 0 while down
    IpConfig ip;        // as applied at the last rebind (or at coming up)
    AdapterCounters counters;
    std::vector<std::string> bindings;
};

// A device on the target network (a laptop joining the ad-hoc network, a computer on
// USB, a paired PAN device).
struct ClientState {
    std::string name;
    MacAddress mac{};
    DWORD rate = 2000;     // bytes per second it exchanges while it can reach out
    std::string adapter;   // target adapter it is attached to; empty: whatever the target is
    uint32_t address = 0;  // leased address, 0 while none
    // The network key the client was configured with: given to JoinClient, which keeps
    // only its digest (WifiNetworks::KeyDigest); empty for none.
    std::string key;
    std::string keyDigest;
};

// The cellular network as zlvn-device sets it.
enum class CellNetwork : uint8_t { Up, Down, Refuse };
const char* CellNetworkName(CellNetwork state);  // "up", "down", "refuse"

struct CellularState {
    CellNetwork network = CellNetwork::Up;
    bool roaming = false;
    std::string connectedLine;  // adapter name of the line held connected, empty if none
};

// Listener for model changes that other services care about (e.g. the connection
// manager drops a held connection when the network goes down).
using ChangeListener = std::function<void()>;

class PhoneNetwork {
public:
    // `databasePath` empty: no persistence (single process, tests). `durable` false never
    // waits for the disk (throw-away test phones).
    PhoneNetwork(Registry& registry, Clock& clock, Faults& faults, std::string databasePath,
                 uint32_t seed = 1, bool durable = true);
    ~PhoneNetwork();
    PhoneNetwork(const PhoneNetwork&) = delete;
    PhoneNetwork& operator=(const PhoneNetwork&) = delete;

    // Reads the sections above from the profile text; on error nothing is changed.
    // Creates the adapters' registry keys when missing, then loads any saved world
    // state from the database (so a second process sees the same world).
    bool Configure(std::string_view profileText, std::string* error);
    bool Configure(const IniFile& profile, std::string* error);
    static bool ParseProfile(std::string_view profileText, std::vector<AdapterSpec>* adapters,
                             CellularSpec* cellular, std::string* error);
    static bool ParseProfile(const IniFile& profile, std::vector<AdapterSpec>* adapters,
                             CellularSpec* cellular, std::string* error);

    // --- world control (device services, zlvn-device, tests) -------------------------
    // Switches every adapter with this trigger present or absent (Wi-Fi radio on/off,
    // USB function client RNDIS or not, Bluetooth PAN on/off). Cellular is driven by
    // the connection manager through SetLineConnected.
    void SetTrigger(Presence trigger, bool on);
    bool Trigger(Presence trigger) const;
    // A single adapter; false when the name is unknown.
    bool SetAdapterPresent(std::string_view name, bool present);
    // Link of a present adapter (USB: a computer attached). Default up.
    bool SetLinkUp(std::string_view name, bool up);

    bool JoinClient(const ClientState& client, std::string* error);
    bool LeaveClient(std::string_view name);
    std::vector<ClientState> Clients() const;
    // Bytes per second a joined client exchanges from now on (0: an idle client).
    bool SetClientRate(std::string_view name, DWORD rate);

    void SetCellNetwork(CellNetwork state);
    void SetRoaming(bool roaming);  // writes bit 0x200 of HKLM\System\State\Phone\Status
    CellularState Cellular() const;
    const CellularSpec& CellularConfig() const { return cellular_; }

    // --- state reads ---------------------------------------------------------------
    std::vector<AdapterState> Adapters() const;  // profile order
    std::optional<AdapterState> FindAdapter(std::string_view name) const;  // Short or bus name
    std::optional<AdapterState> FindByIndex(DWORD ifIndex) const;
    // Names of adapters by kind, profile order.
    std::vector<std::string> AdapterNames(AdapterKind kind) const;

    // --- used by the simulated OS services ------------------------------------------
    // Connection manager: a cellular line up (present, index 1/2) or down.
    bool SetLineConnected(std::string_view line, bool connected);
    // NDIS: re-reads HKLM\Comm\<name>\Parms\TCPIP into the adapter's IpConfig.
    bool Rebind(std::string_view name);
    bool Bind(std::string_view name, std::string_view protocol);
    bool Unbind(std::string_view name, std::string_view protocol);
    // IP driver. Forwarding and translation are kept in the database too, so that
    // other processes show them and a restarted program finds them as it left them.
    void SetForwarding(bool on);
    bool Forwarding() const;
    // Saves the world after a service changed it (the translator's switch).
    void WorldChanged();

    SharingService& Sharing() { return *sharing_; }

    // Brings traffic, leases and mapping lifetimes up to the clock's now.
    void Advance();
    // Adds traffic through one adapter (both directions in bytes).
    void AddTraffic(std::string_view name, uint64_t inBytes, uint64_t outBytes);

    // --- cross-process ---------------------------------------------------------------
    // Polls the database every `periodMs` (<= 500) on this loop; the timer runs on the
    // loop's main thread only.
    void StartPolling(MessageLoop& loop, DWORD periodMs = 500);
    void StopPolling();
    // Reloads what another process changed; true when something was reloaded.
    // Also saves the counters so that other processes can show them.
    bool PollChanges();

    // Called (outside the lock) after world control changes or a reload.
    void AddChangeListener(ChangeListener listener);

    Registry& RegistryService() { return registry_; }
    Clock& ClockService() { return clock_; }
    Faults& FaultTable() { return faults_; }
    std::recursive_mutex& Lock() const { return mutex_; }

    // Where failing calls report their error (the thread's last error); may be null.
    void SetThreads(Threads* threads) { threads_ = threads; }
    void SetLastError(DWORD error);

    // Deterministic source of pseudo-random numbers for the traffic model.
    uint32_t NextRandom();
    // Milliseconds of phone time since this model started (64-bit, never wraps).
    uint64_t PhoneTime() const;
    // Internal forms for the services that already hold Lock().
    AdapterState* FindAdapterLocked(std::string_view name) { return FindLocked(name); }
    std::vector<ClientState>& ClientsLocked() { return clients_; }

private:
    AdapterState* FindLocked(std::string_view name);
    const AdapterState* FindLocked(std::string_view name) const;
    void UpdatePresenceLocked(AdapterState& adapter);
    void BringUpLocked(AdapterState& adapter);
    void BringDownLocked(AdapterState& adapter);
    void ReadTcpipLocked(AdapterState& adapter);
    void EnsureRegistryKeysLocked(const AdapterSpec& spec);
    void SyncLocked();
    void SaveWorldLocked();
    void LoadWorldLocked();
    void AdoptCountersLocked();
    void Notify();

    Registry& registry_;
    Clock& clock_;
    Faults& faults_;
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<WorldStore> store_;
    std::unique_ptr<SharingService> sharing_;
    std::vector<AdapterState> adapters_;
    std::vector<ClientState> clients_;
    CellularSpec cellular_;
    CellNetwork cellNetwork_ = CellNetwork::Up;
    std::array<bool, 6> triggers_{true, false, false, false, false, false};
    bool forwarding_ = false;
    DWORD nextIndex_ = 3;
    DWORD lastTick_ = 0;
    uint64_t phoneTime_ = 0;
    bool ticking_ = false;
    uint32_t random_;
    Threads* threads_ = nullptr;
    MessageLoop* pollLoop_ = nullptr;
    TimerId pollTimer_ = 0;
    std::vector<uint64_t> savedCounters_;  // what the last poll wrote, to skip idle writes
    std::vector<ChangeListener> listeners_;
};

}  // namespace platform::sim::net
