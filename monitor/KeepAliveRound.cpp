#include "monitor/KeepAliveRound.h"

#include <cstring>
#include <optional>
#include <vector>

#include "monitor/HttpGet.h"
#include "monitor/KeepAliveTargets.h"
#include "platform/Icmp.h"
#include "platform/Resolver.h"
#include "platform/Text.h"
#include "platform/Threads.h"

namespace {

using platform::DWORD;

std::u16string W(std::string_view text) { return platform::Widen(text); }
std::u16string Number(uint64_t value) { return W(std::to_string(value)); }

// True when the target answered (the round ends).
bool FetchOnce(const TKeepAliveServices& services, const std::string& target,
               const TKeepAliveLog& log) {
    const std::optional<THttpTarget> http = SplitHttpTarget(target);
    if (!http) return false;
    uint64_t received = 0;
    const std::string result =
        services.Internet ? HttpGet(*services.Internet, kKeepAliveAgent, http->Host, http->Path, &received)
                          : std::string("InternetOpenA: FAIL");
    if (result == "OK") {
        log(u"Http :: " + W(target) + u" :: " + Number(received) + u" bytes");
        return true;
    }
    log(u"Http :: " + W(target) + u" :: fail");
    return false;
}

std::optional<DWORD> Resolve(const TKeepAliveServices& services, const std::string& host,
                             const TKeepAliveLog& log) {
    if (std::optional<uint32_t> literal = ParseIPv4Literal(host)) {
        // A first byte of 0 is no host to ping: the text is taken as a name instead.
        uint8_t first;
        std::memcpy(&first, &*literal, 1);
        if (first != 0) return *literal;
    }
    platform::HostEntry entry;
    if (!services.Resolver || !services.Resolver->GetHostByName(host, &entry) ||
        entry.addresses.empty()) {
        log(u"Name resolution :: " + W(host) + u" :: failed");
        return std::nullopt;
    }
    // Only the first returned address is used, and it must hold at least four bytes to be read as
    // IPv4.
    if (entry.addressLength < 4 || entry.addresses.front().size() < 4) {
        log(u"Name resolution :: " + W(host) + u" :: not IPv4 ?");
        return std::nullopt;
    }
    DWORD address;
    std::memcpy(&address, entry.addresses.front().data(), sizeof address);
    return address;
}

bool PingOnce(const TKeepAliveServices& services, const std::string& target,
              const TKeepAliveLog& log) {
    // The host is stripped of any scheme and path, and of a ":port" suffix, since ICMP has no
    // ports. The default of 0 is never used further.
    const std::string host = SplitHostPort(PingHost(target), 0).Host;
    const std::optional<DWORD> address = Resolve(services, host, log);
    if (!address || !services.Icmp) return false;
    platform::Icmp& icmp = *services.Icmp;
    const platform::HANDLE handle = icmp.IcmpCreateFile();
    // Both the invalid-handle value and 0 count as failure. The error code is 0 when no thread
    // service was given.
    if (handle == platform::INVALID_HANDLE_VALUE || handle == 0) {
        const DWORD error = services.Threads ? services.Threads->GetLastError() : 0;
        log(u"Ping :: " + W(host) + u" :: fail :: " + Number(error));
        return false;
    }
    // The reply buffer is aligned for an echo reply record, and the first record is copied out of
    // it to read the round-trip time.
    alignas(platform::IcmpEchoReply) platform::BYTE reply[kPingReplyBytes];
    const DWORD replies = icmp.IcmpSendEcho2(handle, *address, {}, reply, kPingTimeoutMs);
    bool answered = false;
    if (replies > 0) {
        platform::IcmpEchoReply echo;
        std::memcpy(&echo, reply, sizeof echo);
        log(u"Ping :: " + W(host) + u" :: " + Number(echo.roundTripTime) + u" ms");
        answered = true;
    } else {
        const DWORD error = services.Threads ? services.Threads->GetLastError() : 0;
        // A timed-out request gets its own log text; any other error is logged with its number.
        if (error == static_cast<DWORD>(platform::IP_REQ_TIMED_OUT))
            log(u"Ping :: " + W(host) + u" :: timeout");
        else
            log(u"Ping :: " + W(host) + u" :: fail :: " + Number(error));
    }
    // The ICMP handle is closed on both the answered and the failed path.
    icmp.IcmpCloseHandle(handle);
    return answered;
}

}  // namespace

void RunKeepAliveRound(const TKeepAliveServices& services, std::string_view targets,
                       std::string_view mode, const TKeepAliveLog& log) {
    const bool ping = mode == "ping";
    // The first target to answer ends the round, so later targets are tried only when every
    // earlier one failed.
    for (const std::string& target : SplitKeepAliveTargets(targets)) {
        if (ping ? PingOnce(services, target, log) : FetchOnce(services, target, log)) return;
    }
}
