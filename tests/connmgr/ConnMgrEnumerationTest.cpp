// Which connections the object knows, which one it picks, and the requests it refuses to
// make: the status code mapping, braced GUIDs, a stored choice that names nothing.
#include <gtest/gtest.h>

#include "connmgr/ConnMgrGuid.h"
#include "tests/connmgr/ConnMgrFixture.h"

namespace {

// Names are appended to this path directly, so it ends with the separator; SetConnections drops
// that last character to get the key itself.
const std::string kConnections = kConnMgrConnectionsKey;

class ConnMgrEnumerationTest : public ::testing::Test, public ConnMgrFixture {
  protected:
    // Replaces the profile's connections by `names`, each with its own GUIDs.
    void SetConnections(const std::vector<std::string>& names, const std::string& prefConn) {
        // Deletes every connection the profile had, so only the given names remain.
        for (const std::string& old : RegListSubkeys(kConnections.substr(0, kConnections.size() - 1)))
            RegDeleteKey(old);
        // Each connection's GUIDs end in its 1-based position, so with names A, B, C the
        // connection B gets GUIDs ending in 2; the braced form holds only while there are fewer
        // than ten names.
        int i = 0;
        for (const std::string& name : names) {
            ++i;
            RegWriteString(kConnections + name + "\\DestId",
                           "{436EF144-B4FB-4863-A041-8F905A62C57" + std::to_string(i) + "}");
            RegWriteString(kConnections + name + "\\ConnectionGUID",
                           "{ADB0B001-10B5-3F39-27C6-9742E785FCD" + std::to_string(i) + "}");
        }
        // The preferred-connection key is rebuilt with an empty value 0 and the preferred name in
        // value 1.
        RegDeleteKey(kConnMgrPrefConnKey);
        RegWriteString(std::string(kConnMgrPrefConnKey) + "\\0", "");
        RegWriteString(std::string(kConnMgrPrefConnKey) + "\\1", prefConn);
    }
    // The stored connection choice; -1 means nothing chosen yet.
    static void SetCellConn(int32_t value) { Options()->GetOption(OptCellConn)->SetInteger(value); }
    static int32_t CellConnValue() { return Options()->GetOption(OptCellConn)->AsInteger; }
};

TEST_F(ConnMgrEnumerationTest, ReadsTheConnectionsAndTheirKeys) {
    CreateObject();
    ASSERT_EQ(cm->DestinationCount(), 2);
    const TZLVNConnMgrDestination* first = cm->GetDestination(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name, "Internet");
    EXPECT_EQ(first->Index, 0);
    EXPECT_EQ(first->ConnectionGUID, "{ADB0B001-10B5-3F39-27C6-9742E785FCD4}");
    EXPECT_EQ(first->DestId, "{436EF144-B4FB-4863-A041-8F905A62C572}");
    EXPECT_EQ(cm->GetDestination(1)->Name, "Operator WAP");
    // The first connection is the preferred one for the default profile.
    EXPECT_EQ(cm->PreferredIndex, 0);
    EXPECT_TRUE(Logged("- Conn: {ADB0B001-10B5-3F39-27C6-9742E785FCD4}"));
    EXPECT_TRUE(Logged("- Dest: {436EF144-B4FB-4863-A041-8F905A62C572}"));
}

TEST_F(ConnMgrEnumerationTest, PreferredConnectionAndTheStoredChoice) {
    struct Case {
        const char* what;
        std::string prefConn;
        int32_t cellConn;
        int32_t preferred;
        int32_t cellConnAfter;
        bool usesPreferred;
    };
    // Only -1 counts as not chosen: the index of the preferred name, or 0 when none matches
    // (matching is case-sensitive, so "b" misses B), becomes both PreferredIndex and the stored
    // choice, and the log says so. Any other stored value is kept; PreferredIndex is B's index
    // when that value is in range and -1 when it is not.
    const Case cases[] = {
        {"preferred B, not chosen yet", "B", -1, 1, 1, true},
        {"preferred differs in case", "b", -1, 0, 0, true},
        {"preferred names nothing", "Z", -1, 0, 0, true},
        {"chosen already", "B", 2, 1, 2, false},
        {"chosen one is gone", "B", 5, -1, 5, false},
        {"negative but not -1", "B", -7, -1, -7, false},
    };
    SetConnections({"A", "B", "C"}, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetConnections({"A", "B", "C"}, c.prefConn);
        SetCellConn(c.cellConn);
        // Cleared so Logged sees only this creation's lines.
        Lines.clear();
        CreateObject();
        EXPECT_EQ(cm->PreferredIndex, c.preferred);
        EXPECT_EQ(CellConnValue(), c.cellConnAfter);
        EXPECT_EQ(Logged("Using preferred connection"), c.usesPreferred);
        // Each case creates a fresh object after rewriting the registry.
        cm.reset();
    }
}

TEST_F(ConnMgrEnumerationTest, ConnectRefusesWhatNamesNoUsableConnection) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int32_t cellConn;
        // "-" stands for an empty GUID, since an empty field already means no change.
        std::string guid;  // replaces the first connection's ConnectionGUID when not empty
    };
    const Case cases[] = {
        {"no connections at all", {}, -1, ""},
        {"stored choice past the end", {"A", "B", "C"}, 5, ""},
        {"stored choice negative", {"A", "B", "C"}, -3, ""},
        {"GUID without braces", {"A"}, 0, "ADB0B001-10B5-3F39-27C6-9742E785FCD4"},
        {"GUID with a bad digit", {"A"}, 0, "{ADB0B001-10B5-3F39-27C6-9742E785FCDX}"},
        {"GUID empty", {"A"}, 0, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetConnections(c.names, "");
        if (!c.guid.empty())
            RegWriteString(kConnections + c.names[0] + "\\ConnectionGUID", c.guid == "-" ? "" : c.guid);
        SetCellConn(c.cellConn);
        Lines.clear();
        CreateObject();
        // A refused Connect starts no worker, makes no establish request and leaves no thread
        // running.
        EXPECT_FALSE(cm->Connect());
        EXPECT_FALSE(cm->HasWorker());
        EXPECT_EQ(watched->Establishes(), 0);
        EXPECT_EQ(RunningThreads(), 0);
        // With no connections at all the " - Fail" line is not expected.
        if (!c.names.empty()) {
            EXPECT_TRUE(Logged(" - Fail"));
        }
        // The status report of a choice that names nothing has no name, and no crash.
        cm->OnStatusChanged(platform::CONNMGR_STATUS_CONNECTED);
        cm.reset();
    }
}

