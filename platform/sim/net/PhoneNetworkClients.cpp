// The clients on the target network: joining and leaving.
#include "platform/sim/net/PhoneNetwork.h"

#include <algorithm>

#include "platform/sim/net/PhoneNetworkText.h"
#include "platform/sim/net/SharingService.h"
#include "platform/sim/net/WifiNetworks.h"
#include "platform/sim/net/WorldStore.h"

namespace platform::sim::net {

using namespace nettext;

bool PhoneNetwork::JoinClient(const ClientState& client, std::string* error) {
    // The name is trimmed before any check, so " Laptop " joins as "Laptop".
    std::string name = Trim(client.name);
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (name.empty()) return fail("client name is empty");
    if (name.size() > 63) return fail("client name is longer than 63 characters");
    // Bytes are compared as unsigned, so control characters, backslash and double quote are
    // refused while bytes 0x80 and above pass.
    for (unsigned char c : name)
        if (c < 0x20 || c == '\\' || c == '"') return fail("client name holds a character that is not allowed");
    {
        std::lock_guard lock(mutex_);
        Advance();
        SyncLocked();
        // Duplicates are compared ignoring case, so "laptop" is refused while "Laptop" is joined.
        for (const auto& existing : clients_)
            if (EqualNoCase(existing.name, name)) return fail("a client of that name is already there");
        ClientState added = client;
        added.name = name;
        // Any address in the given state is dropped, because a client starts without a lease.
        added.address = 0;
        // An all-zero MAC means none was given. One is then derived from "client:" plus the name,
        // so the same name yields the same MAC each time.
        if (added.mac == MacAddress{}) added.mac = DerivedMac("client:" + name);
        // Only the digest is kept, in memory and in the database.
        if (!added.key.empty()) added.keyDigest = WifiNetworks::KeyDigest(added.key);
        added.key.clear();
        clients_.push_back(added);
        SaveWorldLocked();
    }
    Notify();
    return true;
}

bool PhoneNetwork::LeaveClient(std::string_view name) {
    {
        std::lock_guard lock(mutex_);
        Advance();
        SyncLocked();
        // The lookup trims and ignores case, matching JoinClient; SetClientRate below ignores case
        // but does not trim.
        auto it = std::find_if(clients_.begin(), clients_.end(),
                               [&](const ClientState& c) { return EqualNoCase(c.name, Trim(name)); });
        if (it == clients_.end()) return false;
        std::string gone = it->name;
        clients_.erase(it);
        // The sharing service hears of the departure while the lock is still held and before the
        // database row goes.
        sharing_->OnClientLeft(gone);
        // Only this client's row is deleted and the version bumped, in one batch, instead of
        // saving the whole world.
        if (store_) store_->Batch([&] {
            store_->BumpVersion();
            store_->DeleteClient(gone);
        });
    }
    Notify();
    return true;
}

std::vector<ClientState> PhoneNetwork::Clients() const {
    std::lock_guard lock(mutex_);
    // The const reader still runs Advance, as every reader does, so the returned clients reflect
    // the clock's now.
    const_cast<PhoneNetwork*>(this)->Advance();
    return clients_;
}

bool PhoneNetwork::SetClientRate(std::string_view name, DWORD rate) {
    {
        std::lock_guard lock(mutex_);
        // The traffic so far runs at the old rate.
        Advance();
        SyncLocked();
        auto it = std::find_if(clients_.begin(), clients_.end(),
                               [&](const ClientState& c) { return EqualNoCase(c.name, name); });
        // Any rate is taken, including 0 for an idle client.
        if (it == clients_.end()) return false;
        it->rate = rate;
        SaveWorldLocked();
    }
    Notify();
    return true;
}

}  // namespace platform::sim::net
