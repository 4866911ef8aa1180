/*
 * Simulates the phone's HTTP client library with a table of numbered handles: InternetOpenA makes
 * a session, InternetConnectA a connection under it and HttpOpenRequestA a request under that, and
 * each child keeps its parent alive through a shared pointer. HttpSendRequestA resolves the host
 * through the phone's own table. A loopback address is fetched with libcurl, loaded at run time,
 * with the address pinned and sockets opened only through LoopbackGate; any other address is
 * answered by RemoteHosts. Either path stores status and body on the request, and InternetReadFile
 * then hands the body out in pieces.
 */
#include "platform/sim/device/SimInternet.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/device/DeviceWorld.h"
#include "platform/sim/device/RemoteHosts.h"
#include "platform/sim/device/SimResolver.h"

namespace platform::sim::device {
namespace {

// Kinds start at 1 so that Find can take 0 to mean any kind.
enum Kind { kSession = 1, kConnection = 2, kRequest = 3 };

// libcurl is opened on the first request rather than linked: it drags some thirty
// libraries into every start of the program, and most runs never make a request.
struct CurlLibrary {
    // Set only when every symbol resolved and curl_global_init succeeded; callers check this
    // before touching any pointer.
    bool loaded = false;
    // Holds the first reason the load failed, either from dlerror or the first missing symbol.
    std::string error;
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function, std::string& error) {
    // Resolve leaves an existing message alone, so error names only the first symbol that was
    // missing, while later lookups still run and fill their pointers.
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && error.empty()) error = std::string("no ") + name;
    return function != nullptr;
}

// One attempt per file name and process; the library stays loaded until the end.
const CurlLibrary& LoadCurl(const std::string& file) {
    // The map is keyed by file name and guarded by one mutex, so two threads asking for the same
    // file share one load and one curl_global_init.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CurlLibrary>> libraries;
    std::lock_guard lock(mutex);
    auto& slot = libraries[file];
    // A failed load is cached as well: later requests for the same file fail at once, without a
    // second dlopen or log line.
    if (slot) return *slot;
    slot = std::make_unique<CurlLibrary>();
    CurlLibrary& curl = *slot;
    // The library handle is never closed, so the function pointers stay valid for the life of the
    // process.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        curl.error = why ? why : "cannot be opened";
    } else {
        bool all = Resolve(library, "curl_global_init", curl.globalInit, curl.error);
        all &= Resolve(library, "curl_easy_init", curl.easyInit, curl.error);
        all &= Resolve(library, "curl_easy_setopt", curl.easySetopt, curl.error);
        all &= Resolve(library, "curl_easy_perform", curl.easyPerform, curl.error);
        all &= Resolve(library, "curl_easy_getinfo", curl.easyGetinfo, curl.error);
        all &= Resolve(library, "curl_easy_cleanup", curl.easyCleanup, curl.error);
        all &= Resolve(library, "curl_slist_append", curl.slistAppend, curl.error);
        all &= Resolve(library, "curl_slist_free_all", curl.slistFreeAll, curl.error);
        // Global init runs only once all symbols are present, since calling a null pointer is the
        // alternative.
        if (all && curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) curl.error = "curl_global_init failed";
        curl.loaded = all && curl.error.empty();
    }
    // Printed once per file name, because later calls return from the cache above.
    if (!curl.loaded) std::fprintf(stderr, "HTTP: cannot use %s: %s\n", file.c_str(), curl.error.c_str());
    return curl;
}

bool IsHostName(std::string_view host) {
    // 253 is the longest textual DNS name; the allowed set has no ':' or '@', which keeps the host
    // from adding a port or user part to the URL and pinned entries built later.
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return false;
    }
    return true;
}

