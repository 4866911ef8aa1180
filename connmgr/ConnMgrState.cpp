/*
 * Maps the connection manager's status bits to a CellularState, and that state to its log word and
 * to its language key. Both text functions give the Disconnected answer after their switch.
 */
#include "connmgr/ConnMgrState.h"

CellularState CellularStateOf(platform::DWORD status) {
    struct Row {
        platform::DWORD mask;
        CellularState state;
    };
    static constexpr Row kRows[] = {
        {0x10, CellularState::Connected},
        {0x20, CellularState::Disconnected},
        {0x40, CellularState::Connecting},
        {0x80, CellularState::Disconnecting},
    };
    // The first row whose mask is fully set wins, so the order decides mixed codes: 0x50 has both
    // the 0x10 and 0x40 bits set and comes out Connected.
    for (const Row& row : kRows)
        if ((status & row.mask) == row.mask) return row.state;
    return CellularState::Disconnected;
}

std::u16string CellularStateText(CellularState state) {
    switch (state) {
        case CellularState::Connected:
            return u"Connected";
        case CellularState::Connecting:
            return u"Connecting...";
        case CellularState::Disconnecting:
            return u"Disconnecting...";
        case CellularState::Disconnected:
            // Disconnected, and any stored number outside the four enumerators, falls through to
            // the return after the switch.
            break;
    }
    return u"Disconnected";
}

std::string CellularStateKey(CellularState state) {
    switch (state) {
        case CellularState::Connected:
            return "status.cellular_connected";
        case CellularState::Connecting:
            return "status.cellular_connecting";
        case CellularState::Disconnecting:
            return "status.cellular_disconnecting";
        case CellularState::Disconnected:
            break;
    }
    return "status.cellular_disconnected";
}
