/*
 * Lists, for the client table, each client of the network model that the sharing service's traffic
 * record knows. It turns phone times into tick counts and host-order addresses into network order.
 */
#include "platform/sim/net/SimClientTable.h"

#include <mutex>

#include "platform/Clock.h"
#include "platform/sim/Faults.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SharingService.h"

namespace platform::sim::net {
namespace {

DWORD NetworkOrder(uint32_t hostOrder) {
    return (hostOrder >> 24) | ((hostOrder >> 8) & 0xFF00u) | ((hostOrder << 8) & 0xFF0000u) |
           (hostOrder << 24);
}

}  // namespace

bool SimClientTable::GetClientTable(std::vector<ClientRow>& rows) {
    rows.clear();
    // The fault is checked before the lock, so a failing call leaves rows empty and the network
    // not advanced.
    if (network_.FaultTable().ShouldFail("GetClientTable")) {
        network_.SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    std::lock_guard lock(network_.Lock());
    network_.Advance();
    const uint64_t phoneNow = network_.PhoneTime();
    const DWORD tickNow = network_.ClockService().GetTickCount();
    // Phone time to the tick count it had then; the tick count wraps, so does this.
    auto tickAt = [&](uint64_t phoneMs) { return static_cast<DWORD>(tickNow - (phoneNow - phoneMs)); };
    const ClientTraffic& traffic = network_.Sharing().Traffic();
    for (const ClientState& client : network_.ClientsLocked()) {
        // Clients the traffic record has never seen get no row.
        if (!traffic.Known(client.name)) continue;
        const ClientFigures f = traffic.Figures(client.name);
        ClientRow& row = rows.emplace_back();
        row.Name = client.name;
        row.Mac = client.mac;
        row.Address = client.address ? NetworkOrder(client.address) : 0;
        row.JoinedTick = tickAt(f.joined);
        row.LastActiveTick = tickAt(f.lastActive);
        row.BytesIn = f.bytesIn;
        row.BytesOut = f.bytesOut;
        row.Blocked = traffic.Blocked(client.mac);
    }
    return true;
}

}  // namespace platform::sim::net
