#pragma once
// The whole phone as a session has to give it back: every registry value outside the
// program's own key, and the live state of the simulated phone's devices that no registry
// value shows (forwarding, translation, the cellular data connection, radios, Bluetooth
// mode and PAN, USB function, DTPT, ActiveSync, the Wi-Fi adapters' power mode and
// connection mode, WiMAX power, power requirements held). What the running program keeps
// for itself (unattended mode, idle resets, the LED) and what moves by itself (battery,
// clients, counters) is not part of it.
//
//   WholePhone before = ReadWholePhone(phone);
//   ... a session, a kill, a restart ...
//   EXPECT_EQ(WholePhoneChanges(before, ReadWholePhone(phone)), std::vector<std::string>{});
//
// Entries are "HKLM\..."/"HKCU\..." for registry values (the value as "type:hex") and
// "phone: <name>" for live state. The registry is read through platform::Sys(), so the
// phone must be the installed one.
#include <map>
#include <string>
#include <vector>

namespace platform::sim {
class SimPhone;
}

using WholePhone = std::map<std::string, std::string>;

WholePhone ReadWholePhone(platform::sim::SimPhone& phone);
// Only the live part ("phone: " entries).
WholePhone ReadLivePhone(platform::sim::SimPhone& phone);

// One line per difference not left on purpose: "<entry>  <before> -> <now>", a value
// shown as a person reads it, "(none)" for a side that lacks it.
std::vector<std::string> WholePhoneChanges(const WholePhone& before, const WholePhone& now);

// Registry values a session leaves changed on purpose, each with its reason.
const std::map<std::string, const char*>& WholePhoneLeftOnPurpose();

// A value as a person reads it: "123", "\"text\"", or the entry's text as it is.
std::string ShownValue(const std::string& entry, const std::string& value);

// One entry a line ("entry<TAB>value"), for scripts to keep between processes.
bool SaveWholePhone(const WholePhone& state, const std::string& file);
bool LoadWholePhone(const std::string& file, WholePhone* state);
