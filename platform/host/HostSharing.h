#pragma once
// Address translation and the DHCP server for one session, from the connection-sharing
// values the engine writes (HKLM\Comm\ConnectionSharing, HKLM\Comm\IPNAT):
//
//  - on: the table `inet zelvanet` (masquerade on the public link, forwarding between the
//    two links only, port mappings and the exposed host as map elements) in one
//    transaction, and dnsmasq on the private link when the allocator is enabled;
//  - while on (Tick, about once a second): leases reach the registry's lease keys
//    (ConnectionSharing\Addresses), a lease the DHCP view deleted leaves the server,
//    mappings added or removed in the registry become map elements, a table someone
//    removed is put back, and a private link that vanished is reported (the session
//    must stop);
//  - off: the server ended and the table deleted whole.
//
// Each kernel-side change is in the kernel records before it is made. Calls come from
// the main thread (the drivers and the loop's timer); the NAT view may read from others.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/Conntrack.h"
#include "platform/host/DhcpServerConfig.h"
#include "platform/host/DhcpServerProcess.h"
#include "platform/host/NftRules.h"

namespace platform {
class Registry;
}

namespace platform::host {

class HostLinks;
class KernelRecordFile;
class Nftables;

struct HostNotice {
    enum class Kind { Info, Warning, Error, TargetLost };
    Kind kind = Kind::Info;
    std::string text;
};
using NoticeSink = std::function<void(const HostNotice&)>;

struct NatTotals {
    uint32_t mappings = 0, inbound = 0;
    uint64_t bytesOut = 0, bytesIn = 0, packetsOut = 0, packetsIn = 0, rejectedOut = 0, rejectedIn = 0;
};

class HostSharing {
public:
    HostSharing(Registry& registry, HostLinks& links, KernelRecordFile& records, Nftables& nft,
                std::string runFolder);
    ~HostSharing();

    void SetNoticeSink(NoticeSink sink) { sink_ = std::move(sink); }

    // The engine's SetNATEnabled. A refused table or a server that does not start fails
    // the call with the reason in `error` and leaves nothing behind.
    bool SetNat(bool on, std::string* error);
    bool NatOn() const { return on_; }
    // The Linux names of the session's two links, as the registry names them now.
    std::vector<std::string> SessionLinks() const;

    void Tick();

    std::optional<NatTotals> Totals(int ifIndex);
    // The client connections: a new snapshot when `refresh`, else the last one.
    std::vector<NatConnection> Connections(bool refresh);
    // One connection of the snapshot (a new one when `refresh`), and how many there are:
    // a walk of the view reads one per call without copying the rest.
    std::optional<NatConnection> ConnectionAt(size_t index, bool refresh, size_t* count);

    // Read from the registry as the engine left it; public for the tests.
    struct Config {
        std::string publicEngine, privateEngine;
        bool translate = true;
        bool dhcp = false;
        bool dnsProxy = false;
        uint32_t firstHost = 32, lastHost = 254, leaseMinutes = 1440;
        std::string domain;
        uint32_t exposedHost = 0;
        bool exposeLastLease = false;
        std::vector<PortMapping> mappings;
    };
    static Config ReadConfig(Registry& registry);
    static std::vector<uint32_t> UpstreamDns();

private:
    void Notice(HostNotice::Kind kind, const std::string& text);
    bool LoadTable(std::string* error);
    bool StartServer(std::string* error);
    void StopServer();
    void SyncLeases();
    void SyncMappings();
    void RemoveLease(uint32_t address);
    std::string Path(const char* file) const;

    Registry& registry_;
    HostLinks& links_;
    KernelRecordFile& records_;
    Nftables& nft_;
    std::string run_;
    NoticeSink sink_;

    bool on_ = false;
    Config config_;
    std::string publicLink_, privateLink_;
    int publicIndex_ = 0, privateIndex_ = 0;
    uint32_t subnet_ = 0, mask_ = 0, router_ = 0;
    std::vector<PortMapping> loaded_;  // the map's elements as loaded
    uint32_t lastLease_ = 0;
    DhcpServerProcess server_;
    std::set<uint32_t> written_;  // lease keys this program wrote
    bool leaseFileBad_ = false;
    bool targetLost_ = false;
    struct Base {
        uint64_t rxBytes = 0, txBytes = 0, rxPackets = 0, txPackets = 0, rxDropped = 0, txDropped = 0;
    } base_;
    std::mutex viewMutex_;
    std::vector<NatConnection> view_;
};

}  // namespace platform::host
