/*
 * Models the connection manager over the network model. Destinations come from registry keys, and
 * each request gets a handle in the shared handle table and a status record in requests_. Update
 * moves due requests to connected or failed and drops connected ones when the cell network goes
 * down, bringing the cellular line up or down to match. Update runs from a 100 ms loop timer, from
 * the network's change listener and at the start of the establish, status and detailed-status
 * calls. mutex_ guards requests_, and line changes on the network model are made only after it is
 * released.
 */
#include "platform/sim/net/SimConnMgr.h"

#include <cstring>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/sim/Faults.h"
#include "platform/sim/HandleTable.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/RegistryAccess.h"
#include "platform/sim/net/SharingService.h"

namespace platform::sim::net {
namespace {

// Period of the transition timer armed by Start.
constexpr DWORD kTimerMs = 100;

// Parses the whole text as hex digits of either case and fails on empty text or any other
// character, leaving value untouched. Callers pass at most 12 digits, so the 64-bit result cannot
// overflow.
bool HexValue(std::string_view text, uint64_t* value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return false;
        v = v << 4 | static_cast<uint64_t>(d);
    }
    *value = v;
    return true;
}

// Widens each byte to one UTF-16 unit of the same value, so a multi-byte UTF-8 sequence becomes
// one unit per byte. No terminator is added.
std::u16string Wide(std::string_view text) {
    std::u16string out;
    for (unsigned char c : text) out.push_back(c);
    return out;
}

}  // namespace

// Needs the exact 38-character form with dashes at body positions 8, 13, 18 and 23. The last two
// groups fill Data4 high byte first, so "...-80F6-5DA7870BB1AA}" gives Data4 80 F6 5D A7 87 0B B1
// AA.
std::optional<GUID> ParseBracedGuid(std::string_view text) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    std::string_view body = text.substr(1, 36);
    if (body[8] != '-' || body[13] != '-' || body[18] != '-' || body[23] != '-') return std::nullopt;
    uint64_t a, b, c, d, e;
    if (!HexValue(body.substr(0, 8), &a) || !HexValue(body.substr(9, 4), &b) ||
        !HexValue(body.substr(14, 4), &c) || !HexValue(body.substr(19, 4), &d) ||
        !HexValue(body.substr(24, 12), &e))
        return std::nullopt;
    GUID g{};
    g.Data1 = static_cast<uint32_t>(a);
    g.Data2 = static_cast<uint16_t>(b);
    g.Data3 = static_cast<uint16_t>(c);
    g.Data4[0] = static_cast<uint8_t>(d >> 8);
    g.Data4[1] = static_cast<uint8_t>(d);
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(e >> (40 - 8 * i));
    return g;
}

// The request's waitable side: auto-reset, signalled at each status change.
class SimConnMgr::ConnectionObject : public Waitable {
public:
    bool IsSignalled() const override { return signalled; }
    void OnWaitSatisfied() override { signalled = false; }
    bool signalled = false;
};

SimConnMgr::SimConnMgr(PhoneNetwork& network, HandleTable& handles, MessageLoop& loop)
    : network_(network), handles_(handles), loop_(loop), alive_(std::make_shared<bool>(true)) {
    // The listener holds only a weak_ptr; once this object and alive_ are destroyed, lock() yields
    // null and Update is no longer called.
    std::weak_ptr<bool> alive = alive_;
    network_.AddChangeListener([this, alive] {
        if (alive.lock()) Update();
    });
}

SimConnMgr::~SimConnMgr() {
    *alive_ = false;
    // Stops the timer so its callback cannot run on a destroyed object, then closes the handle of
    // every request still open.
    Stop();
    std::lock_guard lock(mutex_);
    for (auto& [handle, request] : requests_) handles_.Close(handle);
}

void SimConnMgr::Start() {
    // Arms at most one timer; Stop resets timer_ so a later Start can arm it again.
    if (timer_ == 0) timer_ = loop_.SetTimer(kTimerMs, [this] { Update(); });
}

void SimConnMgr::Stop() {
    if (timer_ != 0) loop_.KillTimer(timer_);
    timer_ = 0;
}

// Records the error on the network model and returns the HRESULT, so every failure path reports
// both.
HRESULT SimConnMgr::Fail(HRESULT result, DWORD error) {
    network_.SetLastError(error);
    return result;
}

