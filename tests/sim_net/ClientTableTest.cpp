// The sharing service's per-client figures and its block list, seen through the phone's
// client table.
#include <gtest/gtest.h>

#include "platform/sim/net/SimClientTable.h"
#include "tests/sim_net/NetFixture.h"

namespace {

using platform::sim::net::SimClientTable;

// Builds a client table over the fixture's network model. Tests join clients, advance the phone
// clock, and then read rows back by name.
class ClientTableTest : public NetFixture {
protected:
    // Fetches a fresh snapshot on each call. A failed read is recorded as a test failure, but the
    // vector is still returned.
    std::vector<platform::ClientRow> Rows() {
        std::vector<platform::ClientRow> rows;
        EXPECT_TRUE(table.GetClientTable(rows));
        return rows;
    }
    // The pointer points into the caller's vector, so it is valid only while that vector lives. A
    // name with no row adds a failure and yields null.
    const platform::ClientRow* Row(const std::vector<platform::ClientRow>& rows, const std::string& name) {
        for (const auto& row : rows)
            if (row.Name == name) return &row;
        ADD_FAILURE() << "no row for " << name;
        return nullptr;
    }
    // Replaces the whole block list in one write, so each call sets the complete list rather than
    // adding to it.
    void Block(const std::vector<std::string>& macs) {
        reg.WriteMultiString("Comm\\ConnectionSharing", "BlockedHardwareAddresses", macs);
    }
    // Looks the client up in the network model by its join name and formats its hardware address.
    // An unknown name gives an empty string.
    std::string MacOf(const std::string& name) {
        for (const auto& c : net.Clients())
            if (c.name == name) return platform::sim::net::FormatMac(c.mac);
        return {};
    }

    SimClientTable table{net};
};

TEST_F(ClientTableTest, EachClientHasItsOwnFiguresAndLease) {
    StartSharing();
    Join("alpha", 1000);
    Join("beta", 0);
    phone.AdvanceBy(10000);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    const auto* alpha = Row(rows, "alpha");
    const auto* beta = Row(rows, "beta");
    ASSERT_TRUE(alpha && beta);
    EXPECT_NE(alpha->Address, 0u);
    // The mask keeps the low three bytes. With the address stored in network order on a
    // little-endian host, those bytes hold 192 (0xC0), 168 (0xA8) and 3.
    EXPECT_EQ(alpha->Address & 0xFFFFFFu, 0x03A8C0u) << "network order, 192.168.3.x";
    // 1000 B/s for 10 s, a fifth of it from the client.
    EXPECT_NEAR(static_cast<double>(alpha->BytesIn + alpha->BytesOut), 10000.0, 1000.0);
    EXPECT_GT(alpha->BytesOut, alpha->BytesIn);
    // Rate 0 means beta joined but never sent anything, so both of its counters stay at zero.
    EXPECT_EQ(beta->BytesIn + beta->BytesOut, 0u);
    EXPECT_EQ(beta->LastActiveTick, beta->JoinedTick) << "an idle client never was active";
    EXPECT_NE(alpha->LastActiveTick, alpha->JoinedTick);
    EXPECT_FALSE(alpha->Blocked);
}

TEST_F(ClientTableTest, BlockedClientLosesItsLeaseAndPassesNoTrafficUntilUnblocked) {
    StartSharing();
    Join("alpha", 1000);
    Join("beta", 1000);
    phone.AdvanceBy(2000);
    const auto before = Rows();
    // Beta's traffic so far is kept to show later that blocking freezes its counters.
    const uint64_t betaBefore = Row(before, "beta")->BytesIn + Row(before, "beta")->BytesOut;
    const std::string leaseKey =
        "Comm\\ConnectionSharing\\Addresses\\" + platform::sim::net::FormatIPv4(net.Clients()[1].address);
    ASSERT_TRUE(reg.KeyExists(leaseKey));

    // Lower case and a stray entry: the service reads what it can.
    std::string mac = MacOf("beta");
    // Lower-cases the formatted address, so the block-list match must ignore case.
    for (auto& c : mac) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Block({"not an address", mac});
    // A full minute passes so that any traffic beta could still pass would show in its counters.
    phone.AdvanceBy(60000);
    const auto blocked = Rows();
    const auto* beta = Row(blocked, "beta");
    ASSERT_TRUE(beta);
    EXPECT_TRUE(beta->Blocked);
    EXPECT_EQ(beta->Address, 0u);
    EXPECT_EQ(beta->BytesIn + beta->BytesOut, betaBefore) << "nothing forwarded while blocked";
    EXPECT_FALSE(reg.KeyExists(leaseKey)) << "the lease ends at once";
    // No NAT mapping may still name the blocked client.
    for (const auto& m : net.Sharing().MappingsSnapshot()) EXPECT_NE(m.client, "beta");
    EXPECT_NE(Row(blocked, "alpha")->Address, 0u) << "the others are not touched";

    // Deleting the value empties the block list. Five seconds later beta has a lease again and its
    // counters have grown.
    reg.DeleteValue("Comm\\ConnectionSharing", "BlockedHardwareAddresses");
    phone.AdvanceBy(5000);
    const auto after = Rows();
    EXPECT_FALSE(Row(after, "beta")->Blocked);
    EXPECT_NE(Row(after, "beta")->Address, 0u);
    EXPECT_GT(Row(after, "beta")->BytesIn + Row(after, "beta")->BytesOut, betaBefore);
}

TEST_F(ClientTableTest, FailsOnDemand) {
    // Arms the named fault for one call.
    phone.Faults().Set("GetClientTable", 1);
    // Starts with three rows so the failing call can be seen to clear the output.
    std::vector<platform::ClientRow> rows(3);
    EXPECT_FALSE(table.GetClientTable(rows));
    EXPECT_TRUE(rows.empty());
}

}  // namespace
