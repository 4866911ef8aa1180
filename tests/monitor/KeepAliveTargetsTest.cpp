/*
 * Checks the pure helpers that turn the keep-alive options into work. They split the target list,
 * recognise dotted IPv4 literals, and split http addresses and host:port text. They also clamp the
 * interval from seconds to a millisecond count the timer can hold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "monitor/KeepAliveTargets.h"

namespace {

TEST(KeepAliveTargets, SplitTrimsAndDropsEmptyTargets) {
    // Spaces, tabs and CR/LF around each part are trimmed, and empty parts between bars are
    // dropped.
    EXPECT_EQ(SplitKeepAliveTargets(" a.example | |\tb\r\nc "),
              (std::vector<std::string>{"a.example", "b", "c"}));
    EXPECT_TRUE(SplitKeepAliveTargets("").empty());
    EXPECT_TRUE(SplitKeepAliveTargets(" | \n ").empty());
}

TEST(KeepAliveTargets, OnlyFourPartsOfUpToThreeDigitsUpTo255AreLiteralAddresses) {
    struct Case {
        const char* host;
        std::optional<std::vector<uint8_t>> bytes;
    } const cases[] = {
        {"10.0.0.1", std::vector<uint8_t>{10, 0, 0, 1}},
        {"127.0.0.1", std::vector<uint8_t>{127, 0, 0, 1}},
        {"0.1.2.3", std::vector<uint8_t>{0, 1, 2, 3}},
        {"010.001.000.255", std::vector<uint8_t>{10, 1, 0, 255}},
        {"192.168.1.300", std::nullopt},
        {"3com.example.co.uk", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..2.3", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"1234.1.1.1", std::nullopt},
        {"1.2.3.4x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::optional<uint32_t> address = ParseIPv4Literal(c.host);
        ASSERT_EQ(address.has_value(), c.bytes.has_value());
        if (!address) continue;
        uint8_t bytes[4];
        // The address is held in network byte order, so its bytes in memory read as the dotted
        // parts in order, e.g. 10, 1, 0, 255.
        std::memcpy(bytes, &*address, 4);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), *c.bytes) << "network order in memory";
    }
}

TEST(KeepAliveTargets, HttpAddressesHostsAndPorts) {
    // The scheme matches in any case, the host keeps its case, and the query stays in the path.
    const auto http = SplitHttpTarget("HTTP://Example.org/a/b?c");
    ASSERT_TRUE(http);
    EXPECT_EQ(http->Host, "Example.org");
    EXPECT_EQ(http->Path, "/a/b?c");
    const auto bare = SplitHttpTarget("http://127.0.0.1:8080");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->Host, "127.0.0.1:8080");
    EXPECT_EQ(bare->Path, "");
    // Only plain http addresses split; https and bare hosts give nothing.
    EXPECT_FALSE(SplitHttpTarget("https://example.org/"));
    EXPECT_FALSE(SplitHttpTarget("example.org"));

    // From an http address only the host is pinged; other text is used as it stands.
    EXPECT_EQ(PingHost("http://10.0.0.1/index.html"), "10.0.0.1");
    EXPECT_EQ(PingHost("host.example"), "host.example");

    // A port counts only if it is 1 to 65535 with a host before it; otherwise the whole text is
    // the host and the default port is used.
    struct Case {
        const char* text;
        const char* host;
        uint16_t port;
    } const cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080}, {"example.org", "example.org", 80},
        {"host:0", "host:0", 80},              {"host:65536", "host:65536", 80},
        {"host:", "host:", 80},                {":81", ":81", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const THostPort split = SplitHostPort(c.text, 80);
        EXPECT_EQ(split.Host, c.host);
        EXPECT_EQ(split.Port, c.port);
    }
}

TEST(KeepAliveTargets, IntervalIsClampedToWhatTheTimerCanRun) {
    EXPECT_EQ(KeepAliveIntervalMs(0), 5000u) << "0 would fire on every pass of the loop";
    EXPECT_EQ(KeepAliveIntervalMs(4), 5000u);
    EXPECT_EQ(KeepAliveIntervalMs(5), 5000u);
    EXPECT_EQ(KeepAliveIntervalMs(60), 60000u);
    // 4294967 s is the largest whole count whose milliseconds, 4294967000, still fit in 32 bits
    // (max 4294967295).
    EXPECT_EQ(KeepAliveIntervalMs(4294967), 4294967000u);
    EXPECT_EQ(KeepAliveIntervalMs(4294968), 4294967000u) << "4294968000 ms would wrap to 704";
    EXPECT_EQ(KeepAliveIntervalMs(0xFFFFFFFFu), 4294967000u);
}

}  // namespace
