#pragma once
// The connection-sharing service's port forwardings, one registry key per mapping below
// HKLM\Comm\ConnectionSharing\Servers, read and written in the service's own format with
// the plain registry helpers (never recorded: they outlive every session), and the
// checks every field passes before it is stored. GUI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kServersKey = "HKLM\\Comm\\ConnectionSharing\\Servers\\";

struct TPortMapping {
    std::string Name;
    uint32_t Port = 0;
    std::string Protocol = "TCP";
    std::string InternalName;
    uint32_t InternalPort = 0;
    bool IsEnabled = false;
};

using TPortMappings = std::vector<TPortMapping>;

// Every key below Servers, by name without regard to case; missing values read as their
// defaults.
TPortMappings LoadPortMappings();

// Why a field is refused; each has a language key (MappingErrorKey).
enum class TMappingError {
    None,
    NameEmpty,
    NameCharacters,
    LocalPort,
    RemoteAddress,
    RemotePort,
    NameTaken,  // another mapping has this name (key names compare without case)
    PortTaken,  // another mapping already forwards this protocol and public port
};
// "portmappingedit.error_…"; empty for None.
std::string MappingErrorKey(TMappingError error);
// The translated text of a refusal, naming `other`, the mapping in the way, where the
// text has room for it.
std::u16string MappingErrorText(TMappingError error, const std::string& other = {});

// Whether `mapping` can stand beside `stored`: its name must not be another mapping's
// (the registry would write over that one), and no other mapping may forward the same
// protocol and public port (the service can send one port to one place only). `editing`
// names the stored mapping being changed, which is not compared with itself. `other`, when
// given, receives the name of the mapping in the way.
TMappingError FindMappingConflict(const TPortMappings& stored, const TPortMapping& mapping,
                                  const std::string* editing, std::string* other = nullptr);

// A registry key name: not empty, at most 255 characters, printable, no backslash.
bool IsValidMappingName(std::string_view name);
// A whole decimal number from 1 to 65535, outer blanks ignored; nullopt otherwise (an
// over-long number included).
std::optional<uint16_t> ParsePort(std::u16string_view text);
// Four decimal numbers from 0 to 255 joined by dots, without leading zeros.
bool IsDottedIPv4(std::string_view text);

// Writes one mapping (IsEnabled first, as the service expects). False, with nothing
// written, when the name could not be a key name, a port is outside 1..65535, the
// protocol is not TCP or UDP or the address is not a dotted IPv4 address.
bool SavePortMapping(const std::string& name, uint32_t port, const std::string& protocol,
                     const std::string& internalName, uint32_t internalPort,
                     bool enabled = true);
// Deletes the mapping's key; a name that is not a key name of its own deletes nothing.
void RemovePortMapping(const std::string& name);
