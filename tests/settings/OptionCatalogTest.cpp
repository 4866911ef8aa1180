/*
 * Checks the option catalog from three sides: a census of rows by declaring object, consistency
 * rules each row must keep, and a field-by-field comparison with a reference table typed out
 * below. The catalog is reached only through AllOptionDefs, OptionsDeclaredBy and OptionNameOf.
 * Rows are compared by pointer, so the tests rely on these calls handing back pointers to the same
 * row objects. The reference table is matched to catalog rows by Name, not by position, so its
 * order is free.
 */
#include "settings/OptionCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "settings/OptionsBase.h"

namespace {

// Names passed to OptionsDeclaredBy; a declaring object left out of this list drops its rows from
// the census, and the counts of 84 below then fail.
const char* const kDeclaringObjects[] = {"Logger",    "ConnMgr",  "Interfaces", "Wifi",
                                         "TCP/IP",    "Clients",  "Battery",  "Power",  "KeepAlive",  "Feedback",
                                         "Setup",     "UI::Basic"};

// Every row but LangLang is declared by exactly one object, and the lookup keys are
// unique, so no two rows can share a registry value.
TEST(OptionCatalogTest, EveryRowIsDeclaredOnceUnderAUniqueKey) {
    // Distinct row pointers, set beside a raw count in total; a row returned twice, by one object
    // or by two, raises total but not the set's size.
    std::set<const TZLVNOptionDef*> declared;
    size_t total = 0;
    for (const char* object : kDeclaringObjects) {
        SCOPED_TRACE(object);
        // A name that declares nothing fails here instead of quietly adding zero rows to the
        // counts.
        EXPECT_FALSE(OptionsDeclaredBy(object).empty());
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(object)) {
            declared.insert(row);
            ++total;
        }
    }
    // Both counts at 84 mean the declared rows number 84 and none of them is returned twice.
    EXPECT_EQ(total, 84u);
    EXPECT_EQ(declared.size(), 84u);
    EXPECT_EQ(declared.count(&OptLangLang), 0u);
    // A name outside the declaring objects, such as "Options", yields an empty list rather than an
    // error, which is why the check above can catch a name that declares nothing.
    EXPECT_TRUE(OptionsDeclaredBy("Options").empty());

    // 85 is the 84 declared rows plus LangLang, which must come last; ASSERT stops the test here,
    // so back() is only reached on a non-empty list.
    ASSERT_EQ(AllOptionDefs().size(), 85u);
    EXPECT_EQ(AllOptionDefs().back(), &OptLangLang);
    std::set<std::string> names;
    std::set<std::string> keys;
    for (const TZLVNOptionDef* row : AllOptionDefs()) {
        names.insert(std::string(row->Name));
        // Each key is derived from the row's Path by OptionNameOf; 85 distinct names and 85
        // distinct keys mean no repeat among either.
        keys.insert(OptionNameOf(row->Path));
    }
    EXPECT_EQ(names.size(), 85u);
    EXPECT_EQ(keys.size(), 85u);
}

TEST(OptionCatalogTest, RowsAreWellFormed) {
    // Editor names a row may carry; std::set::count gives 0 or 1, so any editor outside this set
    // fails the check below.
    const std::set<std::string> editors = {"",        "YesNo",      "EnableDisable",
                                           "Timeout", "Port",       "NumericPositive",
                                           "IPRange", "Percentage", "NATName",
                                           "KeepAlive", "VibrateMS"};
    for (const TZLVNOptionDef* row : AllOptionDefs()) {
        SCOPED_TRACE(std::string(row->Name));
        // Assumes otString is the highest of the type constants, so a type value past it fails;
        // Global and Editable are held to 0 or 1.
        EXPECT_LE(row->ValueType, otString);
        EXPECT_LE(row->Global, 1);
        EXPECT_LE(row->Editable, 1);
        EXPECT_EQ(editors.count(std::string(row->EditorType)), 1u);
        // Only the default of the row's own type is set.
        if (row->ValueType != otBool) {
            // For example, an otDWord row with DefaultBool set fails here, so DefaultText below
            // can read just one field per type without hiding a stray value.
            EXPECT_EQ(row->DefaultBool, 0);
        }
        if (row->ValueType != otInteger) {
            EXPECT_EQ(row->DefaultInt, 0);
        }
        if (row->ValueType != otDWord) {
            EXPECT_EQ(row->DefaultDWord, 0u);
        }
        if (row->ValueType != otString) {
            EXPECT_TRUE(row->DefaultStr.empty());
        }
        EXPECT_FALSE(row->Path.empty());
        EXPECT_EQ(row->Path.find('.'), std::string_view::npos) << "a dot would nest keys";
        // Per-profile options are exactly the sharing settings of the TCP/IP object.
        bool ofTcpIp = false;
        // Linear scan of the TCP/IP list, matched by pointer; NAT (Global 0, declared by TCP/IP)
        // passes, and so does LogLevel (Global 1, declared by Logger).
        for (const TZLVNOptionDef* tcpip : OptionsDeclaredBy("TCP/IP")) ofTcpIp |= tcpip == row;
        EXPECT_EQ(row->Global == 0, ofTcpIp);
    }
    // Only the shape of this default is pinned; substr(0, 7) on a shorter string returns the whole
    // string, so the comparison fails rather than throwing.
    EXPECT_EQ(OptKeepAliveTarget.DefaultStr.substr(0, 7), "http://");
    EXPECT_EQ(OptKeepAliveTarget.DefaultStr.back(), '/');
}

