#pragma once
// Reading the keep-alive options: the "|"-separated target list, the host and path of an
// http address, the host of a ping target, literal IPv4 addresses and the timer period.
// Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

// The editor's smallest interval; anything below (0 included) would make the timer fire
// on every pass of the message loop and start a worker each time.
inline constexpr uint32_t kKeepAliveMinIntervalS = 5;
// The largest interval whose milliseconds still fit the timer's 32 bits.
inline constexpr uint32_t kKeepAliveMaxIntervalS = 0xFFFFFFFFu / 1000u;

// Timer period in ms for an interval in seconds, clamped to the two bounds above.
platform::DWORD KeepAliveIntervalMs(uint32_t seconds);

// Targets in order: "|" and line breaks separate them, each is trimmed (codes 32 and
// below at both ends), empty ones are dropped.
std::vector<std::string> SplitKeepAliveTargets(std::string_view text);

// An http address (the first seven characters "http://" in any letter case): the host
// (text before the first "/" after "://") and the path (from that "/" on, or empty).
// nullopt for any other text.
struct THttpTarget {
    std::string Host;
    std::string Path;
};
std::optional<THttpTarget> SplitHttpTarget(std::string_view target);

// The host of a ping target: without anything up to "://" and from the first "/" on.
std::string PingHost(std::string_view target);

// "host:port" with a port of 1 to 65535 gives the host and that port; anything else is
// all host, with `defaultPort`.
struct THostPort {
    std::string Host;
    uint16_t Port = 0;
};
THostPort SplitHostPort(std::string_view host, uint16_t defaultPort);

// A dotted IPv4 literal: exactly four parts of one to three decimal digits, each at most
// 255. The bytes in order (network order as they lie in memory); nullopt for anything
// else, which is then a name to resolve ("3com.example.co.uk", "192.168.1.300").
std::optional<uint32_t> ParseIPv4Literal(std::string_view host);
