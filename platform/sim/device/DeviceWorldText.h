#pragma once
// Text helpers and state-key constants shared by the files that implement DeviceWorld
// (profile parsing, the stored state, the registry's hardware values). Internal to them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform::sim::device::devtext {

// Bits of the hardware state values this phone keeps (Wi-Fi and Bluetooth): the
// hardware is there, and its radio is powered. WiMAX adds 0x10 once connected.
inline constexpr DWORD kHardwarePresent = 0x01;
inline constexpr DWORD kHardwarePowered = 0x02;
inline constexpr DWORD kWiMAXConnected = 0x10;

inline constexpr const char* kStateKey = "System\\State\\Hardware";
inline constexpr const char* kActiveSyncKey = "System\\State\\ActiveSync";
inline constexpr const char* kSamsungWifiKey = "Software\\Samsung\\WiFi";

std::string Trim(std::string_view text);
std::vector<std::string> Split(std::string_view text, char separator);  // trimmed, no empties
std::string Lower(std::string_view text);
std::optional<bool> ParseBool(std::string_view text);
std::optional<long long> ParseInt(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);
std::optional<BYTE> ParseAcLine(std::string_view text);
std::string FormatNumber(double value);

// The stored owner of the power requirements: this process while it holds any.
std::string RequirementsOwner(size_t held);
bool RequirementsOwnerAlive(const std::map<std::string, std::string>& stored);

}  // namespace platform::sim::device::devtext
