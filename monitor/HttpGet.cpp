/*
 * Makes one HTTP request through the platform internet library and reports success or the first
 * failing step as text. Every handle opened is recorded in order, and a single finishing lambda
 * closes them in reverse before any result is returned. The body is read in 2 KB chunks and only
 * counted.
 */
#include "monitor/HttpGet.h"

#include <array>
#include <vector>

#include "monitor/KeepAliveTargets.h"
#include "platform/Internet.h"

namespace {

constexpr platform::DWORD kTimeoutMs = 5000;
constexpr size_t kReadChunk = 2048;

}  // namespace

std::string HttpGet(platform::Internet& internet, std::string_view agent, std::string_view host,
                    std::string_view path, uint64_t* received) {
    using namespace platform;
    if (received) *received = 0;
    std::vector<HINTERNET> opened;
    // Every exit goes through this lambda, so each handle pushed to `opened` is closed, the
    // request first and the session last.
    const auto finish = [&](std::string result) {
        for (auto it = opened.rbegin(); it != opened.rend(); ++it) internet.InternetCloseHandle(*it);
        return result;
    };

    // A direct connection is opened with empty proxy texts. The time-outs are then set on the
    // session so that the later connection and request inherit them.
    const HINTERNET session = internet.InternetOpenA(agent, INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
    if (!session) return finish("InternetOpenA: FAIL");
    opened.push_back(session);
    const std::span<const BYTE> timeout(reinterpret_cast<const BYTE*>(&kTimeoutMs), sizeof kTimeoutMs);
    for (DWORD option : {INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
                         INTERNET_OPTION_CONNECT_TIMEOUT}) {
        // Failures to set an option are ignored; the request then runs with the library's own
        // time-outs.
        internet.InternetSetOptionW(session, option, timeout);
    }

    const THostPort target = SplitHostPort(host, INTERNET_DEFAULT_HTTP_PORT);
    const HINTERNET connection =
        internet.InternetConnectA(session, target.Host, target.Port, "", "", INTERNET_SERVICE_HTTP, 0);
    if (!connection) return finish("InternetConnectA: FAIL");
    opened.push_back(connection);

    const HINTERNET request = internet.HttpOpenRequestA(connection, "", path, "", "", 0);
    if (!request) return finish("HttpOpenRequestA: FAIL");
    opened.push_back(request);

    // A failed send leaves the request handle already recorded, so it is still closed.
    if (!internet.HttpSendRequestA(request, "", {})) return finish("HttpSendRequestA: FAIL");

    std::array<BYTE, kReadChunk> chunk;
    uint64_t body = 0;
    for (;;) {
        DWORD read = 0;
        if (!internet.InternetReadFile(request, chunk, &read)) {
            // The server answered: a connection dropped after part of the body still
            // counts as a fetch (the line stayed up, which is all a keep-alive asks).
            if (body > 0) break;
            return finish("InternetReadFile: FAIL");
        }
        // A read of 0 bytes marks the end of the body. For example, reads of 2048 and then 1000
        // bytes followed by 0 give a count of 3048.
        if (read == 0) break;
        body += read;
    }
    if (received) *received = body;
    return finish("OK");
}
