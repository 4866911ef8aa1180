#pragma once
// The simulated internet: every host beyond the phone's data connection, answered by the
// phone itself so that no packet leaves this machine (loopback addresses excepted, see
// LoopbackGate). Every unicast address answers an echo, and a web server on every port
// answers any GET or HEAD with a small page naming the host. Addresses that name no host
// (0.0.0.0/8, multicast, reserved, broadcast) answer nothing.
//
// Answers come at once, carrying the time they would have taken: a round trip of 30 to
// 79 ms fixed per address (a web exchange takes two: connect, then request and answer).
// A caller's time-out shorter than that is a time-out, so time-outs hold without waiting.
//
// Stateless; callable from any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform::sim::device {

namespace RemoteHosts {

// `address` in network order throughout.
bool Answers(DWORD address);
DWORD RoundTripMs(DWORD address);
// Hops the answer has come, as its TTL shows.
BYTE EchoTtl(DWORD address);

struct Exchange {
    long status = 0;
    std::string head;  // status line and headers, as received
    std::string body;
    size_t requestBytes = 0;  // what the phone sent
};
// `host` as the caller named it (it goes into the Host header and the page); `verb` GET
// or HEAD. The caller checks host and object.
Exchange HttpExchange(std::string_view host, WORD port, std::string_view verb, std::string_view object,
                      std::string_view agent);

}  // namespace RemoteHosts

}  // namespace platform::sim::device
