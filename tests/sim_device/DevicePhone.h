/*
 * Wraps a TestPhone and keeps direct pointers to its simulated network, device files and device
 * services for tests that drive adapters and drivers. The pointers come from the phone inside
 * test, which is declared first and so built first. They live only as long as this object.
 */
#pragma once
// A test phone on the virtual clock with handy access to its network model and device
// services.
#include <optional>
#include <string>

#include "platform/Registry.h"
#include "platform/sim/PhoneThreads.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/net/DeviceFiles.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "tests/support/TestPhone.h"

class DevicePhone {
public:
    explicit DevicePhone(std::string_view profile = "generic")
        : test(profile),
          network(&test.Phone().Net().Network()),
          files(&test.Phone().Net().Devices()),
          services(&test.Phone().Device()) {}

    platform::sim::device::DeviceWorld& World() { return services->World(); }
    platform::sim::PhoneThreads& Threads() { return test.Phone().Threads(); }
    platform::sim::Faults& Faults() { return test.Faults(); }
    // The last error of the simulated phone's threads, where the simulated calls leave their
    // failure codes.
    platform::DWORD LastError() { return Threads().GetLastError(); }

    std::optional<platform::DWORD> ReadDword(std::string_view key, std::string_view value) {
        return platform::sim::net::RegistryAccess(test.Registry()).ReadDword(key, value);
    }
    bool AdapterPresent(std::string_view name) {
        auto adapter = network->FindAdapter(name);
        // False both when no adapter has that name and when one does but is not present.
        return adapter && adapter->present;
    }

    TestPhone test;
    platform::sim::net::PhoneNetwork* network;
    platform::sim::net::DeviceFiles* files;
    platform::sim::device::DeviceServices* services;
};
