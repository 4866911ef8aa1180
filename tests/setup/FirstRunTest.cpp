// The first-run wizard on every simulated phone, answered with the defaults: the
// quick-start profiles each phone gets, the adjustments its model needs, the Wi-Fi adapter
// of no known kind named through the override page, nothing on a second start, and a
// session that runs on the profile the defaults made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedQuestions.h"
#include "SetupPhone.h"
#include "core/RegistryHelpers.h"
#include "platform/SystemInfo.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/DeviceWorld.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "wifi/WepKey.h"
#include "wifi/Wifi.h"

namespace {

// The trailing backslash lets each test append a subkey path such as "Setup\\Wizard".
constexpr char kSettings[] = "HKLM\\Software\\Quarnel\\Zelvanet\\";

// Row i pairs the profile-name option and the button option of basic slot i + 1, in the same order
// as PhoneCase::Slots.
const TZLVNOptionDef* const kSlots[5][2] = {
    {&OptBasicProfile1, &OptBasicProfile1Button}, {&OptBasicProfile2, &OptBasicProfile2Button},
    {&OptBasicProfile3, &OptBasicProfile3Button}, {&OptBasicProfile4, &OptBasicProfile4Button},
    {&OptBasicProfile5, &OptBasicProfile5Button},
};

// Both helpers read the option's current value from the global options object, so they only work
// after setup has created it.
std::string Text(const TZLVNOptionDef& row) { return Options()->GetOption(row)->AsString; }
bool On(const TZLVNOptionDef& row) { return Options()->GetOption(row)->AsBool; }

struct Slot {
    const char* Name;    // "" : no profile for the slot
    const char* Button;
    const char* Public;  // the interfaces' short names
    const char* Private;
};

// Phone is the simulated model name handed to SetupPhone, and Slots gives, per basic slot, the
// profile the defaults should create.
struct PhoneCase {
    const char* Phone;
    Slot Slots[5];
    bool Adjusted;      // battery temperature ignored, Wi-Fi hardware warning
    bool OverridePage;  // the Wi-Fi adapter named by hand
};

// Makes gtest print a case as its phone name in failure messages instead of a byte dump.
void PrintTo(const PhoneCase& c, std::ostream* os) { *os << c.Phone; }

// Its empty Name is what the slot loop tests for to expect the slot's earlier value to be left
// alone.
constexpr Slot kNone{"", "", "", ""};

// In this table only sharp-ws011sh is adjusted, and only no-bluetooth gets the override page and
// has an empty slot, its third.
const PhoneCase kPhones[] = {
    {"generic",
     {{"Cellular to Wifi", "3g-wifi", "Cellular Line", "TNETW12511"},
      {"Cellular to USB", "3g-usb", "Cellular Line", "RNDISFN1"},
      {"Cellular to Bluetooth", "3g-bluetooth", "Cellular Line", "BTPAN1"},
      {"Wifi to USB", "wifi-usb", "TNETW12511", "RNDISFN1"},
      {"USB to Wifi", "usb-wifi", "RNDISFN1", "TNETW12511"}},
     false, false},
    {"wimax",
     {{"Cellular to Wifi", "3g-wifi", "Cellular Line", "TNETW12511"},
      {"Cellular to USB", "3g-usb", "Cellular Line", "RNDISFN1"},
      {"Cellular to Bluetooth", "3g-bluetooth", "Cellular Line", "BTPAN1"},
      {"WiMAX to USB", "4g-usb", "SQN11301", "RNDISFN1"},
      {"WiMAX to Bluetooth", "4g-bluetooth", "SQN11301", "BTPAN1"}},
     false, false},
    {"sharp-ws011sh",
     {{"Cellular to Wifi", "3g-wifi", "Cellular Line", "WLAN1"},
      {"Cellular to USB", "3g-usb", "Cellular Line", "RNDISFN1"},
      {"Cellular to Bluetooth", "3g-bluetooth", "Cellular Line", "BTPAN1"},
      {"Wifi to USB", "wifi-usb", "WLAN1", "RNDISFN1"},
      {"USB to Wifi", "usb-wifi", "RNDISFN1", "WLAN1"}},
     true, false},
    {"no-bluetooth",
     {{"Cellular to Wifi", "3g-wifi", "Cellular Line", "CF8385PN1"},
      {"Cellular to USB", "3g-usb", "Cellular Line", "RNDISFN1"},
      kNone,
      {"Wifi to USB", "wifi-usb", "CF8385PN1", "RNDISFN1"},
      {"USB to Wifi", "usb-wifi", "RNDISFN1", "CF8385PN1"}},
     false, true},
    {"landscape",
     {{"Cellular to Wifi", "3g-wifi", "Cellular Line", "TNETW12511"},
      {"Cellular to USB", "3g-usb", "Cellular Line", "RNDISFN1"},
      {"Cellular to Bluetooth", "3g-bluetooth", "Cellular Line", "BTPAN1"},
      {"Wifi to USB", "wifi-usb", "TNETW12511", "RNDISFN1"},
      {"USB to Wifi", "usb-wifi", "RNDISFN1", "TNETW12511"}},
     false, false},
    {"samsung-i9",
     {{"Cellular to Wifi", "3g-wifi", "Cellular Line", "JaguarGSP1"},
      {"Cellular to USB", "3g-usb", "Cellular Line", "RNDISFN1"},
      {"Cellular to Bluetooth", "3g-bluetooth", "Cellular Line", "BTPAN1"},
      {"Wifi to USB", "wifi-usb", "JaguarGSP1", "RNDISFN1"},
      {"USB to Wifi", "usb-wifi", "RNDISFN1", "JaguarGSP1"}},
     false, false},
    {"vga",
     {{"Cellular to Wifi", "3g-wifi", "Cellular Line", "BCMSDDHD1"},
      {"Cellular to USB", "3g-usb", "Cellular Line", "RNDISFN1"},
      {"Cellular to Bluetooth", "3g-bluetooth", "Cellular Line", "BTPAN1"},
      {"Wifi to USB", "wifi-usb", "BCMSDDHD1", "RNDISFN1"},
      {"USB to Wifi", "usb-wifi", "RNDISFN1", "BCMSDDHD1"}},
     false, false},
};

class FirstRunTest : public ::testing::TestWithParam<PhoneCase> {};

TEST_P(FirstRunTest, DefaultsGiveThePhonesQuickStartProfilesOnceOnly) {
    const PhoneCase& c = GetParam();
    SetupPhone s(c.Phone);
    ScriptedQuestions questions;
    // Slot 3 of a phone without Bluetooth keeps what it had.
    RegWriteString(std::string(kSettings) + "UserInterface\\Basic\\Profile3", "kept");
    s.StartUpToSetup();
    ::Setup()->Init();

    // Built in the order the wizard asks: a phone with neither the override page nor a vendor
    // Wi-Fi driver expects 11 pages, each optional page adding one.
    std::vector<std::string> expectedPages = {"setup.wizard_start", "setup.cell_detect"};
    if (c.OverridePage) expectedPages.push_back("setup.wizard_wifi_override");
    for (const char* page : {"setup.wifi_mode_select", "setup.wifi_adhoc_select", "setup.wifi_name_input",
                             "setup.wifi_encrypt_select", "setup.wifi_encrypt_input",
                             "setup.wifi_encrypt_output", "setup.wifi_encrypt_index"})
        expectedPages.push_back(page);
    if (Interfaces()->HasVendorWifiDriver()) expectedPages.push_back("setup.wifi_channel");
    expectedPages.push_back("setup.wizard_interfaces_done");
    expectedPages.push_back("setup.wizard_complete");
    EXPECT_EQ(questions.Texts(), expectedPages);
    // The network name page must start out filled with "Zelvanet".
    for (const AskedPage& page : questions.Pages) {
        if (page.Text == "setup.wifi_name_input") {
            EXPECT_EQ(page.Edit, u"Zelvanet") << "no name stored yet";
        }
    }

    // The expected profile list opens with "Default" and gains each named slot in slot order, so
    // for no-bluetooth it ends with four slot profiles.
    std::vector<std::string> order = {"Default"};
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot + 1));
        const Slot& want = c.Slots[slot];
        // An empty Name marks a kNone slot.
        if (*want.Name == 0) {
            EXPECT_EQ(Text(*kSlots[slot][0]), "kept");
            EXPECT_EQ(Text(*kSlots[slot][1]), "");
            continue;
        }
        order.push_back(want.Name);
        EXPECT_EQ(Text(*kSlots[slot][0]), want.Name);
        EXPECT_EQ(Text(*kSlots[slot][1]), want.Button);
        // ASSERT_NE ends the test here if the profile is missing, so the dereferences below never
        // see null.
        TZLVNProfile* profile = Options()->FindProfile(want.Name);
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->GetOption(OptIntfPublic)->AsString, want.Public);
        EXPECT_EQ(profile->GetOption(OptIntfPrivate)->AsString, want.Private);
    }
    std::vector<std::string> profiles;
    for (int i = 0; i < Options()->ProfileCount(); ++i) profiles.push_back(Options()->GetProfile(i)->ProfileName);
    EXPECT_EQ(profiles, order) << "sorted by source kind, then target kind";
    // The profile at index 0, "Default", must be the one in use.
    EXPECT_EQ(Options()->CurrentProfile, Options()->GetProfile(0));

    EXPECT_EQ(On(OptBatteryTemperatureIgnore), c.Adjusted);
    EXPECT_EQ(On(OptWifiHardwareOnWarning), c.Adjusted);
    EXPECT_TRUE(On(OptWifiPresent));
    // Radio control is on exactly when the adapter was found without being named on the override
    // page.
    EXPECT_EQ(On(OptWifiRadioControl), !c.OverridePage);
    // The cellular connection option must hold the connection manager's preferred index.
    EXPECT_EQ(Options()->GetOption(OptCellConn)->AsInteger, ConnMgr()->PreferredIndex);
    EXPECT_EQ(Text(OptWifiNetworkName), "Zelvanet");
    EXPECT_TRUE(IsValidWepKey(Text(OptWifiNetworkKey))) << "a session can create the network";
    EXPECT_TRUE(On(OptWifiNetworkReset));
    // Read with a default of 0, so a missing value fails as clearly as a wrong one.
    EXPECT_EQ(RegReadDWord(std::string(kSettings) + "Setup\\Wizard", 0), 1u) << "saved";
    // Slot 0 names "Cellular to Wifi" on every phone in the table, so this path is never built
    // from an empty name.
    EXPECT_EQ(RegReadString(std::string(kSettings) + "Profiles\\" + c.Slots[0].Name + "\\Interface\\Public", ""),
              c.Slots[0].Public);

    // The pages are cleared after the restart so that only the second run's pages are checked.
    s.Restart();
    questions.Pages.clear();
    ::Setup()->Init();
    EXPECT_TRUE(questions.Pages.empty()) << "a second start asks nothing";
    EXPECT_EQ(Options()->ProfileCount(), static_cast<int>(order.size())) << "and adds no profile";
}

