// The typed editors' checks: every bound of every kind of value, what is stored when a
// value is accepted, and that a refused value changes nothing and says why.
#include <gtest/gtest.h>

#include <string>

#include "EditorFixture.h"
#include "core/Translator.h"
#include "platform/Text.h"
#include "settings/Option.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/ConfigEditor.h"

namespace {

// stored is null for refused cases, because the option must then keep its seeded value.
struct Case {
    const TZLVNOptionDef* row;
    const char* text;
    const char* key;     // "OK" or the error key
    const char* stored;  // AsString after an accepted value
};

// Cases are traced as typed. For example, " 42 " is trimmed to "42". 4294967301 is 2^32 + 5, so it
// gets Error_Range instead of wrapping to 5. The 20-digit value is above the largest 64-bit
// unsigned number, 18446744073709551615, and gets Error_NAN. "-5" parses as a number and fails on
// range, while "5 s" does not parse. An empty DMZ address is accepted but an empty mask is not.
// The MAC list loses only its outer spaces and keeps both separators and any letter case.
const Case kCases[] = {
    // Port: trimmed, 1..65535, whole numbers only.
    {&OptNATPortStart, " 42 ", "OK", "42"},
    {&OptNATPortStart, "1", "OK", "1"},
    {&OptNATPortStart, "65535", "OK", "65535"},
    {&OptNATPortStart, "0", "Config.Error_Port", nullptr},
    {&OptNATPortStart, "65536", "Config.Error_Port", nullptr},
    {&OptNATPortStart, "12ab", "Config.Error_NAN", nullptr},
    {&OptNATPortStart, "1.5", "Config.Error_NAN", nullptr},
    {&OptNATPortStart, "", "Config.Error_NAN", nullptr},
    // Timeout: 5 or more, and within the stored 32 bits (no wrap-around to 5).
    {&OptNATUDPTimeout, "4", "Config.Error_Timeout", nullptr},
    {&OptNATUDPTimeout, "5", "OK", "5"},
    {&OptNATUDPTimeout, "86400", "OK", "86400"},
    {&OptNATUDPTimeout, "4294967301", "Config.Error_Range", nullptr},
    {&OptNATUDPTimeout, "99999999999999999999", "Config.Error_NAN", nullptr},
    // Positive numbers: the whole text counts.
    {&OptDNSServerQueries, "1", "OK", "1"},
    {&OptDNSServerQueries, "0", "Config.Error_Positive", nullptr},
    {&OptDNSServerQueries, "abc", "Config.Error_Positive", nullptr},
    {&OptDNSServerQueries, "5abc", "Config.Error_Positive", nullptr},
    {&OptDNSServerQueries, "1.5", "Config.Error_Positive", nullptr},
    // IP range: 1..255.
    {&OptDHCPRangeStart, "0", "Config.Error_IPRange", nullptr},
    {&OptDHCPRangeStart, "255", "OK", "255"},
    {&OptDHCPRangeEnd, "256", "Config.Error_IPRange", nullptr},
    // Percentage: 0..100.
    {&OptBatteryPercent, "0", "OK", "0"},
    {&OptBatteryPercent, "100", "OK", "100"},
    {&OptBatteryPercent, "101", "Config.Error_Percentage", nullptr},
    {&OptBatteryPercent, "-1", "Config.Error_Percentage", nullptr},
    // Battery temperature: the wizard's 41..100; text would switch the check off.
    {&OptBatteryTemperature, "abc", "Config.Error_NAN", nullptr},
    {&OptBatteryTemperature, "40", "Config.Error_Temperature", nullptr},
    {&OptBatteryTemperature, "41", "OK", "41"},
    {&OptBatteryTemperature, "100", "OK", "100"},
    {&OptBatteryTemperature, "101", "Config.Error_Temperature", nullptr},
    // Plain numbers the catalog leaves without an editor.
    {&OptWifiTurnOffDelay, "600000", "OK", "600000"},
    {&OptWifiTurnOffDelay, "600001", "Config.Error_Range", nullptr},
    {&OptWifiTurnOffDelay, "-5", "Config.Error_Range", nullptr},
    {&OptWifiTurnOffDelay, "5 s", "Config.Error_NAN", nullptr},
    // Addresses.
    {&OptIntfIPAddress, " 10.0.0.1 ", "OK", "10.0.0.1"},
    {&OptIntfIPAddress, "255.255.255.255", "OK", "255.255.255.255"},
    {&OptIntfIPAddress, "192.168.3", "Config.Error_Address", nullptr},
    {&OptIntfIPAddress, "1.2.3.4.5", "Config.Error_Address", nullptr},
    {&OptIntfIPAddress, "256.1.1.1", "Config.Error_Address", nullptr},
    {&OptIntfIPAddress, "1..2.3", "Config.Error_Address", nullptr},
    {&OptIntfSubnetMask, "a.b.c.d", "Config.Error_Address", nullptr},
    {&OptIntfSubnetMask, "", "Config.Error_Address", nullptr},
    {&OptDMZStatic, "", "OK", ""},
    {&OptDMZStatic, "192.168.3.40", "OK", "192.168.3.40"},
    {&OptDMZStatic, "host", "Config.Error_Address", nullptr},
    // Names that end up in registry keys and provisioning documents.
    {&OptWifiShortName, "WLAN1", "OK", "WLAN1"},
    {&OptWifiShortName, "Comm\\Tcpip", "Config.Error_Characters", nullptr},
    {&OptWifiShortName, "<a>", "Config.Error_Characters", nullptr},
    {&OptDNSDomain, "a&b", "Config.Error_Characters", nullptr},
    {&OptDNSDomain, "tab\there", "Config.Error_Characters", nullptr},
    // Free text: any printable character, control characters refused.
    {&OptKeepAliveTarget, "http://a.example/?x=1&y=2|8.8.8.8", "OK",
     "http://a.example/?x=1&y=2|8.8.8.8"},
    {&OptKeepAliveTarget, "a\x01z", "Config.Error_Characters", nullptr},
    // The session's own limits and the block list.
    {&OptSessionDataCap, "1048576", "OK", "1048576"},
    {&OptSessionDataCap, "1048577", "Config.Error_Range", nullptr},
    {&OptSessionIdleOff, "0", "OK", "0"},
    {&OptSessionIdleOff, "1441", "Config.Error_Range", nullptr},
    {&OptClientsBlocked, " 00:1a:2b:3c:4d:5e, 02-5A-00-00-00-01 ", "OK", "00:1a:2b:3c:4d:5e, 02-5A-00-00-00-01"},
    {&OptClientsBlocked, "", "OK", ""},
    {&OptClientsBlocked, "00:1A:2B:3C:4D", "Config.Error_MacList", nullptr},
    {&OptClientsBlocked, "laptop", "Config.Error_MacList", nullptr},
};

// Prepare sets up translations and the question recorder before each test.
class EditorValidationTest : public EditorTest {
protected:
    EditorValidationTest() { Prepare(); }
};

// Every case gets a fresh editor and an option seeded with "7", so a refused value can be checked
// against a known old value.
TEST_F(EditorValidationTest, EveryTypedEditorKeepsItsBounds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.row->Name) + " <- \"" + c.text + "\"");
        std::unique_ptr<TConfigEditor> editor = CreateEditorForOption(*c.row);
        TZLVNOption option;
        option.ValueType = c.row->ValueType;
        option.SetString("7");
        // Modified is cleared after seeding, so a refusal can be shown to leave it unset.
        option.Modified = false;
        // Questions are cleared per case so that each refusal must ask exactly one question.
        questions.Asked.clear();

        const bool accepted = editor->SetText(option, platform::FromUtf8(c.text), 0);

        // A value is accepted exactly when the case's key is "OK".
        EXPECT_EQ(accepted, std::string(c.key) == "OK");
        if (accepted) {
            EXPECT_EQ(option.AsString, c.stored);
            EXPECT_TRUE(questions.Asked.empty());
        } else {
            EXPECT_EQ(option.AsString, "7");
            EXPECT_FALSE(option.Modified);
            ASSERT_EQ(questions.Asked.size(), 1u);
            EXPECT_EQ(questions.Asked[0].Text, Translate(c.key));
            // rfind with position 0 can only match at the start. The check therefore passes when
            // the text does not begin with "E: ".
            EXPECT_EQ(questions.Asked[0].Text.rfind(u"E: ", 0), std::u16string::npos);
            EXPECT_EQ(questions.Asked[0].Caption, Translate("config.input_error"));
            EXPECT_EQ(questions.Asked[0].LeftKey, Translate("common.ok"));
            // An empty right key means the error question offers a single OK button.
            EXPECT_TRUE(questions.Asked[0].RightKey.empty());
        }
    }
}