// An object (path and query) may hold any printable character but none that ends the
// request line or starts another part of the URL.
bool IsObject(std::string_view object) {
    for (char c : object) {
        const auto u = static_cast<unsigned char>(c);
        // This rejects spaces, control bytes and anything non-ASCII; '?' is still allowed, so a
        // query string passes.
        if (u <= 0x20 || u >= 0x7F || c == '#') return false;
    }
    return true;
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    // Returning fewer bytes than offered makes libcurl abort with a write error, which
    // MapCurlError turns into ERROR_INTERNET_CONNECTION_ABORTED.
    if (body->size() + bytes > SimInternet::kMaxBody) return 0;  // aborts the transfer
    body->append(data, bytes);
    return bytes;
}

LONG MapCurlError(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
        case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
        // Any other code, including the write error from Collect, is reported as an aborted
        // connection.
        default: return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

}  // namespace

struct SimInternet::Handle {
    int kind = kSession;
    // A request points to its connection and a connection to its session; a session has no parent.
    std::shared_ptr<Handle> parent;
    // session
    std::string agent;
    // The array is indexed directly by option number, so every option InternetSetOptionW accepts
    // must be below 9. Slots not given a value here start at 0, which means no limit.
    DWORD timeouts[9] = {0, 0, 60000, 0, 0, 30000, 30000, 30000, 30000};
    // connection
    std::string host;
    WORD port = INTERNET_DEFAULT_HTTP_PORT;
    // request
    std::string verb;
    std::string object;
    bool sent = false;
    long status = 0;
    std::string body;
    size_t readOffset = 0;

    // Walks up the parent chain, so calling it on a request reaches the session through its
    // connection.
    const Handle& Session() const { return parent ? parent->Session() : *this; }
};

SimInternet::SimInternet(DeviceWorld& world, Threads& threads) : world_(world), threads_(threads) {}

SimInternet::~SimInternet() = default;

bool SimInternet::Fail(const char* call, LONG error) {
    // Consults the fault table by the call's name; a positive result also sets the thread's last
    // error, so callers just return.
    if (!world_.FaultTable().ShouldFail(call)) return false;
    threads_.SetLastError(error);
    return true;
}

std::shared_ptr<SimInternet::Handle> SimInternet::Find(HINTERNET handle, int kind) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A handle of the wrong kind, for example a session passed to InternetReadFile, reports a
    // different error from a missing one.
    if (kind && it->second->kind != kind) {
        threads_.SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return it->second;
}

HINTERNET SimInternet::Add(std::shared_ptr<Handle> handle) {
    std::lock_guard lock(mutex_);
    // Ids only grow within one instance, so a closed handle's number is never given out again.
    const HINTERNET id = next_++;
    handles_[id] = std::move(handle);
    return id;
}

HINTERNET SimInternet::InternetOpenA(std::string_view agent, DWORD accessType, std::string_view,
                                     std::string_view, DWORD) {
    if (Fail("InternetOpenA", ERROR_INTERNET_INTERNAL_ERROR)) return 0;
    // Proxy arguments are ignored, and any access type other than direct or preconfigured is
    // refused.
    if (accessType != INTERNET_OPEN_TYPE_DIRECT && accessType != INTERNET_OPEN_TYPE_PRECONFIG) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto session = std::make_shared<Handle>();
    session->kind = kSession;
    session->agent = std::string(agent);
    return Add(session);
}

bool SimInternet::InternetSetOptionW(HINTERNET handle, DWORD option, std::span<const BYTE> value) {
    // The handle is looked up before the fault check, so an unknown handle reports
    // ERROR_INVALID_HANDLE even while a fault is armed.
    auto target = Find(handle, 0);
    if (!target || Fail("InternetSetOptionW", ERROR_INTERNET_INTERNAL_ERROR)) return false;
    switch (option) {
        case INTERNET_OPTION_CONNECT_TIMEOUT:
        case INTERNET_OPTION_SEND_TIMEOUT:
        case INTERNET_OPTION_RECEIVE_TIMEOUT:
        case INTERNET_OPTION_DATA_SEND_TIMEOUT:
        case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: break;
        default: threads_.SetLastError(ERROR_INTERNET_INVALID_OPTION); return false;
    }
    // Every accepted option is a DWORD of milliseconds; any other length is refused before the
    // value is read.
    if (value.size() != sizeof(DWORD)) {
        threads_.SetLastError(ERROR_INTERNET_BAD_OPTION_LENGTH);
        return false;
    }
    DWORD ms;
    std::memcpy(&ms, value.data(), sizeof ms);
    std::lock_guard lock(mutex_);
    // Options set on a child handle apply to what that handle does; keep them on the
    // session, which is where the keep-alive sets them.
    Handle* session = target.get();
    while (session->parent) session = session->parent.get();
    // Worked case: setting the receive time-out to 5000 on a request handle walks up to its
    // session. Every later request under that session then uses 5000.
    session->timeouts[option] = ms;
    return true;
}