// Reads destinations afresh from the registry on each call; a key with neither a parsable
// ConnectionGUID nor a parsable DestId is skipped.
std::vector<Destination> SimConnMgr::Destinations() {
    RegistryAccess reg(network_.RegistryService());
    std::vector<Destination> out;
    auto cellular = network_.AdapterNames(AdapterKind::Cellular);
    for (const auto& name : reg.SubKeys(kConnectionsKey)) {
        std::string key = std::string(kConnectionsKey) + "\\" + name;
        Destination d;
        d.name = name;
        auto guid = ParseBracedGuid(reg.ReadString(key, "ConnectionGUID").value_or(""));
        auto dest = ParseBracedGuid(reg.ReadString(key, "DestId").value_or(""));
        if (!guid && !dest) continue;
        d.connectionGuid = guid.value_or(GUID{});
        d.destId = dest.value_or(GUID{});
        std::string device = reg.ReadString(key, "DeviceName").value_or("");
        // The line is the cellular adapter named by DeviceName, else the first cellular adapter;
        // with none it stays empty and ConnMgrEstablishConnection rejects the destination.
        for (const auto& line : cellular)
            if (line == device) d.line = line;
        if (d.line.empty() && !cellular.empty()) d.line = cellular.front();
        out.push_back(d);
    }
    return out;
}

void SimConnMgr::SetStatusLocked(Request& request, DWORD status) {
    // An unchanged status is a no-op, so the handle is signalled and the window posted only on
    // real transitions.
    if (request.status == status) return;
    request.status = status;
    auto object = request.object;
    handles_.Update([object] { object->signalled = true; });
    if (request.window != 0)
        loop_.PostMessage(request.window, request.message, status,
                          static_cast<LPARAM>(request.lParam));
}

// Any status in the connected group (same upper nibble as CONNMGR_STATUS_CONNECTED) holds the
// line. `except` leaves out the request being released.
bool SimConnMgr::LineHeldLocked(const std::string& line, HANDLE except) const {
    for (const auto& [handle, request] : requests_)
        if (handle != except && request.destination.line == line &&
            (request.status & 0xF0) == CONNMGR_STATUS_CONNECTED)
            return true;
    return false;
}

HRESULT SimConnMgr::ConnMgrEstablishConnection(const CONNMGR_CONNECTIONINFO* info,
                                               HANDLE* connection) {
    // The fault check precedes argument checks, so an injected fault fails even a malformed call.
    if (network_.FaultTable().ShouldFail("ConnMgrEstablishConnection"))
        return Fail(E_FAIL, ERROR_GEN_FAILURE);
    if (!info || !connection || info->cbSize != sizeof(CONNMGR_CONNECTIONINFO))
        return Fail(E_INVALIDARG, ERROR_INVALID_PARAMETER);
    std::optional<Destination> found;
    // Only calls flagged CONNMGR_PARAM_GUIDDESTNET can match, and the GUID may equal either
    // ConnectionGUID or DestId. When several destinations match, the last one in registry order
    // wins.
    for (const auto& d : Destinations())
        if ((info->dwParams & CONNMGR_PARAM_GUIDDESTNET) &&
            (d.connectionGuid == info->guidDestNet || d.destId == info->guidDestNet))
            found = d;
    if (!found || found->line.empty()) return Fail(E_INVALIDARG, ERROR_NOT_FOUND);
    // Refusal fails at once; a network that is merely down still creates the request, which fails
    // when due.
    if (network_.Cellular().network == CellNetwork::Refuse) return Fail(E_FAIL, ERROR_GEN_FAILURE);

    // Update takes mutex_ itself, so it runs before the lock here; it settles older requests so
    // the held-line check sees current statuses.
    Update();
    std::lock_guard lock(mutex_);
    Request request;
    request.object = std::make_shared<ConnectionObject>();
    request.handle = handles_.Add(request.object);
    request.destination = *found;
    request.window = info->hWnd;
    request.message = info->uMsg;
    request.lParam = info->lParam;
    // Starting from unknown makes the switch to waiting below a real change, so it signals the
    // handle and posts the first message.
    request.status = CONNMGR_STATUS_UNKNOWN;
    // A line another request already holds is there at once.
    bool held = LineHeldLocked(found->line, 0);
    // Example: a 3000 ms connect delay at phone time 10000 gives due 13000, and the first Update
    // at or after 13000 connects. A held line gets due = now, so the next Update connects it.
    request.due = network_.PhoneTime() + (held ? 0 : network_.CellularConfig().connectDelayMs);
    // The status is set on the stored record, so the signal and message refer to what requests_
    // holds.
    auto& stored = requests_[request.handle] = request;
    SetStatusLocked(stored, CONNMGR_STATUS_WAITINGCONNECTION);
    *connection = stored.handle;
    return S_OK;
}

