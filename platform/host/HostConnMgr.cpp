/*
 * Serves connection-manager calls over the host's links. Destinations are re-read from the
 * registry on each use, and each established request is stored under the handle it returns. Update
 * moves requests between statuses from the link's carrier and addresses; it runs from the timer
 * that Start sets and at the start of the status and detailed-status calls. Every change goes
 * through SetStatusLocked, which signals the handle and posts the request's message. mutex_ guards
 * requests_, while registry and link refreshes stay outside it.
 */
#include "platform/host/HostConnMgr.h"

#include <cstring>
#include <ctime>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/host/HostLinks.h"
#include "platform/sim/HandleTable.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SimConnMgr.h"

namespace platform::host {
namespace {

constexpr DWORD kTimerMs = 100;
constexpr const char* kConnectionsKey =
    "Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections";
// The Unix epoch as a FILETIME count of 100 ns ticks; seconds since then are scaled by 10,000,000
// and added to it.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

// Widens each byte to one UTF-16 unit of the same value, so bytes above 0x7F become Latin-1 code
// points and are not decoded as UTF-8.
std::u16string Wide(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text) out.push_back(c);
    return out;
}

}  // namespace

// Waitable behind each request's handle: set on every status change, cleared once a wait on it is
// satisfied.
class HostConnMgr::ConnectionObject : public platform::sim::Waitable {
public:
    bool IsSignalled() const override { return signalled; }
    void OnWaitSatisfied() override { signalled = false; }
    bool signalled = false;
};

HostConnMgr::HostConnMgr(Registry& registry, HostLinks& links, platform::sim::HandleTable& handles,
                         MessageLoop& loop, Clock& clock)
    : registry_(registry), links_(links), handles_(handles), loop_(loop), clock_(clock) {}

// Stops the timer before the requests go, then closes every handle still held by a request.
HostConnMgr::~HostConnMgr() {
    if (timer_) loop_.KillTimer(timer_);
    std::lock_guard lock(mutex_);
    for (auto& [handle, request] : requests_) handles_.Close(handle);
}

// Calling it again keeps the existing timer.
void HostConnMgr::Start() {
    if (timer_ == 0) timer_ = loop_.SetTimer(kTimerMs, [this] { Update(); });
}

// A subkey is kept when at least one of its two GUIDs parses; the missing one becomes the zero
// GUID, and a missing DeviceName falls back to "Cellular Line".
std::vector<HostConnMgr::Destination> HostConnMgr::Destinations() {
    platform::sim::net::RegistryAccess reg(registry_);
    std::vector<Destination> out;
    for (const std::string& name : reg.SubKeys(kConnectionsKey)) {
        const std::string key = std::string(kConnectionsKey) + "\\" + name;
        auto guid = platform::sim::net::ParseBracedGuid(reg.ReadString(key, "ConnectionGUID").value_or(""));
        auto dest = platform::sim::net::ParseBracedGuid(reg.ReadString(key, "DestId").value_or(""));
        if (!guid && !dest) continue;
        Destination d;
        d.name = name;
        d.connectionGuid = guid.value_or(GUID{});
        d.destId = dest.value_or(GUID{});
        d.line = reg.ReadString(key, "DeviceName").value_or("Cellular Line");
        out.push_back(d);
    }
    return out;
}

// Up only when the engine name is known, the link has carrier and it has at least one address.
bool HostConnMgr::LineUp(const std::string& line) {
    auto link = links_.ByEngineName(line);
    return link && link->state.carrier && !link->addresses.empty();
}

// The caller holds mutex_. Repeating the current status does nothing, so no duplicate signal or
// message is sent; since restarts on every change and is what the connect limit is measured from.
void HostConnMgr::SetStatusLocked(Request& request, DWORD status) {
    if (request.status == status) return;
    request.status = status;
    request.since = clock_.GetTickCount();
    auto object = request.object;
    handles_.Update([object] { object->signalled = true; });
    if (request.window != 0) loop_.PostMessage(request.window, request.message, status, static_cast<LPARAM>(request.lParam));
}

// A destination matches only when the caller set the GUIDDESTNET flag; either stored GUID may
// match, and the last match wins.
HRESULT HostConnMgr::ConnMgrEstablishConnection(const CONNMGR_CONNECTIONINFO* info, HANDLE* connection) {
    if (!info || !connection || info->cbSize != sizeof(CONNMGR_CONNECTIONINFO)) return E_INVALIDARG;
    std::optional<Destination> found;
    for (const Destination& d : Destinations())
        if ((info->dwParams & CONNMGR_PARAM_GUIDDESTNET) &&
            (d.connectionGuid == info->guidDestNet || d.destId == info->guidDestNet))
            found = d;
    if (!found) return E_INVALIDARG;
    // A destination whose line this host does not have cannot be waited for.
    links_.Refresh();
    if (!links_.ByEngineName(found->line)) return E_FAIL;
    std::lock_guard lock(mutex_);
    Request request;
    request.object = std::make_shared<ConnectionObject>();
    const HANDLE handle = handles_.Add(request.object);
    request.destination = *found;
    request.window = info->hWnd;
    request.message = info->uMsg;
    request.lParam = info->lParam;
    // Works on the stored copy; a new request starts UNKNOWN, so this first change always signals
    // and stamps since.
    Request& stored = requests_[handle] = request;
    SetStatusLocked(stored, CONNMGR_STATUS_WAITINGCONNECTION);
    *connection = handle;
    return S_OK;
}

