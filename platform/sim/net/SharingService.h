#pragma once
// The phone's connection-sharing service: the address translator, the DHCP allocator
// and the exposed-host / port-forwarding rules, as the OS runs them behind "NAT0:".
//
// Switching translation on reads, once, the values below HKLM\Comm\ConnectionSharing
// (PublicInterface, PrivateInterface, EnableAddressTranslation, EnableDhcpAllocator, DhcpAllocationStartRange,
// DhcpAllocationEndRange, DHCPLeaseTime in minutes, InternalExposedHost,
// InternalExposedHost\LastDHCPAddress\IsEnabled, Servers\*) and HKLM\Comm\IPNAT
// (TcpTimeoutSeconds, UdpTimeoutSeconds, ReservedPortsStart, ReservedPortsEnd).
// Interface names match an adapter's ShortName, bus name or its name without the
// "{GUID}\" prefix, or its OS interface index in decimal.
//
// From then on, on the platform clock: clients attached to the private adapter lease
// addresses (private subnet | n, n from the range) written under
// Addresses\<ip> (Expires: 8 bytes little-endian, 100 ns units since 1601-01-01 as the
// OS's file times, the phone's clock starting 2026-01-01; DeviceName; HardwareAddress);
// with forwarding on and the public adapter up, their traffic opens TCP and UDP
// mappings and moves both adapters' counters and the translator's statistics. The
// phone's own connections appear with private = public. Switching translation off ends
// every mapping and stops the allocator; a lease key deleted from the registry is
// forgotten (the client asks again at its renewal, half-way through the lease).
//
// Called by PhoneNetwork under its lock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "platform/sim/net/ClientTraffic.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/WifiNetworks.h"

namespace platform::sim::net {

struct NatMapping {
    uint8_t protocol = 6;  // 6 TCP, 17 UDP
    uint32_t privateAddress = 0;  // host order
    uint16_t privatePort = 0;
    uint32_t publicAddress = 0;
    uint16_t publicPort = 0;
    uint32_t remoteAddress = 0;
    uint16_t remotePort = 0;
    bool inbound = false;
    std::string client;  // empty: the phone itself
    uint64_t lastUse = 0;  // phone time in ms
    uint64_t end = 0;      // TCP: closes at this time; 0: idle time-out only
};

// The 56-byte record of GetNATInterfaceStatistics, unpacked.
struct NatStatistics {
    uint32_t totalMappings = 0;
    uint32_t inboundMappings = 0;
    uint64_t bytesOut = 0;  // private to public
    uint64_t bytesIn = 0;
    uint64_t packetsOut = 0;
    uint64_t packetsIn = 0;
    uint64_t rejectedOut = 0;
    uint64_t rejectedIn = 0;
};

struct Lease {
    std::string client;
    uint32_t address = 0;
    MacAddress mac{};
    uint64_t expires = 0;  // phone time in ms
};

struct PortForward {
    std::string name;
    uint8_t protocol = 6;
    uint16_t port = 0;
    uint32_t internalAddress = 0;
    uint16_t internalPort = 0;
};

struct SharingConfig {
    std::string publicName;
    std::string privateName;
    bool translate = true;  // EnableAddressTranslation; 0 routes without mappings
    bool dhcp = false;
    DWORD rangeStart = 32;
    DWORD rangeEnd = 254;
    DWORD leaseMinutes = 1440;
    uint32_t exposedHost = 0;  // 0: none
    bool exposeLastDhcp = false;
    std::vector<PortForward> servers;
    DWORD tcpTimeout = 84600;
    DWORD udpTimeout = 60;
    DWORD portsStart = 1025;
    DWORD portsEnd = 3000;
};

class SharingService {
public:
    explicit SharingService(PhoneNetwork& network);

    void SetNatEnabled(bool on);
    // The same without telling other processes (state read from them).
    void ApplyNatState(bool on);
    bool NatEnabled() const;
    SharingConfig Config() const;

    // Statistics of an interface that translates (the public one); nullopt otherwise.
    std::optional<NatStatistics> Statistics(DWORD ifIndex);
    // The live table; hold PhoneNetwork::Lock() while using it from a thread that may
    // race the loop. MappingsSnapshot copies it under the lock.
    const std::vector<NatMapping>& Mappings() const { return mappings_; }
    std::vector<NatMapping> MappingsSnapshot() const;
    std::vector<Lease> Leases() const;
    void AddMappingForTesting(const NatMapping& mapping);

    // Runs the service from phone time `now - elapsed` to `now` (ms).
    void Advance(uint64_t now, uint64_t elapsed);
    void OnClientLeft(const std::string& client);
    // Per-client figures and the enforced block list.
    const ClientTraffic& Traffic() const { return traffic_; }

    static uint64_t FileTimeOf(uint64_t phoneMs);

private:
    struct ClientRun {
        uint64_t renewAt = 0;
        uint64_t nextFlow = 0;
        uint64_t carry = 0;  // byte remainder (milli-bytes) between steps
    };
    void ReadConfig();
    std::optional<AdapterState> Resolve(const std::string& name);
    static bool Associated(const ClientState& client, const AdapterState& priv,
                           const std::optional<AdhocNetwork>& served);
    void CheckLeases(uint64_t now);
    void Allocate(ClientState& client, const AdapterState& priv, uint64_t now);
    void RunClientTraffic(ClientState& client, const AdapterState& pub,
                          const AdapterState& priv, uint64_t now, uint64_t elapsed);
    void RunPhoneTraffic(const AdapterState& pub, uint64_t now);
    void RunInbound(const AdapterState& pub, uint64_t now, uint64_t elapsed);
    void ExpireMappings(uint64_t now);
    // A blocked client: its lease ends now and its flows with it.
    void ShutOut(ClientState& client);
    uint16_t NextPublicPort();
    uint32_t RandomRemote();

    PhoneNetwork& network_;
    bool nat_ = false;
    SharingConfig config_;
    std::vector<NatMapping> mappings_;
    std::map<uint32_t, Lease> leases_;  // by address
    std::map<std::string, ClientRun> runs_;
    std::map<std::string, std::string> lastDhcpName_;
    NatStatistics stats_;
    ClientTraffic traffic_;
    uint32_t lastLeased_ = 0;
    uint16_t nextPort_ = 0;
    uint64_t nextPhoneFlow_ = 0;
    uint64_t nextInbound_ = 0;
};

}  // namespace platform::sim::net
