#pragma once
// The Wi-Fi settings the provisioning engine keeps and the radio acts on, stored in
// the registry so that every process of the phone sees them:
//
//   HKLM\Comm\WiFi\Filter                DWORD: 2 all networks, 0 ad-hoc only,
//                                        1 access points only (default 2)
//   HKLM\Comm\WiFi\AdHoc\<SSID>          one key per ad-hoc network, in creation order:
//       DestId (string), AdHoc, Authentication, Encryption (0 WEP, 1 none),
//       KeyProvided, KeyIndex (DWORDs), KeyDigest (binary SHA-256 of the key)
//
// The network key itself is never stored: clients are checked against its digest.
// The Wi-Fi adapter serves the most recently created ad-hoc network.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {
class Registry;
}

namespace platform::sim::net {

struct AdhocNetwork {
    std::string ssid;
    std::string destId;
    int adHoc = -1;
    DWORD authentication = 0;
    DWORD encryption = 1;
    DWORD keyProvided = 0;
    DWORD keyIndex = 1;
    std::string keyDigest;  // hex; empty when the network has no key
};

class WifiNetworks {
public:
    static constexpr const char* kWifiKey = "Comm\\WiFi";
    static constexpr const char* kAdhocKey = "Comm\\WiFi\\AdHoc";

    explicit WifiNetworks(Registry& registry) : registry_(registry) {}

    // 1..32 printable characters, no backslash: the SSID becomes a registry key name.
    static bool IsValidSsid(std::string_view ssid);
    static std::string KeyDigest(std::string_view key);

    DWORD Filter();
    bool SetFilter(DWORD filter);
    std::vector<AdhocNetwork> List();
    std::optional<AdhocNetwork> Find(std::string_view ssid);
    // The network the adapter serves: the last one created.
    std::optional<AdhocNetwork> Current();
    bool Add(const AdhocNetwork& network);  // replaces one of the same SSID
    bool Remove(std::string_view ssid);

private:
    Registry& registry_;
};

}  // namespace platform::sim::net