// gtest parameter names may hold only letters, digits and underscores, so "sharp-ws011sh" becomes
// "sharpws011sh".
INSTANTIATE_TEST_SUITE_P(Phones, FirstRunTest, ::testing::ValuesIn(kPhones),
                         [](const auto& info) {
                             std::string name = info.param.Phone;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace

namespace {

using platform::sim::device::Radio;

// The defaults with a pass phrase of the user's: the session on the first profile creates
// its network with the derived key; the phrase and the key are shown on their own pages
// only, the key also goes to the clipboard, and neither reaches the log.
TEST(FirstRunSessionTest, CellularToWifiSharesWithTheKeyFromThePhrase) {
    SetupPhone s("generic");
    // With the Wi-Fi radio on and the cellular line connected before setup, the session later in
    // the test has both interfaces to share between.
    s.phone.Phone().Device().World().SetRadio(Radio::Wifi, true);
    s.Net().SetLineConnected("Cellular Line", true);
    s.phone.Pump();
    ScriptedQuestions questions;
    // Typed with leading and trailing spaces, so the check below for the plain phrase shows the
    // stored phrase is trimmed.
    questions.Answer("setup.wifi_encrypt_input", Typed(u"  correct horse battery  "));
    s.StartUpToSetup();
    ::Setup()->Init();

    const std::string phrase = "correct horse battery";
    const std::string key = Text(OptWifiNetworkKey);
    EXPECT_EQ(Text(OptWifiNetworkPhrase), phrase);
    // The stored key must be the one Wifi derives from the trimmed phrase.
    EXPECT_EQ(key, Wifi()->PhraseToKey(phrase));
    ASSERT_TRUE(IsValidWepKey(key));
    EXPECT_EQ(platform::Sys().system->GetClipboardText(), platform::Widen(key));
    for (const AskedPage& page : questions.Pages) {
        SCOPED_TRACE(page.Text);
        // Gathers everything each page shows; the edit field is left out only on the phrase and
        // key pages, the two pages where the phrase and key may appear.
        std::vector<std::string> shown = {page.Text, page.Caption};
        for (const std::u16string& item : page.Items) shown.push_back(platform::Narrow(item));
        const bool phrasePage = page.Text == "setup.wifi_encrypt_input";
        const bool keyPage = page.Text == "setup.wifi_encrypt_output";
        if (!phrasePage && !keyPage) shown.push_back(platform::Narrow(page.Edit));
        for (const std::string& text : shown) {
            EXPECT_EQ(text.find(key), std::string::npos);
            // Looking for one word of the phrase catches partial leaks as well as the whole
            // phrase.
            EXPECT_EQ(text.find("horse"), std::string::npos);
        }
        // The key page must show the key in a read-only field.
        if (keyPage) {
            EXPECT_TRUE(page.ReadOnly);
            EXPECT_EQ(page.Edit, platform::Widen(key));
        }
    }

    // Connects by the name of the first quick-start profile, and the last status report must be
    // the ready text.
    ASSERT_TRUE(TCPIP()->Connect("Cellular to Wifi"));
    EXPECT_TRUE(TCPIP()->Active);
    EXPECT_EQ(s.Reports.back().Text, "status.ready");
    TCPIP()->Disconnect();
    // Checked after the session so that log lines from setup, connect and disconnect are all
    // covered.
    for (const std::string& line : s.Log) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_EQ(line.find("horse"), std::string::npos) << line;
    }
    s.ShutDown();
}

// Answered with the defaults, each setup proposes a pass phrase of its own on the phrase
// page, so that no two networks share the factory phrase's key; the phrase never reaches
// the log.
TEST(FirstRunSessionTest, EachSetupProposesAPhraseOfItsOwn) {
    std::vector<std::string> phrases;
    // Each run builds its own SetupPhone, so the two setups share no state and their phrases must
    // still differ.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        SetupPhone s("generic");
        s.phone.Phone().Device().World().SetRadio(Radio::Wifi, true);
        s.phone.Pump();
        ScriptedQuestions questions;
        s.StartUpToSetup();
        ::Setup()->Init();

        const std::string phrase = Text(OptWifiNetworkPhrase);
        bool proposed = false;
        for (const AskedPage& page : questions.Pages)
            if (page.Text == "setup.wifi_encrypt_input") proposed = page.Edit == platform::Widen(phrase);
        EXPECT_TRUE(proposed) << "the phrase page shows the phrase that is stored";
        EXPECT_GE(phrase.size(), 16u);
        EXPECT_EQ(Text(OptWifiNetworkKey), Wifi()->PhraseToKey(phrase));
        // Compares against the key of the factory phrase, so a proposal that derives that same key
        // fails.
        EXPECT_NE(Text(OptWifiNetworkKey), PhraseToWepKey(kFactoryPassPhrase, {}));
        for (const std::string& line : s.Log) EXPECT_EQ(line.find(phrase), std::string::npos) << line;
        phrases.push_back(phrase);
        s.ShutDown();
    }
    EXPECT_NE(phrases[0], phrases[1]);
}

}  // namespace