// now is read once for all requests. The unsigned difference survives tick wraparound: since
// 0xFFFFFF00 and now 0x100 give 0x200 (512 ms). Failed and link-failed statuses have no way out
// here.
void HostConnMgr::Update() {
    links_.Refresh();
    const DWORD now = clock_.GetTickCount();
    std::lock_guard lock(mutex_);
    for (auto& [handle, request] : requests_) {
        const bool up = LineUp(request.destination.line);
        if (request.status == CONNMGR_STATUS_WAITINGCONNECTION) {
            if (up)
                SetStatusLocked(request, CONNMGR_STATUS_CONNECTED);
            else if (now - request.since > kConnectLimitMs)
                SetStatusLocked(request, CONNMGR_STATUS_CONNECTIONFAILED);
        } else if (request.status == CONNMGR_STATUS_CONNECTED && !up) {
            SetStatusLocked(request, CONNMGR_STATUS_CONNECTIONLINKFAILED);
        }
    }
}

// Runs Update first so the answer reflects the link as it is now.
HRESULT HostConnMgr::ConnMgrConnectionStatus(HANDLE connection, DWORD* status) {
    if (!status) return E_INVALIDARG;
    Update();
    std::lock_guard lock(mutex_);
    auto it = requests_.find(connection);
    if (it == requests_.end()) return E_HANDLE_HR;
    *status = it->second.status;
    return S_OK;
}

// The cache time is not used; the handle is closed and the request dropped at once.
HRESULT HostConnMgr::ConnMgrReleaseConnection(HANDLE connection, LONG) {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(connection);
    if (it == requests_.end()) return E_HANDLE_HR;
    handles_.Close(connection);
    requests_.erase(it);
    return S_OK;
}

// Two-call pattern: a null or short buffer gets the needed size and E_INSUFFICIENT_BUFFER_HR.
// Layout: all entries first, then each text zero-terminated and padded to 8 bytes.
HRESULT HostConnMgr::ConnMgrQueryDetailedStatus(BYTE* buffer, DWORD* size) {
    if (!size) return E_INVALIDARG;
    Update();
    struct Item {
        Destination d;
        DWORD status;
    };
    std::vector<Item> items;
    {
        const std::vector<Destination> destinations = Destinations();
        std::lock_guard lock(mutex_);
        for (const Destination& d : destinations) {
            DWORD status = CONNMGR_STATUS_DISCONNECTED;
            // The last request for the same destination name decides; a destination with none is
            // DISCONNECTED.
            for (const auto& [handle, request] : requests_)
                if (request.destination.name == d.name) status = request.status;
            items.push_back({d, status});
        }
    }
    // Rounds up to a multiple of 8; a name of 8 characters needs 18 bytes and takes 24.
    auto align = [](size_t n) { return (n + 7) & ~size_t(7); };
    size_t need = items.size() * sizeof(CONNMGR_CONNECTION_DETAILED_STATUS);
    for (const Item& item : items) need += align((item.d.name.size() + 1) * 2) + align((item.d.line.size() + 1) * 2);
    if (buffer == nullptr || *size < need) {
        *size = static_cast<DWORD>(need);
        return E_INSUFFICIENT_BUFFER_HR;
    }
    // Built in zeroed, 8-byte-aligned scratch and copied in one go. The zero fill supplies each
    // text's terminator, and pointers are computed as addresses in the caller's buffer, so they
    // stay valid after the copy.
    std::vector<uint64_t> scratch((need + 7) / 8, 0);
    BYTE* work = reinterpret_cast<BYTE*>(scratch.data());
    auto* entries = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(work);
    size_t textAt = items.size() * sizeof(CONNMGR_CONNECTION_DETAILED_STATUS);
    auto put = [&](const std::string& s) {
        const std::u16string w = Wide(s);
        std::memcpy(work + textAt, w.data(), w.size() * 2);
        auto* inCaller = reinterpret_cast<const char16_t*>(buffer + textAt);
        textAt += align((s.size() + 1) * 2);
        return inCaller;
    };
    auto* callerEntries = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer);
    // Every entry gets the current time as its last connect time, in whole seconds.
    const uint64_t fileTime = kUnixEpochFileTime + static_cast<uint64_t>(std::time(nullptr)) * 10000000ull;
    for (size_t i = 0; i < items.size(); ++i) {
        auto& e = entries[i];
        e.cbSize = sizeof(CONNMGR_CONNECTION_DETAILED_STATUS);
        // Compares the high nibble, so any status in the connected group counts; only then is the
        // adapter name flagged, though it is always written.
        const bool connected = (items[i].status & 0xF0) == CONNMGR_STATUS_CONNECTED;
        e.dwParams = CONNMGRDETAILEDSTATUS_PARAM_TYPE | CONNMGRDETAILEDSTATUS_PARAM_DESTNET |
                     CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION | (connected ? CONNMGRDETAILEDSTATUS_PARAM_ADAPTERNAME : 0);
        e.dwType = CONNMGR_TYPE_CELLULAR;
        e.guidDestNet = items[i].d.destId;
        e.szDescription = put(items[i].d.name);
        e.szAdapterName = put(items[i].d.line);
        e.dwConnectionStatus = items[i].status;
        e.LastConnectTime = fileTime;
        e.pNext = i + 1 < items.size() ? callerEntries + i + 1 : nullptr;
    }
    std::memcpy(buffer, work, need);
    *size = static_cast<DWORD>(need);
    return S_OK;
}

}  // namespace platform::host
