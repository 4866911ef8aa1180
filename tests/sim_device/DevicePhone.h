#pragma once
// A test phone with its network model and device services, on the virtual clock.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/Registry.h"
#include "platform/sim/PhoneThreads.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/DeviceFiles.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "tests/support/TestPhone.h"

class DevicePhone {
public:
    explicit DevicePhone(std::string_view profile = "generic") : test(profile) {
        auto& phone = test.Phone();
        std::ifstream file(phone.Root() / "profile.phone");
        std::stringstream text;
        text << file.rdbuf();
        std::string error;
        network = std::make_unique<platform::sim::net::PhoneNetwork>(phone.Registry(), phone.Clock(),
                                                                     phone.Faults(), "");
        if (!network->Configure(text.str(), &error)) throw std::runtime_error("network: " + error);
        files = std::make_unique<platform::sim::net::DeviceFiles>(phone.Faults(), &phone.Threads());
        services = platform::sim::device::DeviceServices::Create(phone, *network, files.get(), &error);
        if (!services) throw std::runtime_error("device services: " + error);
    }
    ~DevicePhone() {
        services.reset();
        files.reset();
        network.reset();
    }

    platform::sim::device::DeviceWorld& World() { return services->World(); }
    platform::sim::PhoneThreads& Threads() { return test.Phone().Threads(); }
    platform::sim::Faults& Faults() { return test.Faults(); }
    platform::DWORD LastError() { return Threads().GetLastError(); }

    std::optional<platform::DWORD> ReadDword(std::string_view key, std::string_view value) {
        return platform::sim::net::RegistryAccess(test.Registry()).ReadDword(key, value);
    }
    bool AdapterPresent(std::string_view name) {
        auto adapter = network->FindAdapter(name);
        return adapter && adapter->present;
    }

    TestPhone test;
    std::unique_ptr<platform::sim::net::PhoneNetwork> network;
    std::unique_ptr<platform::sim::net::DeviceFiles> files;
    std::unique_ptr<platform::sim::device::DeviceServices> services;
};
