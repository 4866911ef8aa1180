#pragma once
// The DHCP allocator's leases as the registry holds them (one key per leased address
// below HKLM\Comm\ConnectionSharing\Addresses) and the text that names the exposed (DMZ)
// host. GUI thread only.
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kAddressesKey = "HKLM\\Comm\\ConnectionSharing\\Addresses\\";

struct TDHCPEntry {
    std::u16string Address;
    std::u16string DeviceName;
    std::u16string HardwareAddress;  // "00-1A-2B-3C-4D-5E"
};

using TDHCPList = std::vector<TDHCPEntry>;

// The texts the lease view keeps from its building on.
struct TDHCPTexts {
    std::u16string DmzIp;     // "dhcpstatus.dmz_ip"
    std::u16string None;      // "common.none"
    std::u16string Disabled;  // "common.disabled"
    std::u16string Unknown;   // "common.unknown"
    static TDHCPTexts Translated();
};

// Every lease, sorted by key name as text without regard to case.
TDHCPList LoadDHCPLeases(const TDHCPTexts& texts);
// "DMZ host: 192.168.3.40", from the current profile's DMZ options and, for the
// last-lease host, from what the sharing service wrote.
std::u16string DMZText(const TDHCPTexts& texts);
// Deletes the lease key of that address. A text that is not a dotted IPv4 address names
// no lease and deletes nothing (it never reaches another key).
void RemoveDHCPLease(const std::u16string& address);