// The catalog as users and administrators find it in the registry, typed out once more so
// that a slip in a path, a type or a default shows. Deliberate oddities stay pinned:
// NATTCPTimeout is 84600, CellStateNotification sits in the Wi-Fi group with a ConnMgr
// path, and LangLang is in the catalog without being declared by any object.
struct ReferenceRow {
    const char* name;
    const char* declaredBy;  // empty: declared by no object
    const char* group;
    const char* path;
    // One of the ot type constants, compared directly with the row's ValueType.
    uint8_t type;
    // 1 for a global option, 0 for a per-profile one; in this table only the TCP/IP rows use 0.
    uint8_t global;
    const char* defaultValue;  // as text; null: the program's own choice
    // 1 or 0, compared with the row's Editable flag.
    uint8_t editable;
    // Expected EditorType; must also be one of the names RowsAreWellFormed accepts.
    const char* editor;
};

// Each entry is looked up by name, so the order here need not follow the catalog;
// KeepAliveTarget's null default leaves its default to the shape check in RowsAreWellFormed.
const ReferenceRow kReference[] = {
    {"LogLevel", "Logger", "Logger", "Logger\\Level", otInteger, 1, "3", 0, ""},
    {"LogSave", "Logger", "Logger", "Logger\\Save", otBool, 1, "0", 1, "YesNo"},
    {"CellConn", "ConnMgr", "ConnMan", "ConnMgr\\Connection", otInteger, 1, "-1", 0, ""},
    {"AutoReconnect", "ConnMgr", "ConnMan", "ConnMgr\\AutoReconnect", otBool, 1, "1", 1, "EnableDisable"},
    {"AutoDisableCellularLine2", "Interfaces", "Interfaces\\Disable", "Interfaces\\Disable\\CellularLine2", otBool, 1, "1", 1, "YesNo"},
    {"AutoDisableOther", "Interfaces", "Interfaces\\Disable", "Interfaces\\Disable\\Other", otBool, 1, "1", 1, "YesNo"},
    {"CellularConnectTimeout", "Interfaces", "ConnMan", "ConnMgr\\ConnectTimeout", otDWord, 1, "30", 1, "Timeout"},
    {"WifiPresent", "Interfaces", "Interfaces\\Wifi", "Interfaces\\Wifi\\Present", otBool, 1, "1", 1, "YesNo"},
    {"WifiShortName", "Interfaces", "Interfaces\\Wifi", "Interfaces\\Wifi\\ShortName", otString, 1, "", 1, ""},
    {"WifiFullName", "Interfaces", "Interfaces\\Wifi", "Interfaces\\Wifi\\FullName", otString, 1, "", 1, ""},
    {"WifiBusName", "Interfaces", "Interfaces\\Wifi", "Interfaces\\Wifi\\BusName", otString, 1, "", 1, ""},
    {"WifiDescription", "Interfaces", "Interfaces\\Wifi", "Interfaces\\Wifi\\Description", otString, 1, "", 1, ""},
    {"WifiNATName", "Interfaces", "Interfaces\\Wifi", "Interfaces\\Wifi\\NATName", otString, 1, "full", 1, "NATName"},
    {"WifiTurnOffDelay", "Interfaces", "Interfaces\\Wifi", "Interfaces\\Wifi\\TurnOffDelay", otDWord, 1, "5000", 1, ""},
    {"WifiHardwareOnWarning", "Interfaces", "Interfaces\\Wifi", "Interfaces\\Wifi\\HardwareOnWarning", otBool, 1, "0", 1, "EnableDisable"},
    {"WifiRadioControl", "Interfaces", "Interfaces\\Wifi", "Interfaces\\Wifi\\RadioControl", otBool, 1, "1", 1, "EnableDisable"},
    {"BluetoothRadioControl", "Interfaces", "Interfaces\\Bluetooth", "Interfaces\\Bluetooth\\RadioControl", otBool, 1, "1", 1, "EnableDisable"},
    {"WifiStateNotification", "Interfaces", "Wifi\\State", "Wifi\\State\\Notification", otInteger, 1, "-1", 0, ""},
    {"CellStateNotification", "Interfaces", "Wifi\\State", "ConnMgr\\State\\Notification", otInteger, 1, "-1", 0, ""},
    {"WifiStateConnMode", "Wifi", "Wifi\\State", "Wifi\\State\\ConnMode", otInteger, 1, "-1", 0, ""},
    {"WifiStatePower", "Wifi", "Wifi\\State", "Wifi\\State\\Power", otInteger, 1, "-1", 0, ""},
    {"WifiNetworkMode", "Wifi", "Wifi\\Network", "Wifi\\Network\\Mode", otString, 1, "dynamic", 0, ""},
    {"WifiNetworkAdhoc", "Wifi", "Wifi\\Network", "Wifi\\Network\\Adhoc", otBool, 1, "1", 0, ""},
    {"WifiNetworkChannel", "Wifi", "Wifi\\Network", "Wifi\\Network\\Channel", otDWord, 1, "1", 0, ""},
    {"WifiNetworkName", "Wifi", "Wifi\\Network", "Wifi\\Network\\Name", otString, 1, "", 0, ""},
    {"WifiNetworkEncryption", "Wifi", "Wifi\\Network", "Wifi\\Network\\Encryption", otBool, 1, "1", 0, ""},
    {"WifiNetworkPhrase", "Wifi", "Wifi\\Network", "Wifi\\Network\\Phrase", otString, 1, "", 0, ""},
    {"WifiNetworkKey", "Wifi", "Wifi\\Network", "Wifi\\Network\\Key", otString, 1, "", 0, ""},
    {"WifiNetworkIndex", "Wifi", "Wifi\\Network", "Wifi\\Network\\Index", otInteger, 1, "1", 0, ""},
    {"WifiNetworkReset", "Wifi", "Wifi\\Network", "Wifi\\Network\\Reset", otBool, 1, "1", 0, ""},
    {"NAT", "TCP/IP", "NAT", "EnableNAT", otBool, 0, "1", 1, "EnableDisable"},
    {"NATTCPTimeout", "TCP/IP", "NAT", "NAT\\TCPTimeout", otDWord, 0, "84600", 1, "Timeout"},
    {"NATUDPTimeout", "TCP/IP", "NAT", "NAT\\UDPTimeout", otDWord, 0, "60", 1, "Timeout"},
    {"NATPortStart", "TCP/IP", "NAT", "NAT\\PortStart", otDWord, 0, "1025", 1, "Port"},
    {"NATPortEnd", "TCP/IP", "NAT", "NAT\\PortEnd", otDWord, 0, "3000", 1, "Port"},
    {"NATAllowInboundNonUni", "TCP/IP", "NAT", "NAT\\AllowInboundNonUnicast", otBool, 0, "0", 1, "YesNo"},
    {"PacketFilter", "TCP/IP", "NAT", "EnablePacketFiltering", otBool, 0, "1", 1, "EnableDisable"},
    {"DNS", "TCP/IP", "DNS", "EnableDNS", otBool, 0, "1", 1, "EnableDisable"},
    {"DNSDomain", "TCP/IP", "DNS", "DNS\\Domain", otString, 0, "Zelvanet", 1, ""},
    {"DNSServerTimeout", "TCP/IP", "DNS", "DNS\\ServerTimeout", otDWord, 0, "4000", 1, "Timeout"},
    {"DNSServerQueries", "TCP/IP", "DNS", "DNS\\ServerQueries", otDWord, 0, "1", 1, "NumericPositive"},
    {"DNSUseSecondaryWINS", "TCP/IP", "DNS", "DNS\\UseSecondaryWINS", otBool, 0, "1", 1, "EnableDisable"},
    {"DHCP", "TCP/IP", "DHCP", "EnableDHCP", otBool, 0, "1", 1, "EnableDisable"},
    {"DHCPAllocator", "TCP/IP", "DHCP", "DHCP\\UseAllocator", otBool, 0, "1", 1, "YesNo"},
    {"DHCPLeaseTime", "TCP/IP", "DHCP", "DHCP\\LeaseTime", otDWord, 0, "1440", 1, "Timeout"},
    {"DHCPRangeStart", "TCP/IP", "DHCP", "DHCP\\RangeStart", otDWord, 0, "32", 1, "IPRange"},
    {"DHCPRangeEnd", "TCP/IP", "DHCP", "DHCP\\RangeEnd", otDWord, 0, "254", 1, "IPRange"},
    {"DMZ", "TCP/IP", "DMZ", "EnableDMZ", otBool, 0, "0", 1, "EnableDisable"},
    {"DMZDHCP", "TCP/IP", "DMZ", "DMZ\\LastDHCP", otBool, 0, "1", 1, "EnableDisable"},
    {"DMZStatic", "TCP/IP", "DMZ", "DMZ\\Static", otString, 0, "", 1, ""},
    {"IntfIPAddress", "TCP/IP", "Sharing", "Interface\\IPAddress", otString, 0, "192.168.3.1", 1, ""},
    {"IntfSubnetMask", "TCP/IP", "Sharing", "Interface\\SubnetMask", otString, 0, "255.255.255.0", 1, ""},
    {"IntfPublic", "TCP/IP", "Sharing", "Interface\\Public", otString, 0, "", 0, ""},
    {"IntfPublicPriority", "TCP/IP", "Sharing", "Interface\\PublicPriority", otDWord, 0, "99", 0, ""},
    {"IntfPrivate", "TCP/IP", "Sharing", "Interface\\Private", otString, 0, "", 0, ""},
    {"IntfPrivatePriority", "TCP/IP", "Sharing", "Interface\\PrivatePriority", otDWord, 0, "99", 0, ""},
    {"ClientsBlocked", "Clients", "Clients", "Clients\\Blocked", otString, 1, "", 1, ""},
    {"SessionDataCap", "Clients", "Clients", "Clients\\DataCapMB", otDWord, 1, "0", 1, ""},
    {"SessionIdleOff", "Clients", "Clients", "Clients\\IdleOffMinutes", otDWord, 1, "0", 1, ""},
    {"BatteryShutdown", "Battery", "Battery", "Battery\\Shutdown", otBool, 1, "1", 1, "EnableDisable"},
    {"BatteryPercent", "Battery", "Battery", "Battery\\Percent", otDWord, 1, "10", 1, "Percentage"},
    {"BatteryTemperature", "Battery", "Battery", "Battery\\Temperature", otDWord, 1, "65", 1, ""},
    {"BatteryTemperatureIgnore", "Battery", "Battery", "Battery\\IgnoreTemperature", otBool, 1, "0", 1, "YesNo"},
    {"PowerAwakeOnlyWhileSharing", "Power", "Power", "Power\\AwakeOnlyWhileSharing", otBool, 1, "0", 1, "YesNo"},
    {"KeepAlive", "KeepAlive", "KeepAlive", "KeepAlive\\Enabled", otBool, 1, "1", 1, "EnableDisable"},
    {"KeepAliveInterval", "KeepAlive", "KeepAlive", "KeepAlive\\Interval", otDWord, 1, "60", 1, "Timeout"},
    {"KeepAliveMode", "KeepAlive", "KeepAlive", "KeepAlive\\Mode", otString, 1, "ping", 1, "KeepAlive"},
    {"KeepAliveTarget", "KeepAlive", "KeepAlive", "KeepAlive\\Target", otString, 1, nullptr, 1, ""},
    {"Feedback", "Feedback", "Feedback", "Feedback\\Enabled", otBool, 1, "0", 1, "EnableDisable"},
    {"FeedbackVibrateButton", "Feedback", "Feedback", "Feedback\\VibrateButton", otBool, 1, "1", 1, "EnableDisable"},
    {"FeedbackVibrateButtonMS", "Feedback", "Feedback", "Feedback\\VibrateButtonMS", otDWord, 1, "50", 1, "VibrateMS"},
    {"FeedbackVibrateMenu", "Feedback", "Feedback", "Feedback\\VibrateMenu", otBool, 1, "1", 1, "EnableDisable"},
    {"FeedbackVibrateMenuMS", "Feedback", "Feedback", "Feedback\\VibrateMenuMS", otDWord, 1, "50", 1, "VibrateMS"},
    {"SetupWizard", "Setup", "SetupWizard", "Setup\\Wizard", otBool, 1, "0", 0, ""},
    {"BasicProfile1", "UI::Basic", "UserInterface", "UserInterface\\Basic\\Profile1", otString, 1, "", 0, ""},
    {"BasicProfile1Button", "UI::Basic", "UserInterface", "UserInterface\\Basic\\Profile1Button", otString, 1, "", 0, ""},
    {"BasicProfile2", "UI::Basic", "UserInterface", "UserInterface\\Basic\\Profile2", otString, 1, "", 0, ""},
    {"BasicProfile2Button", "UI::Basic", "UserInterface", "UserInterface\\Basic\\Profile2Button", otString, 1, "", 0, ""},
    {"BasicProfile3", "UI::Basic", "UserInterface", "UserInterface\\Basic\\Profile3", otString, 1, "", 0, ""},
    {"BasicProfile3Button", "UI::Basic", "UserInterface", "UserInterface\\Basic\\Profile3Button", otString, 1, "", 0, ""},
    {"BasicProfile4", "UI::Basic", "UserInterface", "UserInterface\\Basic\\Profile4", otString, 1, "", 0, ""},
    {"BasicProfile4Button", "UI::Basic", "UserInterface", "UserInterface\\Basic\\Profile4Button", otString, 1, "", 0, ""},
    {"BasicProfile5", "UI::Basic", "UserInterface", "UserInterface\\Basic\\Profile5", otString, 1, "", 0, ""},
    {"BasicProfile5Button", "UI::Basic", "UserInterface", "UserInterface\\Basic\\Profile5Button", otString, 1, "", 0, ""},
    {"LangLang", "", "Language", "Language\\Language", otString, 1, "", 1, ""},
};

