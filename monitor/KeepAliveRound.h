#pragma once
// One keep-alive round, as a worker runs it: ping the targets or fetch them over HTTP, in
// order, until one answers. Every outcome is one line to `log`. Blocks for the network
// calls (up to 2.5 s per ping, 5 s per HTTP step); touches no shared state but `log`.
#include <functional>
#include <string>
#include <string_view>

namespace platform {
class Icmp;
class Internet;
class Resolver;
class Threads;
}  // namespace platform

// The services a round uses, taken on the main thread when the round is started so that
// the worker never reads the program-wide service table.
struct TKeepAliveServices {
    platform::Icmp* Icmp = nullptr;
    platform::Resolver* Resolver = nullptr;
    platform::Internet* Internet = nullptr;
    platform::Threads* Threads = nullptr;
};

using TKeepAliveLog = std::function<void(const std::u16string& line)>;

inline constexpr std::string_view kKeepAliveAgent = "Zelvanet Keep-Alive";
inline constexpr unsigned kPingTimeoutMs = 2500;
inline constexpr size_t kPingReplyBytes = 1024;

// Ping mode when `mode` is exactly "ping"; HTTP mode for any other text.
void RunKeepAliveRound(const TKeepAliveServices& services, std::string_view targets,
                       std::string_view mode, const TKeepAliveLog& log);