namespace {

// Appending a connection's name to this path gives the key that is deleted to remove that
// connection.
constexpr char kConnections[] =
    "HKLM\\Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections\\";

// One cellular connection is taken without a page; none shows the error and keeps CellConn.
TEST(FirstRunEdgeTest, CellularPageOnlyWithAChoice) {
    const struct {
        std::vector<const char*> Removed;
        int Pages;       // cell_detect pages
        int Errors;      // cell_error pages
        int32_t CellConn;
    } cases[] = {{{"Operator WAP"}, 0, 0, 0}, {{"Operator WAP", "Internet"}, 0, 1, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Removed.size());
        SetupPhone s("generic");
        for (const char* name : c.Removed) RegDeleteKey(std::string(kConnections) + name);
        // Stored before setup starts so the second case can show the value survives when no
        // connection is left.
        RegWriteDWord(std::string(kSettings) + "ConnMgr\\Connection", 7);
        ScriptedQuestions questions;
        s.StartUpToSetup();
        ::Setup()->Init();
        EXPECT_EQ(questions.Count("setup.cell_detect"), c.Pages);
        EXPECT_EQ(questions.Count("setup.cell_error"), c.Errors);
        EXPECT_EQ(Options()->GetOption(OptCellConn)->AsInteger, c.CellConn);
    }
}

// Cancel on the override page: no Wi-Fi, no Wi-Fi pages, no profile with Wi-Fi.
TEST(FirstRunEdgeTest, CancelledOverrideLeavesThePhoneWithoutWifi) {
    SetupPhone s("no-bluetooth");
    ScriptedQuestions questions;
    // An empty PageAnswer answers the override page; the checks below expect it to count as
    // cancelling.
    questions.Answer("setup.wizard_wifi_override", PageAnswer{});
    s.StartUpToSetup();
    ::Setup()->Init();
    EXPECT_FALSE(On(OptWifiPresent));
    EXPECT_EQ(questions.Count("setup.wifi_mode_select"), 0);
    std::vector<std::string> profiles;
    for (int i = 0; i < Options()->ProfileCount(); ++i) profiles.push_back(Options()->GetProfile(i)->ProfileName);
    // Compared with the no-bluetooth row, the three Wi-Fi profiles and the empty third slot drop
    // out, leaving Default and the one cellular-to-USB profile.
    EXPECT_EQ(profiles, (std::vector<std::string>{"Default", "Cellular to USB"}));
    // The remaining profile stays in slot 2 instead of moving up to slot 1.
    EXPECT_EQ(Text(OptBasicProfile2), "Cellular to USB");
}

}  // namespace
