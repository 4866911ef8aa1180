#pragma once
// The phone's connection manager. Destinations are the keys below
// HKLM\Comm\ConnMgr\Providers\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\Connections, each
// with ConnectionGUID and DestId (braced texts) and optionally DeviceName (the cellular
// line it dials; default the first cellular adapter of the network model).
// A request names the destination by ConnectionGUID (or DestId).
//
// Life of a request: 0x40 (waiting) at once, then after the profile's connect delay
// 0x10 (connected, the line comes up) — or 0x21 (failed) while the cell network is
// down. A held connection drops with 0x2A when the network goes down. While the
// network refuses, requests fail outright (E_FAIL). Each change signals the request's
// handle and posts 44440 (wParam = status, lParam = the record's lParam) to the
// record's window. Releasing the last holder of a line takes the line down; its
// traffic stops with it.
//
// Time: transitions fall due on the platform clock and are carried out by a 100 ms
// timer on the main thread (Start) or by any call into this object.
// Faults: "ConnMgrEstablishConnection", "ConnMgrConnectionStatus",
// "ConnMgrReleaseConnection", "ConnMgrQueryDetailedStatus".
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ConnMgr.h"

namespace platform {
class MessageLoop;
}

namespace platform::sim {
class HandleTable;
}

namespace platform::sim::net {

class PhoneNetwork;

struct Destination {
    std::string name;
    GUID connectionGuid{};
    GUID destId{};
    std::string line;
};

// "{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}" → GUID; nullopt when not braced or malformed.
std::optional<GUID> ParseBracedGuid(std::string_view text);

class SimConnMgr : public ConnMgr {
public:
    static constexpr const char* kConnectionsKey =
        "Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections";

    SimConnMgr(PhoneNetwork& network, HandleTable& handles, MessageLoop& loop);
    ~SimConnMgr() override;

    // Starts the transition timer; call on the loop's main thread.
    void Start();
    void Stop();

    HRESULT ConnMgrEstablishConnection(const CONNMGR_CONNECTIONINFO* info,
                                       HANDLE* connection) override;
    HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status) override;
    HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cacheMs) override;
    HRESULT ConnMgrQueryDetailedStatus(BYTE* buffer, DWORD* size) override;

    std::vector<Destination> Destinations();
    // Carries out transitions that have fallen due and reacts to the network state.
    void Update();
    size_t HeldCountForTesting() const;

private:
    class ConnectionObject;
    struct Request {
        HANDLE handle = 0;
        std::shared_ptr<ConnectionObject> object;
        Destination destination;
        DWORD status = CONNMGR_STATUS_WAITINGCONNECTION;
        uint64_t due = 0;  // phone time of the next transition, 0 = none
        DWORD window = 0;
        UINT message = 0;
        DWORD lParam = 0;
    };
    void SetStatusLocked(Request& request, DWORD status);
    bool LineHeldLocked(const std::string& line, HANDLE except) const;
    HRESULT Fail(HRESULT result, DWORD error);

    PhoneNetwork& network_;
    HandleTable& handles_;
    MessageLoop& loop_;
    mutable std::mutex mutex_;
    std::map<HANDLE, Request> requests_;
    TimerId timer_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace platform::sim::net
