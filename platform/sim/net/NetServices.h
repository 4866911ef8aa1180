#pragma once
// Builds the network services of one simulated phone over its foundation and its
// device profile: the network model (PhoneNetwork, its share of registry.db), the IP
// helper, the stream-device dispatcher with "NAT0:", "IPD0:" and "NDS0:", the
// connection manager, the provisioning engine and wireless zero configuration.
//
// Profile: the network sections of PhoneNetwork, and in [libraries]
// `wzcsapi.dll = yes | no` (default yes) — whether WZC is on this phone.
#include <map>
#include <memory>
#include <string>

#include "platform/Libraries.h"
#include "platform/Platform.h"

namespace platform {
class ConnMgr;
class DeviceIo;
class IpHelper;
}  // namespace platform

namespace platform::sim {
class SimPhone;
}

namespace platform::sim::net {

class PhoneNetwork;
class SimIpHelper;
class DeviceFiles;
class SimConnMgr;
class ProvisioningEngine;
class SimWzc;
class SimClientTable;

class NetServices {
public:
    // Null with `error` set when the profile's network sections are malformed.
    // `timers` starts the poll (500 ms) and connection-manager (100 ms) timers on the
    // phone's loop; call on the loop's main thread. `durable` false: the network's
    // tables never wait for the disk (throw-away test phones).
    static std::unique_ptr<NetServices> Create(SimPhone& phone, std::string* error,
                                               bool timers = true, bool durable = true);
    ~NetServices();

    void Fill(platform::Services& services) const;

    PhoneNetwork& Network() { return *network_; }
    SimIpHelper& IpHelper() { return *ipHelper_; }
    DeviceFiles& Devices() { return *devices_; }
    SimConnMgr& ConnMgr() { return *connMgr_; }
    ProvisioningEngine& Provisioning() { return *provisioning_; }
    SimWzc& Wzc() { return *wzc_; }
    bool WzcPresent() const { return wzcPresent_; }
    // "WZCQueryInterface" and "WZCDeleteIntfObj" for the phone's library table.
    std::map<std::string, std::unique_ptr<ProcEntry>> WzcEntries();

private:
    NetServices() = default;

    std::unique_ptr<PhoneNetwork> network_;
    std::unique_ptr<SimIpHelper> ipHelper_;
    std::unique_ptr<DeviceFiles> devices_;
    std::unique_ptr<SimConnMgr> connMgr_;
    std::unique_ptr<ProvisioningEngine> provisioning_;
    std::unique_ptr<SimWzc> wzc_;
    std::unique_ptr<SimClientTable> clients_;
    bool wzcPresent_ = true;
};

}  // namespace platform::sim::net
