// What a session's table is made from: the connection-sharing values as the engine and
// the port-mapping list leave them in the registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/host/HostSharing.h"
#include "platform/sim/SqliteRegistry.h"
#include "platform/sim/net/RegistryAccess.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;
using platform::sim::net::RegistryAccess;

TEST(SharingConfigTest, PortMappingsTheTableCannotHoldAreLeftOut) {
    // The pid keeps concurrent runs of this test apart.
    const fs::path dir = fs::temp_directory_path() / ("zlvn-sharing-config-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        platform::sim::SqliteRegistry registry((dir / "registry.db").string(), nullptr, false);
        RegistryAccess reg(registry);
        struct Entry {
            const char* name;
            DWORD port;
            const char* protocol;
            const char* address;
            DWORD internalPort;
            DWORD enabled;
        };
        // Keys come back in the registry's order (by name).
        const Entry entries[] = {
            {"a-web", 8080, "TCP", "192.168.3.33", 80, 1},
            {"b-same-port", 8080, "tcp", "192.168.3.34", 81, 1},  // the public port is taken
            {"c-udp-same-port", 8080, "UDP", "192.168.3.34", 81, 1},
            {"d-off", 9000, "TCP", "192.168.3.35", 90, 0},
            {"e-port-zero", 0, "TCP", "192.168.3.35", 90, 1},
            {"f-bad-address", 9001, "TCP", "192.168.3.x", 90, 1},
            {"g-no-address", 9002, "TCP", "0.0.0.0", 90, 1},
            {"h-too-big", 70000, "TCP", "192.168.3.35", 90, 1},
        };
        // Each entry becomes one Servers subkey with the five values the mapping list uses.
        for (const Entry& e : entries) {
            const std::string key = std::string("Comm\\ConnectionSharing\\Servers\\") + e.name;
            reg.WriteDword(key, "Port", e.port);
            reg.WriteString(key, "Protocol", e.protocol);
            reg.WriteString(key, "InternalName", e.address);
            reg.WriteDword(key, "InternalPort", e.internalPort);
            reg.WriteDword(key, "IsEnabled", e.enabled);
        }
        reg.WriteString("Comm\\ConnectionSharing", "InternalExposedHost", "192.168.3.40");
        const HostSharing::Config c = HostSharing::ReadConfig(registry);
        const std::vector<PortMapping> expected = {{6, 8080, 0xC0A80321, 80}, {17, 8080, 0xC0A80322, 81}};
        EXPECT_EQ(c.mappings, expected) << "one element per protocol and port, or nft refuses the whole table";
        EXPECT_EQ(c.exposedHost, 0xC0A80328u);
        EXPECT_TRUE(c.translate) << "translation unless the engine switched it off";
        // No allocation range was written in this test, so 32 and 254 are what ReadConfig yields
        // without one.
        EXPECT_EQ(c.firstHost, 32u);
        EXPECT_EQ(c.lastHost, 254u);
    }
    // The registry was closed at the end of the block above, before its directory is removed.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace platform::host
