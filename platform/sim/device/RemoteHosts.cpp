/*
 * Derives every simulated answer from the address alone, so a given address always gets the same
 * round trip and TTL. It builds a fixed HTTP/1.1 200 response whose page names the requested host.
 */
#include "platform/sim/device/RemoteHosts.h"

#include <arpa/inet.h>

namespace platform::sim::device::RemoteHosts {

bool Answers(DWORD address) {
    const uint32_t host = ntohl(address);
    const uint32_t first = host >> 24;
    // Refuses a first octet of 0, and of 224 or above, which covers multicast, reserved and
    // broadcast.
    return first != 0 && first < 224;
}

DWORD RoundTripMs(DWORD address) {
    const uint32_t host = ntohl(address);
    // XOR folds the four octets together, and % 50 leaves 0 to 49, giving 30 to 79 ms. Since `^`
    // binds looser than `>>`, each shift applies to host before the XOR.
    return 30 + (host ^ host >> 8 ^ host >> 16 ^ host >> 24) % 50;
}

BYTE EchoTtl(DWORD address) { return static_cast<BYTE>(64 - 8 - ntohl(address) % 8); }

Exchange HttpExchange(std::string_view host, WORD port, std::string_view verb, std::string_view object,
                      std::string_view agent) {
    Exchange exchange;
    // Port 80 is left out of the Host header, as browsers do; for example, port 8080 gives
    // "host:8080".
    const std::string authority = std::string(host) + (port == 80 ? "" : ":" + std::to_string(port));
    // Only the length of the request the phone would send is kept, not the text.
    exchange.requestBytes = (std::string(verb) + " " + std::string(object) + " HTTP/1.1\r\nHost: " + authority +
                             "\r\nUser-Agent: " + std::string(agent) + "\r\nAccept: */*\r\n\r\n")
                                .size();
    const std::string page = "<!DOCTYPE html>\n<html><head><title>" + std::string(host) +
                             "</title></head>\n<body><h1>" + std::string(host) +
                             "</h1><p>This page comes from the simulated phone's own internet.</p></body></html>\n";
    exchange.status = 200;
    exchange.head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                    std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n";
    // HEAD gets the same head, including the Content-Length of the page, but no body.
    if (verb != "HEAD") exchange.body = page;
    return exchange;
}

}  // namespace platform::sim::device::RemoteHosts