HINTERNET SimInternet::InternetConnectA(HINTERNET session, std::string_view host, WORD port,
                                        std::string_view, std::string_view, DWORD service, DWORD) {
    auto parent = Find(session, kSession);
    if (!parent) return 0;
    if (Fail("InternetConnectA", ERROR_INTERNET_CANNOT_CONNECT)) return 0;
    if (service != INTERNET_SERVICE_HTTP || !IsHostName(host)) {
        threads_.SetLastError(ERROR_INTERNET_INVALID_URL);
        return 0;
    }
    auto connection = std::make_shared<Handle>();
    connection->kind = kConnection;
    connection->parent = parent;
    connection->host = std::string(host);
    // Port 0 falls back to the default HTTP port.
    connection->port = port ? port : INTERNET_DEFAULT_HTTP_PORT;
    return Add(connection);
}

HINTERNET SimInternet::HttpOpenRequestA(HINTERNET connection, std::string_view verb, std::string_view object,
                                        std::string_view, std::string_view, DWORD) {
    auto parent = Find(connection, kConnection);
    if (!parent) return 0;
    if (Fail("HttpOpenRequestA", ERROR_INTERNET_INTERNAL_ERROR)) return 0;
    // An empty verb means GET; only GET and HEAD pass, since no request body is ever sent.
    const std::string method = verb.empty() ? std::string("GET") : std::string(verb);
    if ((method != "GET" && method != "HEAD") || !IsObject(object)) {
        threads_.SetLastError(ERROR_INTERNET_INVALID_URL);
        return 0;
    }
    auto request = std::make_shared<Handle>();
    request->kind = kRequest;
    request->parent = parent;
    request->verb = method;
    // An empty object becomes "/", and "index.html" becomes "/index.html", so the URL built later
    // always has a path after the port.
    request->object = object.empty() ? std::string("/") : std::string(object);
    if (request->object.front() != '/') request->object.insert(0, "/");
    return Add(request);
}

