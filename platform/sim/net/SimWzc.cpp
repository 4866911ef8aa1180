/*
 * Answers wireless zero configuration queries about the phone's Wi-Fi adapter, using the network
 * model and the Wi-Fi settings in the registry. It also exports the query and its release as named
 * library entries. QueryInterface fills only the requested fields it can and reports which ones it
 * filled in outFlags. The buffers it hands out are held in allocations_ under their data pointer
 * until DeleteIntfObj frees them, and mutex_ guards only that map.
 */
#include "platform/sim/net/SimWzc.h"

#include <cstring>

#include "platform/Text.h"
#include "platform/sim/Faults.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/WifiNetworks.h"

namespace platform::sim::net {

// The vector is moved into a heap object that is never resized, so the returned pointer stays
// valid until Free erases its entry. That pointer is also the map key.
BYTE* SimWzc::Keep(std::vector<BYTE> bytes) {
    auto owned = std::make_unique<std::vector<BYTE>>(std::move(bytes));
    BYTE* data = owned->data();
    std::lock_guard lock(mutex_);
    allocations_[data] = std::move(owned);
    return data;
}

// A null pointer, or one that is not in the map, changes nothing, because erasing a missing key
// does nothing.
void SimWzc::Free(const void* data) {
    if (!data) return;
    std::lock_guard lock(mutex_);
    allocations_.erase(data);
}

DWORD SimWzc::QueryInterface(const char16_t* server, DWORD inFlags, INTF_ENTRY* entry,
                             DWORD* outFlags) {
    auto fail = [&](DWORD error) {
        network_.SetLastError(error);
        return error;
    };
    if (network_.FaultTable().ShouldFail("WZCQueryInterface")) return fail(ERROR_GEN_FAILURE);
    if (!entry || !entry->wszGuid || !outFlags) return fail(ERROR_INVALID_PARAMETER);
    // Only this phone answers; a remote server name is not reachable.
    if (server && server[0] != 0) return fail(ERROR_NOT_SUPPORTED);
    std::u16string name;
    for (size_t i = 0; i < 260 && entry->wszGuid[i] != 0; ++i) name.push_back(entry->wszGuid[i]);
    std::string text = Narrow(name);
    auto adapter = network_.FindAdapter(text);
    if (!adapter) {
        // The caller may give the name without its "{GUID}\" prefix.
        for (const auto& a : network_.Adapters()) {
            std::string bus = a.spec.busName;
            auto cut = bus.rfind('\\');
            if (cut != std::string::npos && bus.substr(cut + 1) == text) adapter = a;
        }
    }
    if (!adapter || adapter->spec.kind != AdapterKind::Wifi || !adapter->present)
        return fail(ERROR_FILE_NOT_FOUND);

    WifiNetworks wifi(network_.RegistryService());
    auto served = wifi.Current();
    // Filter 1 admits access points only, so an ad-hoc network never counts as connected under it.
    // Filters 0 and 2 allow it.
    bool connected = adapter->up && served && wifi.Filter() != 1;
    DWORD out = 0;
    if (inFlags & INTF_MEDIASTATE) {
        // Media state 0 means connected and 1 means not connected. It is filled whenever it is
        // asked for, unlike the fields below, which stay untouched and unflagged when the adapter
        // is not connected.
        entry->ulMediaState = connected ? 0 : 1;
        out |= INTF_MEDIASTATE;
    }
    if ((inFlags & INTF_INFRAMODE) && connected) {
        entry->nInfraMode = 0;
        out |= INTF_INFRAMODE;
    }
    if ((inFlags & INTF_WEPSTATUS) && connected) {
        // Encryption 0 is WEP, so a WEP network reports 1 and an open network reports 0.
        entry->nWepStatus = served->encryption == 0 ? 0 : 1;
        out |= INTF_WEPSTATUS;
    }
    if ((inFlags & INTF_SSID) && connected) {
        std::vector<BYTE> ssid(served->ssid.begin(), served->ssid.end());
        entry->rdSSID.dwDataLen = static_cast<DWORD>(ssid.size());
        entry->rdSSID.pData = Keep(std::move(ssid));
        out |= INTF_SSID;
    }
    if ((inFlags & INTF_BSSID) && connected) {
        // An ad-hoc cell's BSSID: the adapter's address with the local bit set.
        std::vector<BYTE> bssid(adapter->spec.mac.begin(), adapter->spec.mac.end());
        // For example, an adapter address whose first byte is 00 yields a BSSID whose first byte
        // is 02. The other five bytes are copied unchanged.
        bssid[0] |= 0x02;
        entry->rdBSSID.dwDataLen = 6;
        entry->rdBSSID.pData = Keep(std::move(bssid));
        out |= INTF_BSSID;
    }
    if (inFlags & INTF_DESCR) {
        std::u16string descr = Widen(adapter->spec.description);
        // The description is stored as UTF-16 code units plus a zero terminator, two bytes each,
        // so a 5-unit description takes 12 bytes.
        std::vector<BYTE> bytes((descr.size() + 1) * 2, 0);
        std::memcpy(bytes.data(), descr.data(), descr.size() * 2);
        entry->wszDescr = reinterpret_cast<char16_t*>(Keep(std::move(bytes)));
        out |= INTF_DESCR;
    }
    *outFlags = out;
    return ERROR_SUCCESS;
}

// Only the three buffers QueryInterface can set are released. The fields are then cleared, so a
// second call passes null to Free and changes nothing.
void SimWzc::DeleteIntfObj(INTF_ENTRY* entry) {
    if (!entry) return;
    Free(entry->rdSSID.pData);
    Free(entry->rdBSSID.pData);
    Free(entry->wszDescr);
    entry->rdSSID = {};
    entry->rdBSSID = {};
    entry->wszDescr = nullptr;
}

std::map<std::string, std::unique_ptr<ProcEntry>> SimWzc::Entries() {
    std::map<std::string, std::unique_ptr<ProcEntry>> entries;
    entries["WZCQueryInterface"] = std::make_unique<TypedProc<WZCQueryInterfaceFn>>(
        [this](const char16_t* server, DWORD in, INTF_ENTRY* entry, DWORD* out) {
            return QueryInterface(server, in, entry, out);
        });
    entries["WZCDeleteIntfObj"] = std::make_unique<TypedProc<WZCDeleteIntfObjFn>>(
        [this](INTF_ENTRY* entry) { DeleteIntfObj(entry); });
    return entries;
}

size_t SimWzc::AllocationsForTesting() const {
    std::lock_guard lock(mutex_);
    return allocations_.size();
}

}  // namespace platform::sim::net
