/*
 * Emulates the phone's internet-library handles on the host for one HTTP GET at a time, with
 * libcurl doing the transfer. Calls go session (InternetOpenA, with InternetSetOptionW for
 * time-outs), then connection (InternetConnectA, host and port), then request (HttpOpenRequestA,
 * object). HttpSendRequestA then resolves the name and fetches the whole body into the request,
 * and InternetReadFile hands that body out piece by piece. All handles live in one map guarded by
 * mutex_. Each child holds its parent by shared_ptr, so closing a session or connection leaves the
 * requests under it usable. Failures set the thread's last error and return false or 0.
 */
#include "platform/host/HostInternet.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>

#include "platform/Threads.h"
#include "platform/host/HostIcmp.h"
#include "platform/host/NftRules.h"

namespace platform::host {
namespace {

// Handle kinds; Find takes 0 to accept any kind.
constexpr int kSession = 1, kConnection = 2, kRequest = 3;

// Only letters, digits, dots and hyphens, at most 253 characters, so the name cannot carry spaces,
// colons, slashes or line breaks into the URL or the Host header.
bool IsHostName(std::string_view host) {
    return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

// Must start with '/', stay under 2048 characters and hold only printable ASCII without space or
// '#', so it cannot split the request line or add a fragment.
bool IsObject(std::string_view object) {
    return !object.empty() && object.front() == '/' && object.size() < 2048 &&
           std::all_of(object.begin(), object.end(), [](char c) { return c > ' ' && c < 127 && c != '#'; });
}

// libcurl write callback. Once the body would pass kMaxBody it returns 0 instead of the byte
// count, which makes libcurl stop with a write error; HttpSendRequestA reports that as an aborted
// connection.
size_t Collect(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    const size_t bytes = size * count;
    if (body->size() + bytes > HostInternet::kMaxBody) return 0;
    body->append(data, bytes);
    return bytes;
}

}  // namespace

// One node of the handle tree; only the fields of its kind are used: agent and timeouts on a
// session, host and port on a connection, object, body and read offset on a request.
struct HostInternet::Handle {
    int kind = 0;
    std::shared_ptr<Handle> parent;
    std::string agent;
    // Option number to milliseconds; filled only on the root session.
    std::map<DWORD, DWORD> timeouts;
    std::string host;
    WORD port = 80;
    std::string object;
    std::string body;
    // How much of body InternetReadFile has handed out so far.
    size_t read = 0;
};

// Sets the last error and returns false, so callers can return it directly.
bool HostInternet::Error(LONG error) {
    threads_.SetLastError(static_cast<DWORD>(error));
    return false;
}

// Looks the handle up under the lock; a handle of the wrong kind fails with
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE rather than ERROR_INVALID_HANDLE.
std::shared_ptr<HostInternet::Handle> HostInternet::Find(HINTERNET handle, int kind) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (kind != 0 && it->second->kind != kind) {
        threads_.SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return it->second;
}

// Ids count up from next_ and are never handed out twice, so a closed id stays invalid.
HINTERNET HostInternet::Add(std::shared_ptr<Handle> handle) {
    std::lock_guard lock(mutex_);
    const HINTERNET id = next_++;
    handles_[id] = std::move(handle);
    return id;
}

HINTERNET HostInternet::InternetOpenA(std::string_view agent, DWORD, std::string_view, std::string_view, DWORD) {
    auto session = std::make_shared<Handle>();
    session->kind = kSession;
    // The agent goes into a header: printable text only.
    for (char c : agent.substr(0, 256))
        if (c >= ' ' && c < 127) session->agent.push_back(c);
    return Add(session);
}

// Any kind of handle is accepted, but the value is stored on the session at the top of its chain,
// so a time-out set on a request applies to every request of that session. The value must be
// exactly one DWORD.
bool HostInternet::InternetSetOptionW(HINTERNET handle, DWORD option, std::span<const BYTE> value) {
    auto target = Find(handle, 0);
    if (!target) return false;
    switch (option) {
        case INTERNET_OPTION_CONNECT_TIMEOUT:
        case INTERNET_OPTION_SEND_TIMEOUT:
        case INTERNET_OPTION_RECEIVE_TIMEOUT:
        case INTERNET_OPTION_DATA_SEND_TIMEOUT:
        case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: break;
        default: return Error(ERROR_INTERNET_INVALID_OPTION);
    }
    if (value.size() != sizeof(DWORD)) return Error(ERROR_INVALID_PARAMETER);
    DWORD ms;
    std::memcpy(&ms, value.data(), sizeof ms);
    std::lock_guard lock(mutex_);
    Handle* session = target.get();
    while (session->parent) session = session->parent.get();
    session->timeouts[option] = ms;
    return true;
}

HINTERNET HostInternet::InternetConnectA(HINTERNET session, std::string_view host, WORD port, std::string_view,
                                         std::string_view, DWORD service, DWORD) {
    auto parent = Find(session, kSession);
    if (!parent) return 0;
    if (service != INTERNET_SERVICE_HTTP || !IsHostName(host)) {
        Error(ERROR_INTERNET_INVALID_URL);
        return 0;
    }
    auto connection = std::make_shared<Handle>();
    connection->kind = kConnection;
    connection->parent = parent;
    connection->host = std::string(host);
    // Port 0 means the default HTTP port.
    connection->port = port == 0 ? INTERNET_DEFAULT_HTTP_PORT : port;
    return Add(connection);
}

HINTERNET HostInternet::HttpOpenRequestA(HINTERNET connection, std::string_view verb, std::string_view object,
                                         std::string_view, std::string_view, DWORD) {
    auto parent = Find(connection, kConnection);
    if (!parent) return 0;
    // Only GET is accepted; an empty verb counts as GET and an empty object as "/".
    if ((!verb.empty() && verb != "GET") || !IsObject(object.empty() ? "/" : object)) {
        Error(ERROR_INTERNET_INVALID_URL);
        return 0;
    }
    auto request = std::make_shared<Handle>();
    request->kind = kRequest;
    request->parent = parent;
    request->object = object.empty() ? "/" : std::string(object);
    return Add(request);
}

bool HostInternet::HttpSendRequestA(HINTERNET handle, std::string_view headers, std::span<const BYTE> body) {
    auto request = Find(handle, kRequest);
    if (!request) return false;
    // Extra headers and a request body are both refused.
    if (!headers.empty() || !body.empty()) return Error(ERROR_INVALID_PARAMETER);
    const Handle& connection = *request->parent;
    const Handle& session = *connection.parent;
    HostResolver resolver(threads_);
    HostEntry entry;
    // The name is resolved on every send and only the first address is used; libcurl gets that
    // address in the URL and the name only in the Host header, so it does no resolving of its own.
    if (!resolver.GetHostByName(connection.host, &entry) || entry.addresses.empty())
        return Error(ERROR_INTERNET_NAME_NOT_RESOLVED);
    uint32_t network = 0;
    std::memcpy(&network, entry.addresses[0].data(), 4);
    // Reverses the byte order of the loaded word so the first address byte lands in the top bits:
    // bytes 10,0,0,5 loaded little-endian as 0x0500000A become 0x0A000005.
    const uint32_t address = (network & 0xFF) << 24 | (network >> 8 & 0xFF) << 16 | (network >> 16 & 0xFF) << 8 |
                             network >> 24;
    const std::string url = "http://" + FormatAddress(address) + ":" + std::to_string(connection.port) + request->object;
    // A missing or zero option falls back to the default.
    auto timeout = [&](DWORD option, DWORD fallback) {
        auto it = session.timeouts.find(option);
        return static_cast<long>(it == session.timeouts.end() || it->second == 0 ? fallback : it->second);
    };
    CURL* curl = curl_easy_init();
    if (!curl) return Error(ERROR_INTERNET_INTERNAL_ERROR);
    curl_slist* extra = curl_slist_append(nullptr, ("Host: " + connection.host).c_str());
    std::string received;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, extra);
    // No proxy for any host, no redirects, http only; NOSIGNAL keeps libcurl from using signals
    // for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, session.agent.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout(INTERNET_OPTION_CONNECT_TIMEOUT, 30000));
    // The whole transfer may take the connect, receive and data-receive time-outs added together:
    // 90000 ms when all three are at their 30000 ms default.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     timeout(INTERNET_OPTION_CONNECT_TIMEOUT, 30000) + timeout(INTERNET_OPTION_RECEIVE_TIMEOUT, 30000) +
                         timeout(INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, 30000));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    const CURLcode result = curl_easy_perform(curl);
    // Freed right after the transfer and before the result is checked, so every outcome releases
    // them.
    curl_slist_free_all(extra);
    curl_easy_cleanup(curl);
    // Any failure other than a time-out or a refused connect, including Collect's size stop,
    // becomes an aborted connection.
    switch (result) {
        case CURLE_OK: break;
        case CURLE_OPERATION_TIMEDOUT: return Error(ERROR_INTERNET_TIMEOUT);
        case CURLE_COULDNT_CONNECT: return Error(ERROR_INTERNET_CANNOT_CONNECT);
        default: return Error(ERROR_INTERNET_CONNECTION_ABORTED);
    }
    std::lock_guard lock(mutex_);
    // A new send replaces the earlier body and restarts reading at its start.
    request->body = std::move(received);
    request->read = 0;
    return true;
}

bool HostInternet::InternetReadFile(HINTERNET handle, std::span<BYTE> buffer, DWORD* bytesRead) {
    auto request = Find(handle, kRequest);
    // An unknown handle keeps Find's error; a null bytesRead fails with ERROR_INVALID_PARAMETER.
    if (!request || !bytesRead) return request ? Error(ERROR_INVALID_PARAMETER) : false;
    std::lock_guard lock(mutex_);
    // Copies as much as fits. Once the body is used up, or before any send, the call succeeds with
    // 0 bytes, which marks the end.
    const size_t n = std::min(buffer.size(), request->body.size() - request->read);
    if (n > 0) std::memcpy(buffer.data(), request->body.data() + request->read, n);
    request->read += n;
    *bytesRead = static_cast<DWORD>(n);
    return true;
}

bool HostInternet::InternetCloseHandle(HINTERNET handle) {
    std::lock_guard lock(mutex_);
    // Only the map entry goes; a parent object stays alive while any child still refers to it.
    if (handles_.erase(handle) == 0) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

}  // namespace platform::host
