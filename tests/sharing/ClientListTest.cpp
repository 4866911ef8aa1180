// The clients view's list: rates from one refresh to the next, newest activity first
// across a wrap of the tick count, a second report in one tick, and a client that came
// back without a rate.
#include "sharing/ClientList.h"

#include <gtest/gtest.h>

#include "platform/Platform.h"

namespace {

class FakeClientTable : public platform::ClientTable {
public:
    bool GetClientTable(std::vector<platform::ClientRow>& rows) override {
        rows = Rows;
        return !Fails;
    }
    std::vector<platform::ClientRow> Rows;
    bool Fails = false;
};

platform::ClientRow Row(const char* name, uint8_t last, uint32_t active, uint64_t in, uint64_t out) {
    platform::ClientRow row;
    row.Name = name;
    row.Mac = {2, 0, 0, 0, 0, last};
    row.Address = 0x2003A8C0u + last;
    row.LastActiveTick = active;
    row.BytesIn = in;
    row.BytesOut = out;
    return row;
}

class ClientListTest : public ::testing::Test {
protected:
    ClientListTest() {
        platform::Services services;
        services.clients = &table;
        platform::Install(services);
    }
    ~ClientListTest() override { platform::Uninstall(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : list.Entries()) names.push_back(e.Row.Name);
        return names;
    }
    FakeClientTable table;
    TClientList list;
};

TEST_F(ClientListTest, RatesAndOrderFollowTheFiguresAcrossATickWrap) {
    const uint32_t t0 = 0xFFFFFC00u;  // 1 s before the tick count wraps
    table.Rows = {Row("old", 1, t0 - 5000, 100, 100), Row("new", 2, t0 - 10, 0, 0)};
    ASSERT_TRUE(list.Refresh(t0));
    EXPECT_EQ(Names(), (std::vector<std::string>{"new", "old"}));
    EXPECT_EQ(list.Entries()[0].RateIn, 0.0) << "no rate before a second sample";

    // 2 s later, past the wrap: "old" moved 4000 bytes in.
    table.Rows = {Row("old", 1, t0 + 1900, 4100, 100), Row("new", 2, t0 + 500, 0, 0)};
    ASSERT_TRUE(list.Refresh(t0 + 2000));
    EXPECT_EQ(Names(), (std::vector<std::string>{"old", "new"})) << "newest activity first, wrap or not";
    EXPECT_DOUBLE_EQ(list.Entries()[0].RateIn, 2000.0);
    EXPECT_DOUBLE_EQ(list.Entries()[0].RateOut, 0.0);
    EXPECT_EQ(list.ConnectedCount(), 2u);
    EXPECT_EQ(list.ConnectedBytes(), 4200u);
    ASSERT_TRUE(list.Refresh(t0 + 2000));
    EXPECT_DOUBLE_EQ(list.Entries()[0].RateIn, 2000.0) << "a second report in the same tick keeps the rates";

    table.Rows[0].Blocked = true;
    table.Rows[1].Address = 0;
    ASSERT_TRUE(list.Refresh(t0 + 2500));
    EXPECT_EQ(list.ConnectedCount(), 0u) << "blocked or without an address: not connected";

    // Counters that went back belong to a client that came again: no rate.
    table.Rows[0].BytesIn = 10;
    ASSERT_TRUE(list.Refresh(t0 + 3000));
    EXPECT_EQ(list.Entries()[0].RateIn, 0.0);

    table.Fails = true;
    EXPECT_FALSE(list.Refresh(t0 + 3500));
    EXPECT_TRUE(list.Entries().empty());
}

}  // namespace
