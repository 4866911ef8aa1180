#pragma once
// HTTP GET in the shape of the phone's internet library. The request is made at
// HttpSendRequestA; InternetReadFile hands out the body. Only plain HTTP, no proxy, no
// redirects; host names and objects are checked so that they cannot change the request's
// URL or headers. Works only while the phone has a data connection.
//
// The host name resolves as the phone's resolver resolves it (SimResolver: the phone's
// own table, no name server). A loopback address is fetched through the host's network
// stack (libcurl, opened on the first such request; it is handed the address, so it
// resolves nothing itself, and its socket is opened only after LoopbackGate allowed the
// address); every other address is answered by the simulated internet (RemoteHosts).
// Time-outs are the session's options (connect, receive, data receive): in host time for
// a real request, against the simulated round trip otherwise.
//
// Faults: "InternetOpenA", "InternetConnectA", "HttpOpenRequestA", "HttpSendRequestA",
// "InternetReadFile", "InternetSetOptionW", "InternetCloseHandle".
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Internet.h"
#include "platform/sim/device/LoopbackGate.h"

namespace platform {
class Threads;
}

namespace platform::sim::device {

class DeviceWorld;

inline constexpr LONG ERROR_INTERNET_BAD_OPTION_LENGTH = 12010;
inline constexpr LONG ERROR_HTTP_HEADER_NOT_FOUND = 12150;

class SimInternet : public Internet {
public:
    static constexpr size_t kMaxBody = 8 * 1024 * 1024;

    SimInternet(DeviceWorld& world, Threads& threads);
    ~SimInternet() override;

    HINTERNET InternetOpenA(std::string_view agent, DWORD accessType, std::string_view proxy,
                            std::string_view proxyBypass, DWORD flags) override;
    bool InternetSetOptionW(HINTERNET handle, DWORD option, std::span<const BYTE> value) override;
    HINTERNET InternetConnectA(HINTERNET session, std::string_view host, WORD port,
                               std::string_view user, std::string_view password, DWORD service,
                               DWORD flags) override;
    HINTERNET HttpOpenRequestA(HINTERNET connection, std::string_view verb, std::string_view object,
                               std::string_view version, std::string_view referrer,
                               DWORD flags) override;
    bool HttpSendRequestA(HINTERNET request, std::string_view headers,
                          std::span<const BYTE> body) override;
    bool InternetReadFile(HINTERNET request, std::span<BYTE> buffer, DWORD* bytesRead) override;
    bool InternetCloseHandle(HINTERNET handle) override;

    // The status code of the last answer to a request (0 before it was sent).
    long StatusCodeForTesting(HINTERNET request);
    // The file libcurl is opened from on the next request.
    void SetHttpLibraryForTesting(std::string file);
    // What was offered to the real network.
    const LoopbackGate& RealNetworkForTesting() const { return gate_; }

private:
    struct Handle;
    std::shared_ptr<Handle> Find(HINTERNET handle, int kind);
    HINTERNET Add(std::shared_ptr<Handle> handle);
    bool Fail(const char* call, LONG error);
    std::string HttpLibrary();
    bool RemoteRequest(Handle& request, DWORD address);
    bool RealRequest(Handle& request, DWORD address);

    DeviceWorld& world_;
    Threads& threads_;
    std::mutex mutex_;
    std::map<HINTERNET, std::shared_ptr<Handle>> handles_;
    HINTERNET next_ = 0xCC0001;
    std::string httpLibrary_ = "libcurl.so.4";
    LoopbackGate gate_;
};

}  // namespace platform::sim::device
