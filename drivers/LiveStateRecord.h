#pragma once
// What a session changes on the phone outside the registry — radios, the Bluetooth mode,
// the USB function, DTPT, the Wi-Fi adapter's power mode, WiMAX power, the data
// connection, forwarding and translation, power requirements — kept in a small file in
// the program folder ("livestate.backup") before the change is made, so that the stop
// gives back exactly what was there and the next start-up can do it after a crash.
//
// One "key=value" line per thing changed; the first value kept for a key wins, as the
// registry recorder keeps the state from before the first change. Every change of the
// record replaces the file whole and durably (or deletes it once nothing is kept), so a
// kill at any moment leaves the old or the new record, never a torn one. The file is read
// at each call: there are a handful per session, and no copy can go stale between the
// program-wide objects that use it. Main thread only.
#include <map>
#include <optional>
#include <string>

namespace LiveStateRecord {

inline constexpr char16_t kFileName[] = u"livestate.backup";

// Keys. A per-adapter key is the prefix followed by the adapter's name.
inline constexpr char kUsbFunction[] = "usb.function";
inline constexpr char kDtpt[] = "dtpt";
inline constexpr char kBluetoothRadio[] = "bluetooth.radio";
inline constexpr char kBluetoothMode[] = "bluetooth.mode";
inline constexpr char kWifiPowerModePrefix[] = "wifi.powermode.";
inline constexpr char kWiMAXPower[] = "wimax.power";
inline constexpr char kDataConnection[] = "cellular.connection";
inline constexpr char kRouting[] = "routing";
inline constexpr char kPowerRequirementPrefix[] = "power.";
inline constexpr char kPhoneStatus[] = "phone.status";

// Keeps `value` for `key` unless one is kept already. False when the file could not be
// written (the change then goes ahead unrecorded, as a registry write does when the
// recorder's file cannot be saved).
bool Keep(const std::string& key, const std::string& value);
// Replaces what is kept (for things the session itself owns, such as its power handles).
bool Set(const std::string& key, const std::string& value);
std::optional<std::string> Kept(const std::string& key);
// After the thing was given back.
void Forget(const std::string& key);
// Everything kept, by key.
std::map<std::string, std::string> All();

}  // namespace LiveStateRecord
