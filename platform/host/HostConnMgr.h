#pragma once
// The connection manager over the host's uplink. A destination (the registry keys below
// …\ConnMgr\Providers\{7C4B7A38-…}\Connections) dials the link the engine knows as its
// DeviceName ("Cellular Line": the host's first cellular link). "Connect" does not dial
// anything: the request waits (0x40) until the link has carrier and an IPv4 address,
// then it is connected (0x10); a link that never comes up fails the request (0x21) after
// kConnectLimitMs; a connected link that loses its carrier or address drops it (0x2A),
// and the engine's reconnect applies. Each change signals the request's handle and posts
// the status message to the request's window.
//
// Transitions run on a 100 ms timer on the loop (Start) and on each call.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ConnMgr.h"

namespace platform {
class Clock;
class MessageLoop;
class Registry;
}  // namespace platform

namespace platform::sim {
class HandleTable;
}

namespace platform::host {

class HostLinks;

class HostConnMgr : public ConnMgr {
public:
    static constexpr DWORD kConnectLimitMs = 60000;

    HostConnMgr(Registry& registry, HostLinks& links, platform::sim::HandleTable& handles, MessageLoop& loop,
                Clock& clock);
    ~HostConnMgr() override;

    void Start();

    HRESULT ConnMgrEstablishConnection(const CONNMGR_CONNECTIONINFO* info, HANDLE* connection) override;
    HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status) override;
    HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cacheMs) override;
    HRESULT ConnMgrQueryDetailedStatus(BYTE* buffer, DWORD* size) override;

    void Update();

private:
    class ConnectionObject;
    struct Destination {
        std::string name;
        GUID connectionGuid{};
        GUID destId{};
        std::string line;
    };
    struct Request {
        std::shared_ptr<ConnectionObject> object;
        Destination destination;
        DWORD status = CONNMGR_STATUS_UNKNOWN;
        DWORD since = 0;
        DWORD window = 0;
        UINT message = 0;
        DWORD lParam = 0;
    };
    std::vector<Destination> Destinations();
    bool LineUp(const std::string& line);
    void SetStatusLocked(Request& request, DWORD status);

    Registry& registry_;
    HostLinks& links_;
    platform::sim::HandleTable& handles_;
    MessageLoop& loop_;
    Clock& clock_;
    std::mutex mutex_;
    std::map<HANDLE, Request> requests_;
    TimerId timer_ = 0;
};

}  // namespace platform::host
