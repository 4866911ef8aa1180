#pragma once
// One HTTP GET through the platform's internet library, as the keep-alive makes it.
// Blocks the calling thread (a worker) for up to the 5-second time-outs of each step.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class Internet;
}

// "OK", or the text naming the call that failed: "InternetOpenA: FAIL",
// "InternetConnectA: FAIL", "HttpOpenRequestA: FAIL", "HttpSendRequestA: FAIL",
// "InternetReadFile: FAIL" (only when no byte of the body arrived: a read that fails after
// part of it ends the loop, and the fetch counts with the bytes read so far).
// `host` may carry ":port" (else port 80); an empty `path` asks for the root. The body is
// only counted into `received` (may be null), never kept. Every handle opened is closed,
// the last opened first.
std::string HttpGet(platform::Internet& internet, std::string_view agent, std::string_view host,
                    std::string_view path, uint64_t* received);
