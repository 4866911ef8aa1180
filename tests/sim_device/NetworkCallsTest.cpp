#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Icmp.h"
#include "platform/Internet.h"
#include "platform/Resolver.h"
#include "platform/sim/IniFile.h"
#include "platform/sim/device/SimIcmp.h"
#include "platform/sim/device/SimInternet.h"
#include "platform/sim/device/SimResolver.h"
#include "tests/sim_device/DevicePhone.h"

using namespace platform;

namespace {

const DWORD kLoopback = htonl(INADDR_LOOPBACK);

// A one-request HTTP server on 127.0.0.1: answers the first request with `body` and
// ends by itself after that or after five seconds without a client.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::string body) : body_(std::move(body)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = kLoopback;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        thread_.join();
        ::close(listener_);
    }
    WORD Port() const { return port_; }
    // The request as received (valid after the client read the answer).
    std::string Request() {
        thread_.join();
        thread_ = std::thread([] {});
        return request_;
    }

private:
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
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body_;
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
    }

    std::string body_;
    int listener_ = -1;
    WORD port_ = 0;
    std::string request_;
    std::thread thread_;
};

class NetworkCallsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(phone.network->SetLineConnected("Cellular Line", true)); }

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
    if (geteuid() != 0) GTEST_SKIP() << "raw ICMP needs root when datagram ICMP is refused";

    ASSERT_EQ(icmp.IcmpSendEcho2(handle, kLoopback, {}, reply, 2500), 1u) << phone.LastError();
    IcmpEchoReply answer;
    std::memcpy(&answer, reply.data(), sizeof answer);
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.address, kLoopback);
    EXPECT_LT(answer.roundTripTime, 2500u);

    // Datagram sockets refused: the raw socket carries the echo.
    icmp.SetSocketKindsForTesting(false, true);
    EXPECT_EQ(icmp.IcmpSendEcho2(handle, kLoopback, {}, reply, 2500), 1u);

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
    EXPECT_FALSE(icmp.IcmpCloseHandle(handle));
}

TEST_F(NetworkCallsTest, EchoWithNoSocketAllowedSaysWhyInTheLog) {
    std::vector<std::string> log;
    platform::sim::device::SimIcmp icmp(phone.World(), phone.Threads(),
                                        [&](const std::string& line) { log.push_back(line); });
    icmp.SetSocketKindsForTesting(false, false);
    HANDLE handle = icmp.IcmpCreateFile();
    std::vector<BYTE> reply(1024);
    EXPECT_EQ(icmp.IcmpSendEcho2(handle, kLoopback, {}, reply, 2500), 0u);
    EXPECT_NE(phone.LastError(), static_cast<DWORD>(IP_REQ_TIMED_OUT));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("ping_group_range"), std::string::npos);
    EXPECT_NE(log[0].find("CAP_NET_RAW"), std::string::npos);
}

TEST_F(NetworkCallsTest, NamesResolveFromTheProfileTableThenTheHost) {
    platform::sim::IniFile hosts;
    ASSERT_TRUE(hosts.Parse("[hosts]\nkeepalive.test = 127.0.0.9\n"));
    std::string error;
    ASSERT_TRUE(phone.World().Configure(hosts, &error)) << error;
    ASSERT_TRUE(phone.network->SetLineConnected("Cellular Line", true));
    auto& resolver = phone.services->Resolver();

    struct Case {
        const char* name;
        bool found;
        const char* address;  // dotted, when found
        LONG error;
    };
    const Case cases[] = {
        {"KeepAlive.Test", true, "127.0.0.9", 0},
        {"localhost", true, "127.0.0.1", 0},
        {"10.0.0.1", true, "10.0.0.1", 0},
        {"bad name;rm", false, nullptr, WSAHOST_NOT_FOUND},
        {"", false, nullptr, WSAHOST_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostEntry entry;
        ASSERT_EQ(resolver.GetHostByName(c.name, &entry), c.found);
        if (c.found) {
            ASSERT_FALSE(entry.addresses.empty());
            EXPECT_EQ(entry.addressLength, 4);
            in_addr expected{};
            inet_pton(AF_INET, c.address, &expected);
            EXPECT_EQ(entry.addresses[0], std::string(reinterpret_cast<const char*>(&expected.s_addr), 4));
        } else {
            EXPECT_EQ(phone.LastError(), static_cast<DWORD>(c.error));
        }
    }
    phone.network->SetLineConnected("Cellular Line", false);
    HostEntry entry;
    EXPECT_FALSE(resolver.GetHostByName("keepalive.test", &entry));
    EXPECT_EQ(phone.LastError(), static_cast<DWORD>(platform::sim::device::WSAENETDOWN));
}

TEST_F(NetworkCallsTest, HttpGetInTheKeepAliveSequenceReadsTheBodyInChunks) {
    const std::string body(5000, 'z');
    LocalHttpServer server(body);
    auto& internet = phone.services->Internet();
    const uint64_t before = LineOctets();

    HINTERNET session = internet.InternetOpenA("Zelvanet Keep-Alive", INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
    ASSERT_NE(session, 0u);
    const DWORD timeout = 5000;
    const std::span<const BYTE> value(reinterpret_cast<const BYTE*>(&timeout), 4);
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
    EXPECT_EQ(sent.rfind("GET /ka/index.html HTTP/1.1\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("User-Agent: Zelvanet Keep-Alive\r\n"), std::string::npos) << sent;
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
    EXPECT_FALSE(internet.InternetSetOptionW(session, 2, std::span(reinterpret_cast<const BYTE*>(&tiny), 2)));

    // No data connection: the request never leaves the phone.
    phone.network->SetLineConnected("Cellular Line", false);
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