TEST(ConnMgrStatusTest, StatusCodesMapInMaskOrder) {
    struct Case {
        platform::DWORD status;
        CellularState state;
    };
    // 0xFFFFFFFF still maps to Connected, so the 0x10 bit takes precedence; values with none of
    // the 0x10, 0x20, 0x40 or 0x80 bits, such as 0x00 and 0x0F, map to Disconnected.
    const Case cases[] = {
        {0x10, CellularState::Connected},     {0x11, CellularState::Connected},
        {0x20, CellularState::Disconnected},  {0x21, CellularState::Disconnected},
        {0x2A, CellularState::Disconnected},  {0x40, CellularState::Connecting},
        {0x41, CellularState::Connecting},    {0x80, CellularState::Disconnecting},
        {0x81, CellularState::Disconnecting}, {0x00, CellularState::Disconnected},
        {0x0F, CellularState::Disconnected},  {0xFFFFFFFF, CellularState::Connected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(CellularStateOf(c.status), c.state);
    }
}

TEST(ConnMgrGuidTest, OnlyTheExactBracedFormParses) {
    // Hex digits may be upper or lower case.
    const std::optional<platform::GUID> guid =
        ParseConnectionGuid("{7c4b7a38-5FF7-4bc1-80F6-5DA7870BB1AA}");
    ASSERT_TRUE(guid.has_value());
    EXPECT_EQ(guid->Data1, 0x7C4B7A38u);
    EXPECT_EQ(guid->Data2, 0x5FF7u);
    EXPECT_EQ(guid->Data3, 0x4BC1u);
    // The last two groups give the eight tail bytes in the order written.
    const uint8_t tail[8] = {0x80, 0xF6, 0x5D, 0xA7, 0x87, 0x0B, 0xB1, 0xAA};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(guid->Data4[i], tail[i]) << i;

    // Refused: empty, empty braces, no braces, no closing brace, a short last group, a wrong
    // separator, a non-hex digit, a long last group.
    for (const char* bad : {"", "{}", "7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA",
                            "{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA", "{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1A}",
                            "{7C4B7A38+5FF7-4bc1-80F6-5DA7870BB1AA}", "{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AG}",
                            "{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AAA}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseConnectionGuid(bad).has_value());
    }
}

TEST_F(ConnMgrEnumerationTest, StatusMessagesReachTheListenerTranslated) {
    CreateObject();
    // 0x11 maps to Connected and 0x2A to Disconnected, as in the mapping table.
    cm->OnStatusChanged(0x11);
    cm->OnStatusChanged(0x2A);
    ASSERT_EQ(Reports.size(), 2u);
    EXPECT_EQ(Reports[0].Name, "Internet");
    EXPECT_EQ(Reports[0].State, CellularState::Connected);
    EXPECT_EQ(Reports[0].Text, Translate("status.cellular_connected"));
    EXPECT_EQ(Reports[1].State, CellularState::Disconnected);
    EXPECT_TRUE(Logged("[Internet] Connected"));
    EXPECT_TRUE(Logged("[Internet] Disconnected"));
    // Neither report changes GetState, which still returns Disconnecting.
    EXPECT_EQ(cm->GetState(), CellularState::Disconnecting) << "only the worker changes the state";
}

}  // namespace