namespace {

// The one place libcurl opens a socket: only to an address the gate admits.
curl_socket_t OpenAdmittedSocket(void* gate, curlsocktype, curl_sockaddr* address) {
    // Only IPv4 is handled. Refusing here makes libcurl fail to connect, which the caller reports
    // as ERROR_INTERNET_CANNOT_CONNECT.
    if (address->family != AF_INET || address->addrlen < sizeof(sockaddr_in)) return CURL_SOCKET_BAD;
    const auto* to = reinterpret_cast<const sockaddr_in*>(&address->addr);
    if (!static_cast<LoopbackGate*>(gate)->Admit(to->sin_addr.s_addr)) return CURL_SOCKET_BAD;
    // SOCK_CLOEXEC keeps the socket from being inherited by any process the host later starts.
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

std::string DottedAddress(DWORD address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace

bool SimInternet::HttpSendRequestA(HINTERNET handle, std::string_view headers, std::span<const BYTE> body) {
    // Checks run in order: handle, fault, extras, data connection, name. The first one that fails
    // sets the last error.
    auto request = Find(handle, kRequest);
    if (!request) return false;
    if (Fail("HttpSendRequestA", ERROR_INTERNET_CONNECTION_ABORTED)) return false;
    if (!headers.empty() || !body.empty()) {
        // Extra headers and bodies are not needed by anyone; refuse rather than pass
        // unchecked text into the request.
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!world_.DataConnectionUp()) {
        threads_.SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
        return false;
    }
    const std::optional<DWORD> address = PhoneHostAddress(world_, request->parent->host);
    if (!address) {
        threads_.SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
        return false;
    }
    // Only a loopback answer from the phone's resolver reaches the host's network stack; every
    // other address stays in the simulated internet.
    return LoopbackGate::IsLoopback(*address) ? RealRequest(*request, *address) : RemoteRequest(*request, *address);
}

bool SimInternet::RemoteRequest(Handle& request, DWORD address) {
    const Handle& connection = *request.parent;
    const Handle& session = request.Session();
    // Simulated time-outs: a host that does not answer counts as a time-out only when a connect
    // time-out is set. An answering host times out when its round trip exceeds a set limit, for
    // example 800 ms against a 500 ms receive limit.
    const DWORD roundTrip = RemoteHosts::RoundTripMs(address);
    const DWORD connectMs = session.timeouts[INTERNET_OPTION_CONNECT_TIMEOUT];
    const DWORD receiveMs = std::max(session.timeouts[INTERNET_OPTION_RECEIVE_TIMEOUT],
                                     session.timeouts[INTERNET_OPTION_DATA_RECEIVE_TIMEOUT]);
    if (!RemoteHosts::Answers(address)) {
        threads_.SetLastError(connectMs ? ERROR_INTERNET_TIMEOUT : ERROR_INTERNET_CANNOT_CONNECT);
        return false;
    }
    if ((connectMs && roundTrip > connectMs) || (receiveMs && roundTrip > receiveMs)) {
        threads_.SetLastError(ERROR_INTERNET_TIMEOUT);
        return false;
    }
    RemoteHosts::Exchange exchange =
        RemoteHosts::HttpExchange(connection.host, connection.port, request.verb, request.object, session.agent);
    // Both the answer's head and body are counted as received traffic, along with the bytes of the
    // request itself.
    world_.AddOwnTraffic(exchange.head.size() + exchange.body.size(), exchange.requestBytes);
    std::lock_guard lock(mutex_);
    // The result is written under the lock because InternetReadFile reads these fields under the
    // same lock.
    request.sent = true;
    request.status = exchange.status;
    request.body = std::move(exchange.body);
    request.readOffset = 0;
    return true;
}

bool SimInternet::RealRequest(Handle& request, DWORD address) {
    const Handle& connection = *request.parent;
    const Handle& session = request.Session();
    const std::string port = std::to_string(connection.port);
    const std::string url = "http://" + connection.host + ":" + port + request.object;
    // The library file is read under the lock, so a test changing it affects only requests started
    // later.
    const CurlLibrary& lib = LoadCurl(HttpLibrary());
    if (!lib.loaded) {
        threads_.SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return false;
    }
    CURL* curl = lib.easyInit();
    if (!curl) {
        threads_.SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return false;
    }
    // libcurl is handed the address the phone resolved: it asks no name server.
    const std::string pinned = connection.host + ":" + port + ":" + DottedAddress(address);
    // The pinned entry has the form host:port:address; libcurl then connects to that address
    // without asking a name server.
    curl_slist* resolve = lib.slistAppend(nullptr, pinned.c_str());
    if (!resolve) {
        lib.easyCleanup(curl);
        threads_.SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return false;
    }
    std::string answer;
    const long connectMs = session.timeouts[INTERNET_OPTION_CONNECT_TIMEOUT];
    const long receiveMs = std::max(session.timeouts[INTERNET_OPTION_RECEIVE_TIMEOUT],
                                    session.timeouts[INTERNET_OPTION_DATA_RECEIVE_TIMEOUT]);
    lib.easySetopt(curl, CURLOPT_URL, url.c_str());
    lib.easySetopt(curl, CURLOPT_RESOLVE, resolve);
    // Together with IPv4-only resolution, plain HTTP only, no redirects and no proxy, the request
    // goes exactly to the pinned address.
    lib.easySetopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    lib.easySetopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenAdmittedSocket);
    lib.easySetopt(curl, CURLOPT_OPENSOCKETDATA, static_cast<void*>(&gate_));
    lib.easySetopt(curl, CURLOPT_USERAGENT, session.agent.c_str());
    lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    lib.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    lib.easySetopt(curl, CURLOPT_NOPROXY, "*");
    // NOSIGNAL stops libcurl from using signals for its time-outs, which would clash with other
    // threads.
    lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (request.verb == "HEAD") lib.easySetopt(curl, CURLOPT_NOBODY, 1L);
    if (connectMs) lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    if (receiveMs) {
        // A receive time-out is the longest silence; curl measures it in whole seconds.
        lib.easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Worked case: a receive time-out of 1500 ms becomes (1500 + 999) / 1000 = 2 seconds below
        // 1 byte per second. A limit of 1 ms still gives 1 second.
        lib.easySetopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (receiveMs + 999) / 1000));
        // The overall cap allows the connect time plus six silent periods. With 60000 and 30000
        // that is 60000 + 180000 = 240000 ms.
        lib.easySetopt(curl, CURLOPT_TIMEOUT_MS, connectMs + 6 * receiveMs);
    }
    lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    lib.easySetopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode code = lib.easyPerform(curl);
    long status = 0;
    // The status and sizes are read before cleanup, while the easy handle still exists.
    lib.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t headerBytes = 0, sentBytes = 0;
    lib.easyGetinfo(curl, CURLINFO_HEADER_SIZE, &headerBytes);
    lib.easyGetinfo(curl, CURLINFO_REQUEST_SIZE, &sentBytes);
    lib.easyCleanup(curl);
    // The pinned list is freed only after cleanup, since the easy handle refers to it until then.
    lib.slistFreeAll(resolve);
    if (code != CURLE_OK) {
        threads_.SetLastError(MapCurlError(code));
        return false;
    }
    // Only successful transfers are counted as traffic; a failed one just sets the mapped error.
    world_.AddOwnTraffic(answer.size() + static_cast<uint64_t>(headerBytes), static_cast<uint64_t>(sentBytes));
    std::lock_guard lock(mutex_);
    request.sent = true;
    request.status = status;
    request.body = std::move(answer);
    request.readOffset = 0;
    return true;
}

