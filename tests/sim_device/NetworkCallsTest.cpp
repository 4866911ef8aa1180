/*
 * Tests the phone's simulated ICMP echo, name resolver and HTTP service. Every test starts with
 * the "Cellular Line" connected, and LineOctets sums that adapter's counters so a test can see
 * traffic cross the line. Names resolve only from the phone's own host table. Simulated addresses
 * are answered by the phone's simulated internet. Each service's loopback gate records which
 * addresses were handed to a real socket, so tests can check that only 127/8 got through.
 * LocalHttpServer answers one real request on a loopback address and keeps what it received, for
 * fetches that reach the host. Further tests cover keep-alive rounds for every device profile,
 * time-outs, chunked reads, request validation and an unusable HTTP library.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "monitor/KeepAliveRound.h"
#include "platform/Icmp.h"
#include "platform/Internet.h"
#include "platform/Resolver.h"
#include "settings/OptionCatalog.h"
#include "platform/Text.h"
#include "platform/sim/DeviceProfile.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/device/LoopbackGate.h"
#include "platform/sim/device/SimIcmp.h"
#include "platform/sim/device/SimInternet.h"
#include "platform/sim/device/SimResolver.h"
#include "tests/sim_device/DevicePhone.h"

using namespace platform;

namespace {

// Network byte order, which is the order the services compare and report addresses in.
const DWORD kLoopback = htonl(INADDR_LOOPBACK);

// A one-request HTTP server on a loopback address (127.0.0.1 unless told): answers the
// first request with `body` and ends by itself after that or after five seconds without
// a client.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::string body, DWORD at = kLoopback) : body_(std::move(body)) {
        // sin_port stays 0 from value-initialisation, so the kernel picks a free port. getsockname
        // then reads that port back. The serving thread starts only after port_ is known.
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = at;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        // Serve ends on its own, so this join waits at most for its poll time-outs (5 s for a
        // client, then up to 5 s per silent read).
        thread_.join();
        ::close(listener_);
    }
    WORD Port() const { return port_; }
    // The request as received (valid after the client read the answer).
    std::string Request() {
        // Joining makes request_ complete and no longer written. The empty replacement thread
        // keeps thread_ joinable for the destructor's join.
        thread_.join();
        thread_ = std::thread([] {});
        return request_;
    }

private:
    // Accepts one client, reads until the blank line that ends the headers, and ignores any
    // request body. It stops reading on 5 s of silence or on close, and answers with the fixed
    // body whatever arrived.
    void Serve() {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0) return;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        char buffer[4096];
        while (request_.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 5000) <= 0) break;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request_.append(buffer, got);
        }
        // Content-Length and Connection: close tell the client where the body ends. MSG_NOSIGNAL
        // keeps a peer that has already closed from raising SIGPIPE.
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body_;
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
    }

    std::string body_;
    int listener_ = -1;
    WORD port_ = 0;
    // Written only by the serving thread, and read only after that thread has been joined.
    std::string request_;
    std::thread thread_;
};

class NetworkCallsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(phone.network->SetLineConnected("Cellular Line", true)); }

    // Returns 0 when the adapter is absent. Otherwise it adds received and sent octets.
    uint64_t LineOctets() {
        auto line = phone.network->FindAdapter("Cellular Line");
        return line ? line->counters.inOctets + line->counters.outOctets : 0;
    }

    DevicePhone phone;
};

TEST_F(NetworkCallsTest, EchoAnswersOnlyWhileTheDataConnectionIsUp) {
    auto& icmp = phone.services->Icmp();
    HANDLE handle = icmp.IcmpCreateFile();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::vector<BYTE> reply(1024);
    // Real echoes need a datagram or raw ICMP socket. Without root the test cannot count on
    // either, so it skips.
    if (geteuid() != 0) GTEST_SKIP() << "raw ICMP needs root when datagram ICMP is refused";

    // The return is the number of replies. On success, reply begins with an IcmpEchoReply.
    ASSERT_EQ(icmp.IcmpSendEcho2(handle, kLoopback, {}, reply, 2500), 1u) << phone.LastError();
    IcmpEchoReply answer;
    std::memcpy(&answer, reply.data(), sizeof answer);
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.address, kLoopback);
    EXPECT_LT(answer.roundTripTime, 2500u);

    // Datagram sockets refused: the raw socket carries the echo.
    icmp.SetSocketKindsForTesting(false, true);
    EXPECT_EQ(icmp.IcmpSendEcho2(handle, kLoopback, {}, reply, 2500), 1u);

    // Each arrange runs right before its call, and its effects carry over. Sockets are switched
    // off in the third case and switched back on in the fourth, which then cuts the line, so the
    // cases must stay in this order.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        size_t replySize;
        DWORD error;
    };
    const Case cases[] = {
        {"time-out", [&] { phone.Faults().Set("IcmpSendEcho2:Timeout", 1); }, 1024, IP_REQ_TIMED_OUT},
        {"reply buffer too small", [] {}, sizeof(IcmpEchoReply) + 7, IP_BUF_TOO_SMALL},
        {"no socket kind allowed", [&] { icmp.SetSocketKindsForTesting(false, false); }, 1024, IP_GENERAL_FAILURE},
        {"no data connection",
         [&] {
             icmp.SetSocketKindsForTesting(true, true);
             phone.network->SetLineConnected("Cellular Line", false);
         },
         1024, IP_DEST_NET_UNREACHABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        std::vector<BYTE> buffer(c.replySize);
        EXPECT_EQ(icmp.IcmpSendEcho2(handle, kLoopback, {}, buffer, 2500), 0u);
        EXPECT_EQ(phone.LastError(), c.error);
    }
    EXPECT_TRUE(icmp.IcmpCloseHandle(handle));
    // A second close of the same handle fails.
    EXPECT_FALSE(icmp.IcmpCloseHandle(handle));
}

TEST_F(NetworkCallsTest, EchoWithNoSocketAllowedSaysWhyInTheLog) {
    std::vector<std::string> log;
    // Built directly instead of taken from the phone so that its log callback can be captured.
    platform::sim::device::SimIcmp icmp(phone.World(), phone.Threads(),
                                        [&](const std::string& line) { log.push_back(line); });
    icmp.SetSocketKindsForTesting(false, false);
    HANDLE handle = icmp.IcmpCreateFile();
    std::vector<BYTE> reply(1024);
    EXPECT_EQ(icmp.IcmpSendEcho2(handle, kLoopback, {}, reply, 2500), 0u);
    // Without any socket kind, the echo must fail with some error other than a time-out. It logs
    // one line naming both ways to allow ICMP.
    EXPECT_NE(phone.LastError(), static_cast<DWORD>(IP_REQ_TIMED_OUT));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("ping_group_range"), std::string::npos);
    EXPECT_NE(log[0].find("CAP_NET_RAW"), std::string::npos);
}

// The name the host machine itself goes by: its own resolver knows it, the phone must not.
std::string MachineName() {
    // The size is one less than the buffer, so the zeroed last byte still terminates a truncated
    // name. A failed or empty result falls back to a fixed name.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost.localdomain";
    return name;
}

TEST_F(NetworkCallsTest, NamesResolveFromThePhonesOwnTableOnly) {
    platform::sim::IniFile hosts;
    // The [hosts] section becomes the phone's table, mapping each name to a dotted address.
    ASSERT_TRUE(hosts.Parse("[hosts]\nkeepalive.test = 127.0.0.9\nfar.test = 198.51.100.7\n"));
    std::string error;
    ASSERT_TRUE(phone.World().Configure(hosts, &error)) << error;
    ASSERT_TRUE(phone.network->SetLineConnected("Cellular Line", true));
    auto& resolver = phone.services->Resolver();

    struct Case {
        std::string name;
        const char* address;  // dotted; null: not found
    };
    // The cases expect lookup to ignore case, dotted addresses to resolve to themselves and
    // localhost to be built in. The host machine's own name, unlisted names, malformed names and
    // the empty name are not found.
    const Case cases[] = {
        {"KeepAlive.Test", "127.0.0.9"},
        {"far.test", "198.51.100.7"},
        {"localhost", "127.0.0.1"},
        {"10.0.0.1", "10.0.0.1"},
        {"www.example.com", nullptr},  // not in this phone's table
        {MachineName(), nullptr},
        {"ip6-localhost", nullptr},
        {"bad name;rm", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostEntry entry;
        // Success must match whether an address is expected. A found entry holds one 4-byte
        // address in network order, compared byte for byte with inet_pton's result.
        ASSERT_EQ(resolver.GetHostByName(c.name, &entry), c.address != nullptr);
        if (c.address) {
            ASSERT_EQ(entry.addresses.size(), 1u);
            EXPECT_EQ(entry.addressLength, 4);
            in_addr expected{};
            inet_pton(AF_INET, c.address, &expected);
            EXPECT_EQ(entry.addresses[0], std::string(reinterpret_cast<const char*>(&expected.s_addr), 4));
        } else {
            EXPECT_EQ(phone.LastError(), static_cast<DWORD>(WSAHOST_NOT_FOUND));
        }
    }
    // With the line down, even a listed name fails, with WSAENETDOWN.
    phone.network->SetLineConnected("Cellular Line", false);
    HostEntry entry;
    EXPECT_FALSE(resolver.GetHostByName("keepalive.test", &entry));
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(platform::sim::device::WSAENETDOWN));
}

// Whatever the phone is asked to reach, only loopback addresses are ever handed to a real
// socket: the rest is answered by the phone's simulated internet or not found at all.
TEST_F(NetworkCallsTest, NothingButLoopbackReachesTheRealNetwork) {
    auto& icmp = phone.services->Icmp();
    auto& internet = phone.services->Internet();
    auto& resolver = phone.services->Resolver();
    // Serves the single loopback fetch in the table below.
    LocalHttpServer server("local");
    const std::string unknown = MachineName();

    struct Case {
        std::string target;  // a name goes through the phone's resolver first
        bool answers;        // the simulated internet (or, for loopback, the host) answers
    };
    // Names go through the phone's resolver first. Dotted addresses resolve even when nothing
    // answers at them, such as the multicast and broadcast cases.
    const Case echoes[] = {
        {"www.example.com", true}, {"example.org", true},   {"8.8.8.8", true},    {"10.0.0.1", true},
        {"192.168.3.1", true},     {"203.0.113.10", true},  {"0.1.2.3", false},   {"224.0.0.1", false},
        {"255.255.255.255", false}, {unknown, false},       {"no-such.example", false},
    };
    HANDLE handle = icmp.IcmpCreateFile();
    for (const auto& c : echoes) {
        SCOPED_TRACE("ping " + c.target);
        HostEntry entry;
        // A target that resolves nowhere must be one that is not expected to answer.
        if (!resolver.GetHostByName(c.target, &entry)) {
            EXPECT_FALSE(c.answers) << "resolves nowhere but should";
            continue;
        }
        DWORD address;
        std::memcpy(&address, entry.addresses[0].data(), 4);
        std::vector<BYTE> reply(1024);
        // A simulated reply arrives within 30–80 ms, and request plus answer add exactly 56 octets
        // to the line's counters.
        const uint64_t before = LineOctets();
        const DWORD replies = icmp.IcmpSendEcho2(handle, address, {}, reply, 2500);
        EXPECT_EQ(replies, c.answers ? 1u : 0u);
        if (replies) {
            IcmpEchoReply answer;
            std::memcpy(&answer, reply.data(), sizeof answer);
            EXPECT_EQ(answer.address, address);
            EXPECT_GE(answer.roundTripTime, 30u);
            EXPECT_LT(answer.roundTripTime, 80u);
            EXPECT_EQ(LineOctets(), before + 56) << "request and answer cross the cellular line";
        } else {
            EXPECT_EQ(phone.LastError(), static_cast<DWORD>(IP_REQ_TIMED_OUT));
        }
    }
    icmp.IcmpCloseHandle(handle);

    struct Fetch {
        std::string host;
        WORD port;
        LONG error;  // 0: answered
    };
    // The multicast address resolves but times out at connect. The two unresolvable names fail
    // before any connect is tried.
    const Fetch fetches[] = {
        {"www.example.com", 80, 0},
        {"example.net", 8080, 0},
        {"8.8.8.8", 80, 0},
        {"127.0.0.1", server.Port(), 0},
        {"224.0.0.1", 80, ERROR_INTERNET_TIMEOUT},  // nobody there: the connect time-out runs out
        {unknown, 80, ERROR_INTERNET_NAME_NOT_RESOLVED},
        {"no-such.example", 80, ERROR_INTERNET_NAME_NOT_RESOLVED},
    };
    // One session serves every fetch. Each connection is closed at the end of its iteration.
    HINTERNET session = internet.InternetOpenA("Zelvanet Keep-Alive", INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
    for (const auto& f : fetches) {
        SCOPED_TRACE("fetch " + f.host);
        HINTERNET connection = internet.InternetConnectA(session, f.host, f.port, "", "", INTERNET_SERVICE_HTTP, 0);
        HINTERNET request = internet.HttpOpenRequestA(connection, "", "/", "", "", 0);
        ASSERT_NE(request, 0u);
        const uint64_t before = LineOctets();
        // Sending must succeed exactly when no error is expected. On failure, LastError must carry
        // that error.
        ASSERT_EQ(internet.HttpSendRequestA(request, "", {}), f.error == 0) << phone.LastError();
        if (f.error) {
            EXPECT_EQ(phone.LastError(), static_cast<DWORD>(f.error));
        } else {
            EXPECT_EQ(internet.StatusCodeForTesting(request), 200);
            EXPECT_GT(LineOctets(), before);
            std::vector<BYTE> chunk(2048);
            DWORD read = 0;
            ASSERT_TRUE(internet.InternetReadFile(request, chunk, &read));
            const std::string body(reinterpret_cast<const char*>(chunk.data()), read);
            // Only the loopback fetch reaches LocalHttpServer. Simulated pages carry the host name
            // in their title.
            if (f.host == "127.0.0.1") {
                EXPECT_EQ(body, "local");
            } else {
                EXPECT_NE(body.find("<title>" + f.host + "</title>"), std::string::npos) << body;
            }
        }
        internet.InternetCloseHandle(connection);
    }
    internet.InternetCloseHandle(session);

    // Only the one loopback fetch was offered to the real network, and it was admitted.
    EXPECT_TRUE(icmp.RealNetworkForTesting().DestinationsForTesting().empty());
    EXPECT_EQ(internet.RealNetworkForTesting().DestinationsForTesting(), std::deque<DWORD>{kLoopback});
    EXPECT_EQ(internet.RealNetworkForTesting().CountsForTesting().refused, 0u);
}

// Every phone answers the keep-alive's default target in both modes from its own table
// and its simulated internet: a fresh session needs nothing from outside.
TEST(DefaultKeepAliveTargetTest, EveryProfileAnswersItInBothModes) {
    // The option catalogue's default target is used, so no table or server is set up beyond what
    // each profile brings.
    const std::string target(OptKeepAliveTarget.DefaultStr);
    for (const std::string& profile : platform::sim::DeviceProfile::List()) {
        SCOPED_TRACE(profile);
        DevicePhone phone(profile);
        ASSERT_TRUE(phone.network->SetLineConnected("Cellular Line", true));
        // Bundles the services that RunKeepAliveRound uses, taken from this phone.
        const TKeepAliveServices services{&phone.services->Icmp(), &phone.services->Resolver(),
                                          &phone.services->Internet(), &phone.Threads()};
        for (const char* mode : {"ping", "http"}) {
            SCOPED_TRACE(mode);
            std::vector<std::string> lines;
            // Each report line comes back through the callback as UTF-16 and is kept as UTF-8.
            RunKeepAliveRound(services, target, mode,
                              [&](const std::u16string& line) { lines.push_back(platform::ToUtf8(line)); });
            ASSERT_EQ(lines.size(), 1u) << "the first target answers";
            const std::string expected = std::string(mode) == "ping" ? "Ping :: www.example.com :: " : "Http :: " + target + " :: ";
            EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << lines[0];
            EXPECT_EQ(lines[0].find("fail"), std::string::npos) << lines[0];
        }
        // Neither round handed any address to a real socket.
        EXPECT_TRUE(phone.services->Icmp().RealNetworkForTesting().DestinationsForTesting().empty());
        EXPECT_TRUE(phone.services->Internet().RealNetworkForTesting().DestinationsForTesting().empty());
    }
}

TEST(LoopbackGateTest, AdmitsOnly127Slash8) {
    struct Case {
        const char* address;
        bool admitted;
    };
    const Case cases[] = {
        {"127.0.0.1", true},  {"127.255.255.254", true}, {"127.0.0.9", true},  {"126.255.255.255", false},
        {"128.0.0.1", false}, {"0.0.0.0", false},        {"10.0.0.1", false},  {"255.255.255.255", false},
    };
    platform::sim::device::LoopbackGate gate;
    uint64_t admitted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        in_addr address{};
        ASSERT_EQ(inet_pton(AF_INET, c.address, &address), 1);
        EXPECT_EQ(gate.Admit(address.s_addr), c.admitted);
        admitted += c.admitted;
    }
    EXPECT_EQ(gate.CountsForTesting().admitted, admitted);
    EXPECT_EQ(gate.CountsForTesting().refused, std::size(cases) - admitted);
}

// A name from the phone's table that points at loopback is fetched for real, and the HTTP
// library is handed the address: it never resolves the name itself (".test" names resolve
// nowhere else).
TEST_F(NetworkCallsTest, HttpToALoopbackNameUsesThePhonesAddressForIt) {
    platform::sim::IniFile hosts;
    ASSERT_TRUE(hosts.Parse("[hosts]\nkeepalive.test = 127.0.0.9\n"));
    std::string error;
    ASSERT_TRUE(phone.World().Configure(hosts, &error)) << error;
    ASSERT_TRUE(phone.network->SetLineConnected("Cellular Line", true));
    in_addr at{};
    inet_pton(AF_INET, "127.0.0.9", &at);
    LocalHttpServer server("nine", at.s_addr);
    auto& internet = phone.services->Internet();
    HINTERNET session = internet.InternetOpenA("Zelvanet Keep-Alive", INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
    HINTERNET connection =
        internet.InternetConnectA(session, "KeepAlive.Test", server.Port(), "", "", INTERNET_SERVICE_HTTP, 0);
    HINTERNET request = internet.HttpOpenRequestA(connection, "", "/", "", "", 0);
    ASSERT_TRUE(internet.HttpSendRequestA(request, "", {})) << phone.LastError();
    std::vector<BYTE> chunk(64);
    DWORD read = 0;
    ASSERT_TRUE(internet.InternetReadFile(request, chunk, &read));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data()), read), "nine");
    // Joins the server thread, so the full request can be read.
    const std::string sent = server.Request();
    EXPECT_NE(sent.find("Host: KeepAlive.Test:" + std::to_string(server.Port()) + "\r\n"), std::string::npos) << sent;
    EXPECT_EQ(internet.RealNetworkForTesting().DestinationsForTesting(), std::deque<DWORD>{at.s_addr});
    internet.InternetCloseHandle(session);
}

// The simulated internet keeps the caller's time-outs: an answer slower than the time-out
// is a time-out, at once, on any clock.
TEST_F(NetworkCallsTest, SimulatedAnswersKeepTheCallersTimeOuts) {
    in_addr far{};
    inet_pton(AF_INET, "203.0.113.10", &far);
    auto& icmp = phone.services->Icmp();
    HANDLE handle = icmp.IcmpCreateFile();
    std::vector<BYTE> reply(1024);
    // The first echo measures the simulated round trip. A time-out one millisecond shorter must
    // fail, and one equal to it must succeed. For a trip of 45 ms, a 44 ms time-out gives
    // IP_REQ_TIMED_OUT and 45 ms gives one reply.
    ASSERT_EQ(icmp.IcmpSendEcho2(handle, far.s_addr, {}, reply, 2500), 1u);
    IcmpEchoReply answer;
    std::memcpy(&answer, reply.data(), sizeof answer);
    EXPECT_EQ(icmp.IcmpSendEcho2(handle, far.s_addr, {}, reply, answer.roundTripTime - 1), 0u);
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(IP_REQ_TIMED_OUT));
    EXPECT_EQ(icmp.IcmpSendEcho2(handle, far.s_addr, {}, reply, answer.roundTripTime), 1u);
    icmp.IcmpCloseHandle(handle);

    auto& internet = phone.services->Internet();
    HINTERNET session = internet.InternetOpenA("Zelvanet Keep-Alive", INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
    // A 5 ms connect time-out is shorter than the simulated connect. Raising it on the session
    // afterwards lets the same request succeed when it is sent again.
    const DWORD tiny = 5;
    ASSERT_TRUE(internet.InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT,
                                            std::span(reinterpret_cast<const BYTE*>(&tiny), 4)));
    HINTERNET connection =
        internet.InternetConnectA(session, "203.0.113.10", 80, "", "", INTERNET_SERVICE_HTTP, 0);
    HINTERNET request = internet.HttpOpenRequestA(connection, "HEAD", "/", "", "", 0);
    EXPECT_FALSE(internet.HttpSendRequestA(request, "", {}));
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
    const DWORD enough = 5000;
    ASSERT_TRUE(internet.InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT,
                                            std::span(reinterpret_cast<const BYTE*>(&enough), 4)));
    ASSERT_TRUE(internet.HttpSendRequestA(request, "", {}));
    // read starts at 7 so that a call which left it unchanged would show.
    DWORD read = 7;
    EXPECT_TRUE(internet.InternetReadFile(request, reply, &read));
    EXPECT_EQ(read, 0u) << "a HEAD answer has no body";
    internet.InternetCloseHandle(session);
}

TEST_F(NetworkCallsTest, HttpGetInTheKeepAliveSequenceReadsTheBodyInChunks) {
    // 5000 bytes read through a 2048-byte buffer give 2048, 2048 and 904 (5000 − 4096). The loop
    // stops when a read returns 0.
    const std::string body(5000, 'z');
    LocalHttpServer server(body);
    auto& internet = phone.services->Internet();
    const uint64_t before = LineOctets();

    HINTERNET session = internet.InternetOpenA("Zelvanet Keep-Alive", INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
    ASSERT_NE(session, 0u);
    const DWORD timeout = 5000;
    const std::span<const BYTE> value(reinterpret_cast<const BYTE*>(&timeout), 4);
    // Each of these option numbers must accept the 4-byte value.
    for (DWORD option : {6u, 5u, 8u, 7u, 2u}) EXPECT_TRUE(internet.InternetSetOptionW(session, option, value));
    HINTERNET connection = internet.InternetConnectA(session, "127.0.0.1", server.Port(), "", "",
                                                     INTERNET_SERVICE_HTTP, 0);
    ASSERT_NE(connection, 0u);
    HINTERNET request = internet.HttpOpenRequestA(connection, "", "/ka/index.html", "", "", 0);
    ASSERT_NE(request, 0u);
    ASSERT_TRUE(internet.HttpSendRequestA(request, "", {})) << phone.LastError();

    std::string received;
    std::vector<BYTE> chunk(2048);
    std::vector<DWORD> sizes;
    DWORD read = 0;
    while (internet.InternetReadFile(request, chunk, &read) && read > 0) {
        received.append(reinterpret_cast<const char*>(chunk.data()), read);
        sizes.push_back(read);
    }
    EXPECT_EQ(received, body);
    EXPECT_EQ(sizes, (std::vector<DWORD>{2048, 2048, 904}));
    EXPECT_TRUE(internet.InternetCloseHandle(request));
    EXPECT_TRUE(internet.InternetCloseHandle(connection));
    EXPECT_TRUE(internet.InternetCloseHandle(session));

    const std::string sent = server.Request();
    // An empty verb goes out as GET. The User-Agent header is the agent string given to
    // InternetOpenA.
    EXPECT_EQ(sent.rfind("GET /ka/index.html HTTP/1.1\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("User-Agent: Zelvanet Keep-Alive\r\n"), std::string::npos) << sent;
    // Headers cross the line too, so the counters grow by more than the body's size.
    EXPECT_GT(LineOctets(), before + body.size());
}

TEST_F(NetworkCallsTest, HttpRefusesWhatWouldChangeTheRequestAndFailsWithoutConnection) {
    auto& internet = phone.services->Internet();
    HINTERNET session = internet.InternetOpenA("Zelvanet Keep-Alive", INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
    struct Case {
        const char* what;
        const char* host;
        const char* object;
        LONG error;
    };
    // Each case must fail either at connect or at request open, and either way with
    // ERROR_INTERNET_INVALID_URL. The ternary below skips the request when the connect already
    // failed.
    const Case cases[] = {
        {"host with a path", "127.0.0.1/x@evil", "/", ERROR_INTERNET_INVALID_URL},
        {"object with a line break", "127.0.0.1", "/a\r\nX-Injected: 1", ERROR_INTERNET_INVALID_URL},
        {"object with a blank", "127.0.0.1", "/a b", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HINTERNET connection = internet.InternetConnectA(session, c.host, 80, "", "", INTERNET_SERVICE_HTTP, 0);
        HINTERNET request = connection ? internet.HttpOpenRequestA(connection, "", c.object, "", "", 0) : 0;
        EXPECT_EQ(request, 0u);
        EXPECT_EQ(phone.LastError(), static_cast<DWORD>(c.error));
        if (connection) internet.InternetCloseHandle(connection);
    }
    const uint32_t tiny = 1;
    // A 2-byte value is refused for an option that takes 4 bytes.
    EXPECT_FALSE(internet.InternetSetOptionW(session, 2, std::span(reinterpret_cast<const BYTE*>(&tiny), 2)));

    // No data connection: the request never leaves the phone.
    phone.network->SetLineConnected("Cellular Line", false);
    // With the line down, the request still opens, but sending fails with
    // ERROR_INTERNET_CANNOT_CONNECT. A later read fails and sets read to 0.
    HINTERNET connection = internet.InternetConnectA(session, "127.0.0.1", 9, "", "", INTERNET_SERVICE_HTTP, 0);
    HINTERNET request = internet.HttpOpenRequestA(connection, "", "", "", "", 0);
    ASSERT_NE(request, 0u);
    EXPECT_FALSE(internet.HttpSendRequestA(request, "", {}));
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    DWORD read = 7;
    std::vector<BYTE> chunk(2048);
    EXPECT_FALSE(internet.InternetReadFile(request, chunk, &read));
    EXPECT_EQ(read, 0u);
}

TEST_F(NetworkCallsTest, HttpFailsCleanlyWhenItsLibraryCannotBeUsed) {
    auto& internet = phone.services->Internet();
    // One library is missing, and the other loads but lacks what the HTTP service needs. Both let
    // the request open and fail only at send, with ERROR_INTERNET_INTERNAL_ERROR.
    const char* const libraries[] = {"libzlvn-no-such-library.so", "libz.so.1"};  // missing; lacks curl
    for (const char* library : libraries) {
        SCOPED_TRACE(library);
        internet.SetHttpLibraryForTesting(library);
        HINTERNET session = internet.InternetOpenA("Zelvanet Keep-Alive", INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
        HINTERNET connection =
            internet.InternetConnectA(session, "127.0.0.1", 9, "", "", INTERNET_SERVICE_HTTP, 0);
        HINTERNET request = internet.HttpOpenRequestA(connection, "", "/", "", "", 0);
        ASSERT_NE(request, 0u);
        EXPECT_FALSE(internet.HttpSendRequestA(request, "", {}));
        EXPECT_EQ(phone.LastError(), static_cast<DWORD>(ERROR_INTERNET_INTERNAL_ERROR));
        DWORD read = 7;
        std::vector<BYTE> chunk(16);
        EXPECT_FALSE(internet.InternetReadFile(request, chunk, &read));
        internet.InternetCloseHandle(session);
    }
}

}  // namespace
