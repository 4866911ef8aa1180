#pragma once
// HTTP GET for the keep-alive on the host, in the shape of the phone's internet library,
// through libcurl: plain HTTP, no proxy, no redirects, the engine's time-outs (connect,
// receive, data receive). Host names and objects are checked so that they cannot change
// the request's URL or headers; the name is resolved here and libcurl is handed the
// address. Handles form a tree (session → connection → request).
#include <map>
#include <memory>
#include <mutex>

#include "platform/Internet.h"

namespace platform {
class Threads;
}

namespace platform::host {

class HostInternet : public Internet {
public:
    static constexpr size_t kMaxBody = 8 * 1024 * 1024;

    explicit HostInternet(Threads& threads) : threads_(threads) {}

    HINTERNET InternetOpenA(std::string_view agent, DWORD accessType, std::string_view proxy,
                            std::string_view proxyBypass, DWORD flags) override;
    bool InternetSetOptionW(HINTERNET handle, DWORD option, std::span<const BYTE> value) override;
    HINTERNET InternetConnectA(HINTERNET session, std::string_view host, WORD port, std::string_view user,
                               std::string_view password, DWORD service, DWORD flags) override;
    HINTERNET HttpOpenRequestA(HINTERNET connection, std::string_view verb, std::string_view object,
                               std::string_view version, std::string_view referrer, DWORD flags) override;
    bool HttpSendRequestA(HINTERNET request, std::string_view headers, std::span<const BYTE> body) override;
    bool InternetReadFile(HINTERNET request, std::span<BYTE> buffer, DWORD* bytesRead) override;
    bool InternetCloseHandle(HINTERNET handle) override;

private:
    struct Handle;
    std::shared_ptr<Handle> Find(HINTERNET handle, int kind);
    HINTERNET Add(std::shared_ptr<Handle> handle);
    bool Error(LONG error);

    Threads& threads_;
    std::mutex mutex_;
    std::map<HINTERNET, std::shared_ptr<Handle>> handles_;
    HINTERNET next_ = 0xCD0001;
};

}  // namespace platform::host
