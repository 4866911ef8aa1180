/*
 * Assembles a simulated phone's device services around one DeviceWorld, which every service object
 * is built on and shares. Create builds the world from the phone's registry, clock, faults and
 * network and configures it from the profile. It then constructs the service objects, optionally
 * registers device drivers with the network's device-file table, and starts polling. The
 * destructor stops polling and unregisters the same driver names. Fill hands out raw pointers to
 * the owned services, which stay valid only while this object lives.
 */
#include "platform/sim/device/DeviceServices.h"

#include "platform/Text.h"
#include "platform/sim/PhoneFiles.h"
#include "platform/sim/PhoneThreads.h"
#include "platform/sim/SimMessageLoop.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/SqliteRegistry.h"
#include "platform/sim/device/DeviceDrivers.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/device/SimIcmp.h"
#include "platform/sim/device/SimInternet.h"
#include "platform/sim/device/SimLed.h"
#include "platform/sim/device/SimLibraries.h"
#include "platform/sim/device/SimMessageQueues.h"
#include "platform/sim/device/SimPower.h"
#include "platform/sim/device/SimResolver.h"
#include "platform/sim/device/SimShell.h"
#include "platform/sim/net/DeviceFiles.h"
#include "platform/sim/net/NetServices.h"

namespace platform::sim::device {

std::unique_ptr<DeviceServices> DeviceServices::Create(SimPhone& phone, net::PhoneNetwork& network,
                                                       net::DeviceFiles* deviceFiles, std::string* error,
                                                       bool poll) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<DeviceServices> services(new DeviceServices());
    services->world_ = std::make_unique<DeviceWorld>(phone.Registry(), phone.Clock(), phone.Faults(), network,
                                                     (phone.Root() / SimPhone::kRegistryFile).string());
    DeviceWorld& world = *services->world_;
    // On a malformed profile the partly built object is destroyed here; its destructor finds no
    // device-file table set, so it unregisters nothing.
    if (!world.Configure(phone.Profile().ini, error)) return nullptr;
    world.AttachThreads(&phone.Threads());

    Threads& threads = phone.Threads();
    services->libraries_ = std::make_unique<SimLibraries>(world, threads);
    // queues_ is built before power_, which takes a reference to it.
    services->queues_ = std::make_unique<SimMessageQueues>(phone.Handles(), threads, phone.Faults());
    services->power_ = std::make_unique<SimPower>(world, *services->queues_, threads);
    services->led_ = std::make_unique<SimLed>(world, threads);
    services->shell_ = std::make_unique<SimShell>(world, phone.Files(), threads);
    services->icmp_ = std::make_unique<SimIcmp>(world, threads);
    services->resolver_ = std::make_unique<SimResolver>(world, threads);
    services->internet_ = std::make_unique<SimInternet>(world, threads);

    // The installer is a file of the phone like any other program.
    if (!phone.Files().FileExists(u"\\Windows\\WCELoad.exe")) {
        // Written only when missing, so a file already in the phone's storage is left as it is.
        phone.Files().WriteFile(u"\\Windows\\WCELoad.exe", "MZ cabinet installer");
    }
    if (deviceFiles) {
        services->deviceFiles_ = deviceFiles;
        deviceFiles->RegisterDevice(u"UIO1:", std::make_shared<UioDriver>(world));
        deviceFiles->RegisterDevice(u"DPT0:", std::make_shared<DtptDriver>(world));
        // The name comes from the world as UTF-8; when it is empty no USB function driver is
        // registered, and the destructor skips it the same way.
        services->usbDevice_ = FromUtf8(world.UsbDeviceName());
        if (!services->usbDevice_.empty()) {
            deviceFiles->RegisterDevice(services->usbDevice_, std::make_shared<UsbFnDriver>(world));
        }
    }
    // Polling starts last, once every service and driver exists.
    if (poll) world.StartPolling(phone.Loop());
    return services;
}

std::unique_ptr<DeviceServices> DeviceServices::Create(SimPhone& phone, net::NetServices& net, std::string* error,
                                                       bool poll) {
    auto services = Create(phone, net.Network(), &net.Devices(), error, poll);
    // Only a successfully built phone gets the network's wzcsapi.dll entry; a null result passes
    // through with error set.
    if (services) services->libraries_->Add("wzcsapi.dll", {}, net.WzcEntries(), net.WzcPresent());
    return services;
}

DeviceServices::~DeviceServices() {
    // Polling stops before the drivers are unregistered and before the members are destroyed.
    if (world_) world_->StopPolling();
    if (deviceFiles_) {
        deviceFiles_->UnregisterDevice(u"UIO1:");
        deviceFiles_->UnregisterDevice(u"DPT0:");
        if (!usbDevice_.empty()) deviceFiles_->UnregisterDevice(usbDevice_);
    }
}

void DeviceServices::Fill(platform::Services& services) const {
    // The slots do not own these objects; they dangle once this object is destroyed.
    services.libraries = libraries_.get();
    services.power = power_.get();
    services.queues = queues_.get();
    services.led = led_.get();
    services.shell = shell_.get();
    services.icmp = icmp_.get();
    services.resolver = resolver_.get();
    services.internet = internet_.get();
}

}  // namespace platform::sim::device