void SimConnMgr::Update() {
    // Advances the network model first so PhoneTime and the cell state are current.
    network_.Advance();
    CellNetwork cell = network_.Cellular().network;
    uint64_t now = network_.PhoneTime();
    std::vector<std::pair<std::string, bool>> lines;
    {
        std::lock_guard lock(mutex_);
        for (auto& [handle, request] : requests_) {
            // due is cleared as the request leaves waiting, so this transition happens once;
            // afterwards only the link-failure branch applies.
            if (request.status == CONNMGR_STATUS_WAITINGCONNECTION && request.due != 0 &&
                now >= request.due) {
                request.due = 0;
                if (cell == CellNetwork::Up) {
                    SetStatusLocked(request, CONNMGR_STATUS_CONNECTED);
                    lines.emplace_back(request.destination.line, true);
                } else {
                    SetStatusLocked(request, CONNMGR_STATUS_CONNECTIONFAILED);
                }
            } else if ((request.status & 0xF0) == CONNMGR_STATUS_CONNECTED && cell != CellNetwork::Up) {
                SetStatusLocked(request, CONNMGR_STATUS_CONNECTIONLINKFAILED);
                lines.emplace_back(request.destination.line, false);
            }
        }
    }
    // Line changes wait until mutex_ is released: if SetLineConnected notifies listeners, the one
    // registered in the constructor re-enters Update, which takes mutex_. Adapters already in the
    // wanted state are left alone.
    for (const auto& [line, up] : lines) {
        auto adapter = network_.FindAdapter(line);
        if (adapter && adapter->present != up) network_.SetLineConnected(line, up);
    }
}

HRESULT SimConnMgr::ConnMgrConnectionStatus(HANDLE connection, DWORD* status) {
    if (network_.FaultTable().ShouldFail("ConnMgrConnectionStatus"))
        return Fail(E_FAIL, ERROR_GEN_FAILURE);
    if (!status) return Fail(E_INVALIDARG, ERROR_INVALID_PARAMETER);
    Update();
    std::lock_guard lock(mutex_);
    auto it = requests_.find(connection);
    // Unknown handles, released ones included, give E_HANDLE_HR with ERROR_INVALID_HANDLE.
    if (it == requests_.end()) return Fail(E_HANDLE_HR, ERROR_INVALID_HANDLE);
    *status = it->second.status;
    return S_OK;
}

HRESULT SimConnMgr::ConnMgrReleaseConnection(HANDLE connection, LONG cacheMs) {
    if (network_.FaultTable().ShouldFail("ConnMgrReleaseConnection"))
        return Fail(E_FAIL, ERROR_GEN_FAILURE);
    std::string line;
    bool lineDown = false;
    {
        std::lock_guard lock(mutex_);
        auto it = requests_.find(connection);
        if (it == requests_.end()) return Fail(E_HANDLE_HR, ERROR_INVALID_HANDLE);
        line = it->second.destination.line;
        // Decided before the record is erased and leaving this request out: the line goes down
        // only when no other request holds it connected.
        lineDown = !LineHeldLocked(line, connection);
        handles_.Close(connection);
        requests_.erase(it);
    }
    // The cache time would keep an idle line up for reuse; the engine asks for 0.
    if (lineDown) {
        auto adapter = network_.FindAdapter(line);
        if (adapter && adapter->present) network_.SetLineConnected(line, false);
    }
    return S_OK;
}

