#pragma once
// A Linux host as the program's phone: a folder of its own laid out like a phone folder
// (registry.db and the program folder, so zlvn-device reads it too), with the services
// whose effects are on the network replaced by the host's:
//
//   IP helper        rtnetlink links, addresses and counters (HostIpHelper)
//   NAT0:/IPD0:/NDS0: the table inet zelvanet, per-link forwarding, dnsmasq, addresses
//   connection mgr   the uplink's carrier and address (HostConnMgr)
//   power            /sys/class/power_supply (HostPower)
//   ICMP, names, HTTP  real echo, getaddrinfo and libcurl for the keep-alive
//   USB function, DTPT  the host's fixed network function (HostDrivers)
//
//   <folder>/run/kernel-records   what this program changed on the host (KernelRecords)
//   <folder>/run/dhcp-server.conf, leases, dhcp-server.pid   the DHCP server's files
//
// Open() first puts back whatever an earlier run left on the host (its table, its DHCP
// server, forwarding values, addresses), before anything else changes, then opens the
// folder and fills the registry from the host. It needs CAP_NET_ADMIN; the caller checks
// HasNetAdmin() before calling.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/HostSharing.h"
#include "platform/sim/SimPhone.h"

namespace platform::host {

class HostLinks;
class KernelRecordFile;
class Nftables;

// True when the process has CAP_NET_ADMIN in its effective set.
bool HasNetAdmin();
// The same decision from the text of /proc/self/status.
bool HasCapabilityIn(const std::string& procStatus, int capability);

class HostPhone {
public:
    // $ZELVANET_HOST, else $XDG_DATA_HOME/zelvanet/host (~/.local/share/zelvanet/host).
    static std::filesystem::path DefaultFolder();
    // The folder holding the host's profile (host.phone).
    static std::string ProfileFolder();

    // Puts back what the records in `runFolder` name, and removes the program's own table
    // and a DHCP server its pid file names (when it is ours) even without a record.
    // One line per thing put back in `done`.
    static void PutBack(const std::filesystem::path& runFolder, std::vector<std::string>* done);

    static std::unique_ptr<HostPhone> Open(const std::filesystem::path& folder,
                                           const platform::sim::SimPhone::Options& options, std::string* error);
    ~HostPhone();

    platform::sim::SimPhone& Phone() { return *phone_; }
    void Install() { phone_->Install(); }
    // Where notices go (the program's log); before it is set they wait, in order.
    void SetNoticeSink(NoticeSink sink);
    const std::vector<std::string>& PutBackLines() const { return putBack_; }

    HostSharing& Sharing() { return *sharing_; }
    HostLinks& Links() { return *links_; }

private:
    HostPhone() = default;
    void Notice(const HostNotice& notice);

    std::unique_ptr<platform::sim::SimPhone> phone_;
    std::unique_ptr<KernelRecordFile> records_;
    std::unique_ptr<Nftables> nft_;
    std::unique_ptr<HostLinks> links_;
    std::unique_ptr<HostSharing> sharing_;
    std::vector<std::string> putBack_;
    NoticeSink sink_;
    std::vector<HostNotice> waiting_;
    TimerId tick_ = 0;
};

}  // namespace platform::host
