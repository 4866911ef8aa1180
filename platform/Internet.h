#pragma once
// HTTP client calls in the shape of the phone's internet library. Handles form a tree
// (session → connection → request) and are closed child first. Calls block the calling
// thread (a worker).
#include <span>
#include <string_view>

#include "platform/Types.h"

namespace platform {

using HINTERNET = uintptr_t;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;
inline constexpr WORD INTERNET_DEFAULT_HTTP_PORT = 80;

inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr DWORD INTERNET_OPTION_DATA_SEND_TIMEOUT = 7;
inline constexpr DWORD INTERNET_OPTION_DATA_RECEIVE_TIMEOUT = 8;

inline constexpr LONG ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr LONG ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr LONG ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr LONG ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr LONG ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr LONG ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr LONG ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr LONG ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr LONG ERROR_INTERNET_DISCONNECTED = 12163;

class Internet {
public:
    virtual ~Internet() = default;
    // Every call returns 0/false on failure with the last error set.
    virtual HINTERNET InternetOpenA(std::string_view agent, DWORD accessType,
                                    std::string_view proxy, std::string_view proxyBypass,
                                    DWORD flags) = 0;
    // Time-out options take a u32 of milliseconds (`value` is 4 bytes).
    virtual bool InternetSetOptionW(HINTERNET handle, DWORD option, std::span<const BYTE> value) = 0;
    virtual HINTERNET InternetConnectA(HINTERNET session, std::string_view host, WORD port,
                                       std::string_view user, std::string_view password,
                                       DWORD service, DWORD flags) = 0;
    // An empty verb means GET; an empty object asks for "/".
    virtual HINTERNET HttpOpenRequestA(HINTERNET connection, std::string_view verb,
                                       std::string_view object, std::string_view version,
                                       std::string_view referrer, DWORD flags) = 0;
    virtual bool HttpSendRequestA(HINTERNET request, std::string_view headers,
                                  std::span<const BYTE> body) = 0;
    // Reads up to buffer.size() bytes of the answer body; 0 bytes at the end.
    virtual bool InternetReadFile(HINTERNET request, std::span<BYTE> buffer, DWORD* bytesRead) = 0;
    virtual bool InternetCloseHandle(HINTERNET handle) = 0;
};

}  // namespace platform