// Builds one CONNMGR_CONNECTION_DETAILED_STATUS per registry destination, linked through pNext,
// with each description and adapter-name text placed after all the entries.
HRESULT SimConnMgr::ConnMgrQueryDetailedStatus(BYTE* buffer, DWORD* size) {
    if (network_.FaultTable().ShouldFail("ConnMgrQueryDetailedStatus"))
        return Fail(E_FAIL, ERROR_GEN_FAILURE);
    if (!size) return Fail(E_INVALIDARG, ERROR_INVALID_PARAMETER);
    Update();
    auto destinations = Destinations();
    struct Item {
        Destination d;
        DWORD status;
    };
    std::vector<Item> items;
    {
        std::lock_guard lock(mutex_);
        for (const auto& d : destinations) {
            DWORD status = CONNMGR_STATUS_DISCONNECTED;
            // A destination's status is that of the last request naming it in handle order; with
            // no request it is disconnected.
            for (const auto& [handle, request] : requests_)
                if (request.destination.name == d.name) status = request.status;
            items.push_back({d, status});
        }
    }
    // Entries first, then their texts, all 8-byte aligned.
    auto align = [](size_t n) { return (n + 7) & ~size_t(7); };
    // Example: one destination "Internet" on line "Cell" needs one entry plus 24 bytes for the
    // name (9 units, 18 bytes rounded up) and 16 for the line (5 units, 10 bytes).
    size_t need = items.size() * sizeof(CONNMGR_CONNECTION_DETAILED_STATUS);
    for (const auto& item : items)
        need += align((item.d.name.size() + 1) * 2) + align((item.d.line.size() + 1) * 2);
    // A null buffer or short size returns the needed size through size, so callers can ask once
    // and call again.
    if (buffer == nullptr || *size < need) {
        *size = static_cast<DWORD>(need);
        return Fail(E_INSUFFICIENT_BUFFER_HR, ERROR_INSUFFICIENT_BUFFER);
    }
    // Built in aligned scratch with pointers into the caller's buffer, then copied:
    // the caller's buffer need not be aligned.
    std::vector<uint64_t> scratch((need + 7) / 8, 0);
    BYTE* work = reinterpret_cast<BYTE*>(scratch.data());
    auto* entries = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(work);
    size_t textAt = items.size() * sizeof(CONNMGR_CONNECTION_DETAILED_STATUS);
    auto put = [&](const std::string& s) {
        std::u16string w = Wide(s);
        // Only the characters are copied; the terminator comes from the zeroed scratch, and the
        // aligned length always leaves room for it.
        std::memcpy(work + textAt, w.data(), w.size() * 2);
        // The returned pointer addresses the same offset in the caller's buffer, so it is valid
        // after the final copy.
        auto* inCaller = reinterpret_cast<const char16_t*>(buffer + textAt);
        textAt += align((s.size() + 1) * 2);
        return inCaller;
    };
    auto* callerEntries = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer);
    for (size_t i = 0; i < items.size(); ++i) {
        auto& e = entries[i];
        e.cbSize = sizeof(CONNMGR_CONNECTION_DETAILED_STATUS);
        // The adapter-name flag is set only for the connected group, though the text is written
        // either way.
        bool connected = (items[i].status & 0xF0) == CONNMGR_STATUS_CONNECTED;
        e.dwParams = CONNMGRDETAILEDSTATUS_PARAM_TYPE | CONNMGRDETAILEDSTATUS_PARAM_DESTNET |
                     CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION |
                     (connected ? CONNMGRDETAILEDSTATUS_PARAM_ADAPTERNAME : 0);
        e.dwType = CONNMGR_TYPE_CELLULAR;
        e.guidDestNet = items[i].d.destId;
        e.szDescription = put(items[i].d.name);
        e.szAdapterName = put(items[i].d.line);
        e.dwConnectionStatus = items[i].status;
        // LastConnectTime is the current phone time as a file time, not the moment of connecting.
        e.LastConnectTime = SharingService::FileTimeOf(network_.PhoneTime());
        // pNext points into the caller's buffer; null ends the chain.
        e.pNext = i + 1 < items.size() ? callerEntries + i + 1 : nullptr;
    }
    std::memcpy(buffer, work, need);
    *size = static_cast<DWORD>(need);
    return S_OK;
}

size_t SimConnMgr::HeldCountForTesting() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

}  // namespace platform::sim::net