// Renders the default of the row's own type as text so one string column can hold every type, e.g.
// CellConn's DefaultInt of -1 gives "-1" and a DefaultDWord of 1025 gives "1025"; otString and any
// other type fall through to DefaultStr.
std::string DefaultText(const TZLVNOptionDef& row) {
    switch (row.ValueType) {
        case otBool: return std::to_string(row.DefaultBool);
        case otInteger: return std::to_string(row.DefaultInt);
        case otDWord: return std::to_string(row.DefaultDWord);
        default: return std::string(row.DefaultStr);
    }
}

// Sizes are asserted equal first, so walking the reference table covers every catalog row once its
// names are all found.
TEST(OptionCatalogTest, RowsMatchTheReferenceTable) {
    ASSERT_EQ(AllOptionDefs().size(), std::size(kReference));
    for (size_t i = 0; i < std::size(kReference); ++i) {
        const ReferenceRow& want = kReference[i];
        SCOPED_TRACE(want.name);
        const TZLVNOptionDef* row = nullptr;
        for (const TZLVNOptionDef* candidate : AllOptionDefs())
            if (candidate->Name == want.name) row = candidate;
        // ASSERT ends the test at the first missing name, so rows after it are not checked in that
        // run.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Group, want.group);
        EXPECT_EQ(row->Path, want.path);
        EXPECT_EQ(row->ValueType, want.type);
        EXPECT_EQ(row->Global, want.global);
        // Defaults compare as exact text, so "030" would not match a stored 30; a null default
        // skips the check.
        if (want.defaultValue) {
            EXPECT_EQ(DefaultText(*row), want.defaultValue);
        }
        EXPECT_EQ(row->Editable, want.editable);
        EXPECT_EQ(row->EditorType, want.editor);
        // An empty declaredBy (LangLang) skips the ownership check; otherwise the row pointer must
        // appear in that object's list, which with the first test pins each row to its one owner.
        const std::string declaredBy = want.declaredBy;
        if (!declaredBy.empty()) {
            const auto& rows = OptionsDeclaredBy(declaredBy);
            EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end())
                << "declared by " << declaredBy;
        }
    }
}

}  // namespace
