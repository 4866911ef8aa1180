// The cellular side: the cell network, roaming and the lines the connection manager
// holds.
#include "platform/sim/net/PhoneNetwork.h"

#include "platform/sim/net/RegistryAccess.h"

namespace platform::sim::net {

namespace {

// The key under HKLM whose "Status" DWORD holds roaming in bit 0x200, so roaming is read and
// written in the registry rather than kept in a member.
constexpr const char* kPhoneStatusKey = "System\\State\\Phone";
constexpr DWORD kRoamingBit = 0x200;

}  // namespace

void PhoneNetwork::SetCellNetwork(CellNetwork state) {
    {
        std::lock_guard lock(mutex_);
        // Advance runs before the state changes, so traffic up to now is counted under the old
        // cell network state.
        Advance();
        SyncLocked();
        cellNetwork_ = state;
        SaveWorldLocked();
    }
    // Listeners run only after the lock is released, as the header promises.
    Notify();
}

void PhoneNetwork::SetRoaming(bool roaming) {
    {
        std::lock_guard lock(mutex_);
        RegistryAccess reg(registry_);
        // A missing Status value reads as 0. Read-modify-write keeps the other bits: for example,
        // 0x041 with roaming on becomes 0x241, and with roaming off stays 0x041.
        DWORD status = reg.ReadDword(kPhoneStatusKey, "Status").value_or(0);
        status = roaming ? (status | kRoamingBit) : (status & ~kRoamingBit);
        // Roaming needs no SaveWorldLocked, because the registry itself is where it is kept.
        reg.WriteDword(kPhoneStatusKey, "Status", status);
    }
    Notify();
}

CellularState PhoneNetwork::Cellular() const {
    std::lock_guard lock(mutex_);
    CellularState state;
    state.network = cellNetwork_;
    RegistryAccess reg(registry_);
    state.roaming = (reg.ReadDword(kPhoneStatusKey, "Status").value_or(0) & kRoamingBit) != 0;
    // The line reported is the last present cellular adapter in profile order; it stays empty when
    // none is present.
    for (const auto& adapter : adapters_)
        if (adapter.spec.kind == AdapterKind::Cellular && adapter.present)
            state.connectedLine = adapter.spec.name;
    return state;
}

bool PhoneNetwork::SetLineConnected(std::string_view line, bool connected) {
    {
        std::lock_guard lock(mutex_);
        Advance();
        SyncLocked();
        AdapterState* adapter = FindLocked(line);
        // Unknown names and non-cellular adapters leave everything unchanged, and listeners are
        // not notified.
        if (!adapter || adapter->spec.kind != AdapterKind::Cellular) return false;
        // Presence is set directly here instead of through a trigger; UpdatePresenceLocked then
        // brings the line up or down.
        adapter->present = connected;
        UpdatePresenceLocked(*adapter);
        SaveWorldLocked();
    }
    Notify();
    return true;
}

}  // namespace platform::sim::net
