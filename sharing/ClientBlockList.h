#pragma once
// The clients kept off the shared network. The list is the program's own setting
// (ClientsBlocked, MAC addresses separated by commas), so it outlives sessions and
// restarts; while a session runs it is also the sharing service's block list
// (platform/ClientTable.h), written with the session's recorded writes so that the
// stop's rollback leaves the phone's configuration as it was.
//
// GUI thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TZLVNObject;

using TMacAddress = std::array<uint8_t, 6>;

// "00:1A:2B:3C:4D:5E".
std::string FormatMac(const TMacAddress& mac);
// Six pairs of hex digits separated by ":" or "-", blanks around it ignored.
bool ParseMac(const std::string& text, TMacAddress* mac);
// The entries of a list text, each once, in order. False when an entry is no address
// (the entries that are stay in `macs`).
bool ParseBlockList(const std::string& text, std::vector<TMacAddress>* macs);
std::string FormatBlockList(const std::vector<TMacAddress>& macs);

// The saved list; unreadable entries are left out.
std::vector<TMacAddress> BlockedClients();
bool IsClientBlocked(const TMacAddress& mac);

// Hands the saved list to the sharing service through `owner`'s recorded writes (the
// caller holds a recorder batch). An empty list removes the value.
void WriteBlockedClients(TZLVNObject& owner);

// Adds the client to the saved list or takes it off, saves the settings, and while a
// session runs hands the new list to the sharing service at once. False when nothing
// changed.
bool SetClientBlocked(const TMacAddress& mac, bool blocked);
