#pragma once
// Builds the device services of one simulated phone over its foundation (registry,
// clock, loop, threads, handle table, files, faults) and its network model, registers
// the device drivers on the phone's dispatcher, and fills the service slots.
//
// The device world's state lives in the phone database (registry.db, own tables), so
// zlvn-device and the running program share it; the world polls it on the phone's
// loop every 250 ms.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace platform::sim {
class SimPhone;
namespace net {
class PhoneNetwork;
class DeviceFiles;
class NetServices;
}  // namespace net
}  // namespace platform::sim

namespace platform::sim::device {

class DeviceWorld;
class SimLibraries;
class SimMessageQueues;
class SimPower;
class SimLed;
class SimShell;
class SimIcmp;
class SimResolver;
class SimInternet;

class DeviceServices {
public:
    // Null with `error` set when the profile's device sections are malformed.
    // `deviceFiles` may be null (no drivers registered). `poll` starts the poll timer.
    static std::unique_ptr<DeviceServices> Create(SimPhone& phone, net::PhoneNetwork& network,
                                                  net::DeviceFiles* deviceFiles, std::string* error,
                                                  bool poll = true);
    // Over the phone's own network services; also puts the network's "wzcsapi.dll" into
    // the phone's library table.
    static std::unique_ptr<DeviceServices> Create(SimPhone& phone, net::NetServices& net, std::string* error,
                                                  bool poll = true);
    ~DeviceServices();

    void Fill(platform::Services& services) const;

    DeviceWorld& World() { return *world_; }
    SimLibraries& Libraries() { return *libraries_; }
    SimMessageQueues& Queues() { return *queues_; }
    SimPower& Power() { return *power_; }
    SimLed& Led() { return *led_; }
    SimShell& Shell() { return *shell_; }
    SimIcmp& Icmp() { return *icmp_; }
    SimResolver& Resolver() { return *resolver_; }
    SimInternet& Internet() { return *internet_; }

private:
    DeviceServices() = default;

    std::unique_ptr<DeviceWorld> world_;
    std::unique_ptr<SimLibraries> libraries_;
    std::unique_ptr<SimMessageQueues> queues_;
    std::unique_ptr<SimPower> power_;
    std::unique_ptr<SimLed> led_;
    std::unique_ptr<SimShell> shell_;
    std::unique_ptr<SimIcmp> icmp_;
    std::unique_ptr<SimResolver> resolver_;
    std::unique_ptr<SimInternet> internet_;
    net::DeviceFiles* deviceFiles_ = nullptr;
    std::u16string usbDevice_;
};

}  // namespace platform::sim::device