// 3000000000 is above the signed 32-bit maximum, 2147483647. It must still be stored whole as an
// unsigned DWord.
TEST_F(EditorValidationTest, LargeUnsignedValuesAreStoredAsNumbers) {
    std::unique_ptr<TConfigEditor> editor = CreateEditorForOption(OptNATTCPTimeout);
    TZLVNOption option;
    option.ValueType = otDWord;
    ASSERT_TRUE(editor->SetText(option, u"3000000000", 0));
    EXPECT_EQ(option.AsDWord, 3000000000u);
}

// A stored value a list does not know gets a fixed index without being rewritten. "weird" gives 0
// for NATName, "other" gives 1 for KeepAlive, and "60" gives 0 for VibrateMS.
TEST_F(EditorValidationTest, ListEditorsMapStoredValuesAndLeaveUnknownOnesAlone) {
    struct ListCase {
        const char* editor;
        const char* stored;
        int index;
    };
    const ListCase cases[] = {
        {"NATName", "bus", 2},     {"NATName", "alt-index", 4}, {"NATName", "weird", 0},
        {"KeepAlive", "ping", 0},  {"KeepAlive", "http", 1},    {"KeepAlive", "other", 1},
        {"VibrateMS", "150", 5},   {"VibrateMS", "60", 0},      {"YesNo", "True", 0},
        {"EnableDisable", "False", 1},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.editor) + " " + c.stored);
        std::unique_ptr<TConfigEditor> editor = CreateEditorByName(c.editor);
        EXPECT_FALSE(editor->UsesEditBox);
        TZLVNOption option;
        option.SetString(c.stored);
        // Modified is cleared here so the checks below show that reading the index does not mark
        // the option.
        option.Modified = false;
        EXPECT_EQ(editor->GetIndex(option), c.index);
        EXPECT_FALSE(option.Modified);
        // An index outside the list stores nothing.
        editor->SetIndex(option, static_cast<int>(editor->Choices.size()));
        editor->SetIndex(option, -1);
        EXPECT_FALSE(option.Modified);
    }
    std::unique_ptr<TConfigEditor> nat = CreateEditorByName("NATName");
    // One option is reused across editors; each editor's SetIndex writes its own type, a string, a
    // DWord or a bool.
    TZLVNOption option;
    nat->SetIndex(option, 4);
    EXPECT_EQ(option.AsString, "alt-index");
    std::unique_ptr<TConfigEditor> vibrate = CreateEditorByName("VibrateMS");
    vibrate->SetIndex(option, 3);
    EXPECT_EQ(option.AsDWord, 100u);
    std::unique_ptr<TConfigEditor> yesNo = CreateEditorByName("YesNo");
    EXPECT_EQ(yesNo->Choices, (std::vector<std::u16string>{u"Yes", u"No"}));
    yesNo->SetIndex(option, 1);
    EXPECT_FALSE(option.AsBool);
}

// A name the factory does not know gets the base editor. That editor uses an edit box, aligns
// left, and only trims the text.
TEST_F(EditorValidationTest, UnknownEditorNamesGetTheTrimmingBaseEditor) {
    std::unique_ptr<TConfigEditor> editor = CreateEditorByName("NoSuchEditor");
    EXPECT_TRUE(editor->UsesEditBox);
    EXPECT_FALSE(editor->AlignRight);
    std::string text = "  free text ";
    EXPECT_EQ(editor->Validate(text), "OK");
    EXPECT_EQ(text, "free text");
}

// Only names for phrases, keys, passwords and PINs count as secret. Other names that contain
// "Key", "Name" or "Host" do not.
TEST(SecretNames, MarkPhrasesKeysAndPasswordsOnly) {
    for (const char* name : {"WifiNetworkPhrase", "WifiNetworkKey", "ProxyPassword", "SimPin"})
        EXPECT_TRUE(IsSecretOptionName(name)) << name;
    for (const char* name : {"KeepAliveMode", "KeepAliveTarget", "DNSDomain", "PingHost",
                             "PortMappingName", "WifiNetworkName"})
        EXPECT_FALSE(IsSecretOptionName(name)) << name;
}

}  // namespace
