#pragma once
// Text helpers shared by the files that implement PhoneNetwork (profile parsing, the
// adapters' registry values, the stored world). Internal to them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"
#include "platform/sim/net/PhoneNetwork.h"

namespace platform::sim::net::nettext {

// Indexed by Presence; also the suffixes of the stored triggers.
inline constexpr const char* kPresenceNames[] = {"always", "wifi-radio", "usb-rndis",
                                                 "bt-pan", "cellular", "manual"};

std::string Trim(std::string_view text);
std::string Lower(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);
std::vector<std::string> SplitList(std::string_view text);  // comma-separated, trimmed
std::optional<DWORD> ParseNumber(std::string_view text);
// "a.b.c.d/prefix" into address and mask.
bool ParseCidr(std::string_view text, uint32_t* address, uint32_t* mask);
// Locally administered, stable per name.
MacAddress DerivedMac(std::string_view name);
std::string TcpipPath(std::string_view adapter);  // the adapter's Parms\TCPIP key

}  // namespace platform::sim::net::nettext
