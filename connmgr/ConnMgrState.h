#pragma once
// The state of the cellular connection as the program sees it, derived from the
// connection manager's status codes. The numbers are stored and compared by callers
// (every value but Connected means "not connected").
#include <cstdint>
#include <string>

#include "platform/Types.h"

enum class CellularState : uint8_t {
    Disconnecting = 0,
    Disconnected = 1,
    Connecting = 2,
    Connected = 3,
};

// Tested in order, each asking whether all bits of its mask are set: 0x10 Connected,
// 0x20 Disconnected (every failure code), 0x40 Connecting, 0x80 Disconnecting; any other
// code (0, unknown) is Disconnected.
CellularState CellularStateOf(platform::DWORD status);
// The English word for the log ("Connecting...").
std::u16string CellularStateText(CellularState state);
// The language key of the word shown to the user ("status.cellular_connecting").
std::string CellularStateKey(CellularState state);
