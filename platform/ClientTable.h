#pragma once
// The devices on the shared network as the phone's sharing service knows them: one row
// per client with its lease, its own traffic counters and whether the block list keeps
// it out. A back end serves it from whatever keeps the clients (the simulated phone's
// client table; on a host, the lease file and the forwarding counters).
//
// The block list itself is a sharing setting like the others: the multi-string value
// HKLM\Comm\ConnectionSharing\BlockedHardwareAddresses, one "00:1A:2B:3C:4D:5E" per
// entry (upper or lower case). While translation runs, the service reads it on every
// step: a listed client loses its lease at once, gets no new one, and nothing it sends
// is forwarded. Writing it is up to the caller (recorded, so a rollback undoes it).
//
// Any thread; each call is a consistent snapshot.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {

inline constexpr char kBlockedClientsValue[] =
    "HKLM\\Comm\\ConnectionSharing\\BlockedHardwareAddresses";

// One entry of the block list: six two-digit hex bytes separated by ':' or '-', nothing
// around them. False (and `mac` untouched) for anything else.
bool ParseBlockedMac(std::string_view text, std::array<BYTE, 6>* mac);

struct ClientRow {
    std::string Name;                // the name it gave with its lease; may be empty
    std::array<BYTE, 6> Mac{};
    DWORD Address = 0;               // leased IPv4 address in network order; 0 while none
    DWORD JoinedTick = 0;            // tick count when it joined the network
    DWORD LastActiveTick = 0;        // tick count of its latest traffic; JoinedTick if none
    uint64_t BytesIn = 0;            // received from the client (its uploads), never wraps
    uint64_t BytesOut = 0;           // sent to the client
    bool Blocked = false;            // on the block list (no lease, nothing forwarded)
};

class ClientTable {
public:
    virtual ~ClientTable() = default;
    // Replaces `rows` with every client of the shared network, in the order they joined;
    // reuses the vector's storage. False (rows empty, last error set) when the service
    // cannot be asked.
    virtual bool GetClientTable(std::vector<ClientRow>& rows) = 0;
};

}  // namespace platform
