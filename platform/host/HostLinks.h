#pragma once
// The host's links as the engine sees them: read from rtnetlink, given a kind (from the
// kernel's facts, or the per-link setting that overrides it) and the adapter name the
// engine knows. Also what the engine asks of a link through the registry: its TCP/IP
// values at start, the address a rebind applies, and its forwarding switch.
//
// Everything this object changes on the host is written to the kernel records first.
// Any thread may call; one lock guards the snapshot.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/LinkKinds.h"
#include "platform/host/Netlink.h"

namespace platform {
class Registry;
}

namespace platform::host {

class KernelRecordFile;

// HKLM\Software\Quarnel\Zelvanet\Host\Interfaces, value LINUX-NAME = kind.
inline constexpr const char* kKindOverrideKey = "Software\\Quarnel\\Zelvanet\\Host\\Interfaces";

struct HostLink {
    LinkState state;
    LinkKind kind = LinkKind::Other;
    std::string engineName;
    std::vector<AddressState> addresses;
};

class HostLinks {
public:
    HostLinks(Registry& registry, KernelRecordFile& records) : registry_(registry), records_(records) {}

    // Reads links and addresses again. False (snapshot unchanged) when rtnetlink fails.
    bool Refresh(std::string* error = nullptr);
    std::vector<HostLink> Snapshot() const;
    std::optional<HostLink> ByEngineName(const std::string& name) const;
    std::optional<HostLink> ByLinuxName(const std::string& name) const;
    std::optional<HostLink> ByIndex(int index) const;

    // Writes each presented link's TCP/IP key (HKLM\Comm\NAME\Parms\TcpIp) from the host
    // and removes the keys of phone adapters this host does not have, so that no profile
    // is offered that cannot work here.
    void FillRegistry();

    // Applies the link's TCP/IP key: a fixed address (EnableDHCP 0) is added to the link;
    // an address this program added before and the key no longer names is removed. False
    // with an empty `error` when the link is not (or no longer) there.
    bool Rebind(const std::string& engineName, std::string* error);
    // Per-link forwarding of the two links; the values before are recorded and restored.
    bool SetForwarding(const std::vector<std::string>& linuxNames, bool on, std::string* error);

    // The address this program gave a link (0 when none).
    uint32_t AddedAddress(const std::string& linuxName, int* prefix = nullptr) const;

private:
    Registry& registry_;
    KernelRecordFile& records_;
    mutable std::mutex mutex_;
    std::vector<HostLink> links_;
};

std::optional<std::string> ReadForwarding(const std::string& linuxName);
bool WriteForwarding(const std::string& linuxName, const std::string& value);

}  // namespace platform::host