bool SimInternet::InternetReadFile(HINTERNET handle, std::span<BYTE> buffer, DWORD* bytesRead) {
    auto request = Find(handle, kRequest);
    if (!request) return false;
    if (!bytesRead) {
        threads_.SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *bytesRead = 0;
    if (Fail("InternetReadFile", ERROR_INTERNET_CONNECTION_ABORTED)) return false;
    std::lock_guard lock(mutex_);
    // A request that was never sent, or whose send failed, has no body to read.
    if (!request->sent) {
        threads_.SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return false;
    }
    // Once the body is used up, count is 0 and the call still succeeds with zero bytes read, which
    // marks the end. readOffset never passes the body size, because each send resets it to 0.
    const size_t count = std::min(buffer.size(), request->body.size() - request->readOffset);
    std::memcpy(buffer.data(), request->body.data() + request->readOffset, count);
    request->readOffset += count;
    *bytesRead = static_cast<DWORD>(count);
    return true;
}

bool SimInternet::InternetCloseHandle(HINTERNET handle) {
    if (Fail("InternetCloseHandle", ERROR_INTERNET_INTERNAL_ERROR)) return false;
    std::lock_guard lock(mutex_);
    // Erasing a session does not erase its children. Open connections and requests keep it alive
    // through their parent pointers and stay usable.
    if (handles_.erase(handle) == 0) {
        threads_.SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

std::string SimInternet::HttpLibrary() {
    std::lock_guard lock(mutex_);
    return httpLibrary_;
}

void SimInternet::SetHttpLibraryForTesting(std::string file) {
    std::lock_guard lock(mutex_);
    httpLibrary_ = std::move(file);
}

long SimInternet::StatusCodeForTesting(HINTERNET handle) {
    auto request = Find(handle, kRequest);
    // An unknown handle or one of another kind gives 0, the same as an unsent request.
    return request ? request->status : 0;
}

}  // namespace platform::sim::device
