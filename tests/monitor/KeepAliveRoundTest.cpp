/*
 * Drives RunKeepAliveRound and HttpGet directly on the test thread with the phone's ICMP,
 * resolver, internet and thread services, collecting each logged line. The target string is split
 * on bars. In http mode each http address is fetched in turn until one answers. In ping mode each
 * target is taken as a literal or resolved, then pinged until one replies, and every failure on
 * the way becomes one line. Local HTTP servers and fault injection on named platform calls stand
 * in for reachable, refused and failing targets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "MonitorPhone.h"
#include "monitor/HttpGet.h"
#include "monitor/KeepAliveRound.h"
#include "platform/Internet.h"
#include "platform/sim/device/SimIcmp.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"

namespace {

// One round run on the test's thread against 127.0.0.1, with the phone's line up.
class KeepAliveRoundTest : public MonitorPhone {
  protected:
    KeepAliveRoundTest() {
        phone.Phone().Net().Network().SetLineConnected("Cellular Line", true);
        const platform::Services& sys = platform::Sys();
        // Holds the four service pointers for every round; tests that swap Internet change this
        // copy and put the real one back.
        services = {sys.icmp, sys.resolver, sys.internet, sys.threads};
    }

    // Returns the narrowed lines in the order the round logged them.
    std::vector<std::string> Round(const std::string& targets, const std::string& mode) {
        std::vector<std::string> lines;
        RunKeepAliveRound(services, targets, mode,
                          [&](const std::u16string& line) { lines.push_back(platform::Narrow(line)); });
        return lines;
    }
    // Tells a ping reply line, which ends in a time in ms, from a failure line.
    static bool EndsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    TKeepAliveServices services;
};

TEST_F(KeepAliveRoundTest, HttpStopsAtTheFirstTargetThatAnswersAndLogsTheOnesThatFail) {
    // Five thousand bytes, so the success line must show the full count, not one read's worth.
    LocalHttpServer server(std::string(5000, 'k'));
    LocalHttpServer later("never asked");
    const std::string refused = "http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort()) + "/";
    const std::string targets = "ftp://skipped.example/ | 127.0.0.1 | " + refused + " | " +
                                server.Url("/ka/index.html") + " | " + later.Url();
    EXPECT_EQ(Round(targets, "http"), (std::vector<std::string>{
                                          "Http :: " + refused + " :: fail",
                                          "Http :: " + server.Url("/ka/index.html") + " :: 5000 bytes",
                                      }));
    EXPECT_EQ(server.RequestLines(), std::vector<std::string>{"GET /ka/index.html HTTP/1.1"});
    EXPECT_TRUE(later.RequestLines().empty());
}

TEST_F(KeepAliveRoundTest, AnyModeButExactlyPingIsHttp) {
    LocalHttpServer server("ok");
    const std::string bare = "http://127.0.0.1:" + std::to_string(server.Port());
    EXPECT_EQ(Round("127.0.0.1 | " + bare, "Ping"),
              std::vector<std::string>{"Http :: " + bare + " :: 2 bytes"})
        << "a target that is no http address is skipped silently";
    EXPECT_EQ(server.RequestLines(), std::vector<std::string>{"GET / HTTP/1.1"})
        << "an address without a path asks for the root";
}

TEST_F(KeepAliveRoundTest, HttpGetNamesTheCallThatFailed) {
    LocalHttpServer server(std::string(3000, 'x'));
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    // Each of these fetch calls, made to fail in turn, must be named in the result HttpGet
    // returns.
    const char* const calls[] = {"InternetOpenA", "InternetConnectA", "HttpOpenRequestA",
                                 "HttpSendRequestA", "InternetReadFile"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        // Cleared again at the end of each pass so the next call is tested on its own.
        phone.Faults().Set(call, 1);
        uint64_t received = 99;
        EXPECT_EQ(HttpGet(*services.Internet, kKeepAliveAgent, host, "/", &received),
                  std::string(call) + ": FAIL");
        phone.Faults().Set(call, 0);
    }
    uint64_t received = 0;
    // With no faults the same fetch reports OK and counts the whole 3000-byte body.
    EXPECT_EQ(HttpGet(*services.Internet, kKeepAliveAgent, host, "/", &received), "OK");
    EXPECT_EQ(received, 3000u);

    phone.Faults().Set("InternetReadFile", 1);
    EXPECT_EQ(Round("http://" + host + "/", "http"),
              std::vector<std::string>{"Http :: http://" + host + "/ :: fail"})
        << "a failed read is a failed fetch, not a fetch of the bytes read so far";
}

// The phone's internet library whose N-th body read fails, as a connection that drops
// in the middle of an answer does.
class ReadFailsAt : public platform::Internet {
  public:
    // Forwards every call to `real` unchanged except body reads, which it counts so a chosen one
    // can fail.
    ReadFailsAt(platform::Internet& real, int failing) : real_(real), failing_(failing) {}
    platform::HINTERNET InternetOpenA(std::string_view agent, platform::DWORD type, std::string_view proxy,
                                      std::string_view bypass, platform::DWORD flags) override {
        return real_.InternetOpenA(agent, type, proxy, bypass, flags);
    }
    bool InternetSetOptionW(platform::HINTERNET h, platform::DWORD option,
                            std::span<const platform::BYTE> value) override {
        return real_.InternetSetOptionW(h, option, value);
    }
    platform::HINTERNET InternetConnectA(platform::HINTERNET session, std::string_view host, platform::WORD port,
                                         std::string_view user, std::string_view password,
                                         platform::DWORD service, platform::DWORD flags) override {
        return real_.InternetConnectA(session, host, port, user, password, service, flags);
    }
    platform::HINTERNET HttpOpenRequestA(platform::HINTERNET connection, std::string_view verb,
                                         std::string_view object, std::string_view version,
                                         std::string_view referrer, platform::DWORD flags) override {
        return real_.HttpOpenRequestA(connection, verb, object, version, referrer, flags);
    }
    bool HttpSendRequestA(platform::HINTERNET request, std::string_view headers,
                          std::span<const platform::BYTE> body) override {
        return real_.HttpSendRequestA(request, headers, body);
    }
    bool InternetReadFile(platform::HINTERNET request, std::span<platform::BYTE> buffer,
                          platform::DWORD* read) override {
        // Pre-increment, so failing = 1 fails the very first read; reads after the failing one
        // pass through again.
        if (++reads_ == failing_) {
            *read = 0;
            return false;
        }
        return real_.InternetReadFile(request, buffer, read);
    }
    bool InternetCloseHandle(platform::HINTERNET handle) override { return real_.InternetCloseHandle(handle); }

  private:
    platform::Internet& real_;
    int failing_;
    int reads_ = 0;
};

TEST_F(KeepAliveRoundTest, AReadThatFailsAfterPartOfTheBodyEndsTheFetchThatCounts) {
    LocalHttpServer server(std::string(5000, 'p'));  // reads of 2048, 2048, 904, then 0
    const std::string url = server.Url("/");
    struct Case {
        int failingRead;
        std::string line;
    };
    const Case cases[] = {
        {1, "Http :: " + url + " :: fail"},  // nothing of the answer arrived
        {2, "Http :: " + url + " :: 2048 bytes"},
        {4, "Http :: " + url + " :: 5000 bytes"},  // the end itself fails
    };
    // Each case gets a fresh wrapper with its own read count, and the real library is put back
    // before that wrapper goes out of scope.
    platform::Internet* real = services.Internet;
    for (const Case& c : cases) {
        SCOPED_TRACE("read " + std::to_string(c.failingRead) + " fails");
        ReadFailsAt dropping(*real, c.failingRead);
        services.Internet = &dropping;
        EXPECT_EQ(Round(url, "http"), std::vector<std::string>{c.line});
        services.Internet = real;
    }
}

TEST_F(KeepAliveRoundTest, PingResolvesNamesAndNonLiteralsAndStopsAtTheFirstReply) {
    phone.Faults().Set("gethostbyname", 1);
    const std::vector<std::string> lines = Round("unknown.test | http://127.0.0.1/x | 127.0.0.2", "ping");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Name resolution :: unknown.test :: failed");
    // The machine running the tests may or may not allow ICMP sockets, so both outcomes are
    // accepted.
    if (EndsWith(lines[1], " ms")) {
        EXPECT_EQ(lines[1].rfind("Ping :: 127.0.0.1 :: ", 0), 0u) << lines[1];
        EXPECT_EQ(lines.size(), 2u) << "the third host is not pinged after a reply";
    } else {
        // This host allows neither datagram nor raw ICMP sockets: a logged failure.
        EXPECT_EQ(lines[1], "Ping :: 127.0.0.1 :: fail :: 11050");
    }

    // With every lookup failing, a name-resolution line for each target shows each one was sent to
    // the resolver.
    phone.Faults().Set("gethostbyname", platform::sim::Faults::kAlways);
    EXPECT_EQ(Round("192.168.1.300 | 3com.example.co.uk | 0.1.2.3", "ping"),
              (std::vector<std::string>{
                  "Name resolution :: 192.168.1.300 :: failed",
                  "Name resolution :: 3com.example.co.uk :: failed",
                  "Name resolution :: 0.1.2.3 :: failed",
              }))
        << "none of them is pinged as a literal address";
}

TEST_F(KeepAliveRoundTest, PingFailuresAreLoggedAndTheNextTargetTried) {
    auto& icmp = phone.Phone().Device().Icmp();
    // Between them the disabled socket kinds and the two faults give each of the three targets a
    // different failure; the round logs each and moves on.
    icmp.SetSocketKindsForTesting(false, false);
    phone.Faults().Set("IcmpSendEcho2:Timeout", 1);
    phone.Faults().Set("IcmpCreateFile", 1);
    EXPECT_EQ(Round("127.0.0.1 | 127.0.0.2 | 127.0.0.3", "ping"),
              (std::vector<std::string>{
                  "Ping :: 127.0.0.1 :: fail :: 31",
                  "Ping :: 127.0.0.2 :: timeout",
                  "Ping :: 127.0.0.3 :: fail :: 11050",
              }));
}

}  // namespace
