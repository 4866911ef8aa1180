// Building the interface list on every phone profile, its failure paths, and the list's
// own queries (cellular names, vendor checks, roaming, the Wi-Fi switch warning and the
// cellular status forwarder).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeRadioLibrary.h"
#include "InterfacesPhone.h"
#include "drivers/BluetoothPan.h"
#include "platform/IpHelper.h"
#include "platform/Platform.h"

namespace {

using platform::sim::net::Presence;

// Turns each interface into "Type:ShortName", in list order, and appends ":off" when the interface
// is disabled. A whole list then compares against one vector; for example, a disabled Other
// adapter CF8385PN1 reads "Other:CF8385PN1:off".
std::vector<std::string> Listed(const TZLVNInterfaces& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) {
        const TZLVNInterface& iface = *list.GetItem(i);
        out.push_back(TypeName(iface.Type) + ":" + iface.ShortName + (iface.Enabled ? "" : ":off"));
    }
    return out;
}

// One phone profile, the interface lines it must list in order, and its two vendor flags. The test
// expects HasVendorWifiDriver to be true exactly when either flag is set.
struct ProfileCase {
    const char* profile;
    std::vector<std::string> interfaces;
    bool samsung;
    bool htc;
};

class RefreshProfileTest : public ::testing::TestWithParam<ProfileCase> {};

// For each profile this checks the listed order and the per-line rules. Only Cellular and WiMAX
// lines refuse to be targets, and every line except a cellular one has a registry base. It also
// checks the vendor queries and the logged interface count.
TEST_P(RefreshProfileTest, ListsTheProfilesInterfacesInOrder) {
    const ProfileCase& c = GetParam();
    InterfacesPhone f(c.profile);
    ASSERT_TRUE(f.InitList());
    EXPECT_EQ(Listed(*f.list), c.interfaces);
    for (int i = 0; i < f.list->Count(); ++i) {
        const TZLVNInterface& iface = *f.list->GetItem(i);
        SCOPED_TRACE(iface.ShortName);
        // A WiMAX line is a source only, like the cellular line, so a profile with WiMAX adds a
        // second line with AllowTarget false.
        EXPECT_EQ(iface.AllowTarget,
                  iface.Type != InterfaceType::Cellular && iface.Type != InterfaceType::WiMAX);
        // Cellular lines have no adapter key on any profile: nothing may be written for them.
        EXPECT_EQ(iface.HasRegistryBase(), iface.Type != InterfaceType::Cellular);
    }
    // The vendor checks depend only on the profile's Wi-Fi hardware: Samsung i9 for JaguarGSP1,
    // and HTC power mode for the vga profile's BCMSDDHD1.
    EXPECT_EQ(f.list->IsSamsungI9(), c.samsung);
    EXPECT_EQ(f.list->HasHTCPowerMode(), c.htc);
    EXPECT_EQ(f.list->HasVendorWifiDriver(), c.samsung || c.htc);
    // The count is the size of the expected list, so the wimax profile must log "Interfaces: 5".
    EXPECT_TRUE(f.Logged("Interfaces: " + std::to_string(c.interfaces.size())));
}

// The generic and landscape profiles share these lines: one cellular line, Wi-Fi, USB RNDIS and
// Bluetooth PAN.
const std::vector<std::string> kUsual = {"Cellular:Cellular Line", "Wifi:TNETW12511",
                                         "USB:RNDISFN1", "Bluetooth:BTPAN1"};

// Among these profiles, wimax places its WiMAX line before Wi-Fi. no-bluetooth lists no Wi-Fi or
// Bluetooth, but ends with a disabled Other CF card adapter.
INSTANTIATE_TEST_SUITE_P(
    Profiles, RefreshProfileTest,
    ::testing::Values(
        ProfileCase{"generic", kUsual, false, false},
        ProfileCase{"vga",
                    {"Cellular:Cellular Line", "Wifi:BCMSDDHD1", "USB:RNDISFN1", "Bluetooth:BTPAN1"},
                    false, true},
        ProfileCase{"samsung-i9",
                    {"Cellular:Cellular Line", "Wifi:JaguarGSP1", "USB:RNDISFN1", "Bluetooth:BTPAN1"},
                    true, false},
        ProfileCase{"sharp-ws011sh",
                    {"Cellular:Cellular Line", "Wifi:WLAN1", "USB:RNDISFN1", "Bluetooth:BTPAN1"},
                    false, false},
        ProfileCase{"wimax",
                    {"Cellular:Cellular Line", "WiMAX:SQN11301", "Wifi:TNETW12511", "USB:RNDISFN1",
                     "Bluetooth:BTPAN1"},
                    false, false},
        ProfileCase{"no-bluetooth",
                    {"Cellular:Cellular Line", "USB:RNDISFN1", "Other:CF8385PN1:off"}, false, false},
        ProfileCase{"landscape", kUsual, false, false}),
    [](const auto& info) {
        // Parameterised test names may hold only letters, digits and underscores, so "samsung-i9"
        // becomes "samsung_i9" and "no-bluetooth" becomes "no_bluetooth".
        std::string name = info.param.profile;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// Every adapter is present and the line is connected, yet the list still has the same four lines.
// Each adapter is matched to its radio and logged as an update, rather than being added as a new
// line.
TEST(RefreshTest, PresentAdaptersAreMatchedToTheRadiosTheyBelongTo) {
    InterfacesPhone f("generic");
    f.Net().SetTrigger(Presence::WifiRadio, true);
    f.Net().SetTrigger(Presence::UsbRndis, true);
    f.Net().SetTrigger(Presence::BluetoothPan, true);
    f.Net().SetLineConnected("Cellular Line", true);
    ASSERT_TRUE(f.InitList());
    EXPECT_EQ(Listed(*f.list), kUsual);
    EXPECT_TRUE(f.Logged("(Update) [Wifi] TNETW12511"));
    EXPECT_TRUE(f.Logged("(Update) [Cellular] Cellular Line"));
    EXPECT_FALSE(f.Logged("GetAdaptersInfo: No data"));
    // Here the adapter's own description does not contain the word wifi, so the description falls
    // back to "Wifi".
    EXPECT_EQ(f.list->FindByName("TNETW12511")->Description, "Wifi")
        << "a description without the word wifi gives way to the type name";
}

// The WiMAX bus name is a braced class identifier, a backslash and the adapter name. Name is
// "Interface::" followed by that adapter name.
TEST(RefreshTest, WiMAXAdapterGetsItsBusNameAndIsNeverATarget) {
    InterfacesPhone f("wimax");
    f.Net().SetAdapterPresent("SQN11301", true);
    ASSERT_TRUE(f.InitList());
    TZLVNInterface* wimax = f.list->FindFirstEnabled(InterfaceType::WiMAX);
    ASSERT_NE(wimax, nullptr);
    EXPECT_EQ(wimax->BusName, "{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\SQN11301");
    EXPECT_EQ(wimax->Name, "Interface::SQN11301");
    EXPECT_FALSE(wimax->AllowTarget);
    EXPECT_EQ(f.list->CountEnabled(InterfaceType::WiMAX), 1);
}

TEST(RefreshTest, AdapterOfNoKnownKindKeepsItsDescriptionAndFollowsAutoDisable) {
    // Each pass builds a fresh phone, so the option is the only difference between the passes. The
    // unknown adapter is disabled exactly when OptAutoDisableOther is on.
    for (bool autoDisable : {true, false}) {
        SCOPED_TRACE(autoDisable);
        InterfacesPhone f("no-bluetooth");
        f.Option(OptAutoDisableOther)->SetBool(autoDisable);
        ASSERT_TRUE(f.InitList());
        TZLVNInterface* card = f.list->FindByName("CF8385PN1");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->Type, InterfaceType::Other);
        EXPECT_EQ(card->Enabled, !autoDisable);
        EXPECT_EQ(card->Description, "Marvell 8385 CF card")
            << "the registry step must not replace the adapter's own description";
        // The adapter of no known kind is appended after all radio-derived lines.
        EXPECT_EQ(f.list->GetItem(f.list->Count() - 1), card);
    }
}

// No radio on this profile reports Wi-Fi, so the OptWifi options define one by hand. BusName takes
// the whole full-name text, FullName and ShortName take the part after the backslash, and "CF
// card" gives way to "Wifi".
TEST(RefreshTest, WifiDefinedByHandWhenNoRadioListsIt) {
    InterfacesPhone f("no-bluetooth");
    f.Option(OptWifiPresent)->SetBool(true);
    f.Option(OptWifiFullName)->SetString("{8CB2F6C0-7C46-4F35-8B7C-1B7A0F7C7F3A}\\WLAN1");
    f.Option(OptWifiDescription)->SetString("CF card");
    ASSERT_TRUE(f.InitList());
    TZLVNInterface* wifi = f.list->FindFirstEnabled(InterfaceType::Wifi);
    ASSERT_NE(wifi, nullptr);
    EXPECT_EQ(wifi->BusName, "{8CB2F6C0-7C46-4F35-8B7C-1B7A0F7C7F3A}\\WLAN1");
    EXPECT_EQ(wifi->FullName, "WLAN1");
    EXPECT_EQ(wifi->ShortName, "WLAN1");
    EXPECT_EQ(wifi->Description, "Wifi");

    // Short-name and bus-name options override those fields on the next Refresh. Name still comes
    // from the full name, so it stays "Interface::WLAN1".
    f.Option(OptWifiShortName)->SetString("Card");
    f.Option(OptWifiBusName)->SetString("PCMCIA\\WLAN1");
    ASSERT_TRUE(f.list->Refresh());
    wifi = f.list->FindFirstEnabled(InterfaceType::Wifi);
    ASSERT_NE(wifi, nullptr);
    EXPECT_EQ(wifi->ShortName, "Card");
    EXPECT_EQ(wifi->BusName, "PCMCIA\\WLAN1");
    EXPECT_EQ(wifi->Name, "Interface::WLAN1");
}

TEST(RefreshTest, WifiByHandIsIgnoredBesideAWifiRadio) {
    // The generic profile already has a Wi-Fi radio, so the hand-defined Wi-Fi is not added on top
    // of it.
    InterfacesPhone withRadio("generic");
    withRadio.Option(OptWifiPresent)->SetBool(true);
    withRadio.Option(OptWifiFullName)->SetString("WLAN1");
    ASSERT_TRUE(withRadio.InitList());
    EXPECT_EQ(withRadio.list->CountEnabled(InterfaceType::Wifi), 1) << "the radio's Wi-Fi only";
}

// The list starts with "Cellular Line". Then comes the DeviceName of each provisioned connection,
// in the order shown. A Type value alone does not add a name.
TEST(RefreshTest, CellularNamesComeFromTheProvisionedEntriesWithoutDuplicates) {
    InterfacesPhone f("generic");
    const std::string connections =
        "HKLM\\Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections\\";
    RegWriteString(connections + "Modem\\DeviceName", "My Modem");
    RegWriteString(connections + "Modem2\\DeviceName", "cellular LINE 2");
    RegWriteString(connections + "Dial\\Type", "PPP");
    RegWriteString(connections + "Dial\\DeviceName", "Phone");
    EXPECT_EQ(f.list->BuildCellularNames(),
              (std::vector<std::string>{"Cellular Line", "My Modem", "cellular LINE 2", "Phone"}));

    f.phone.Faults().Set("DMProcessConfigXML", 1);
    EXPECT_EQ(f.list->BuildCellularNames(),
              (std::vector<std::string>{"Cellular Line", "Cellular Line 2", "Phone"}));
}

TEST(RefreshTest, MissingRadioLibraryStopsInit) {
    // Both faults, the library failing to load or an entry point missing, must end InitList with
    // the fatal log line and its translated key. The list must also stay empty.
    for (const char* fault : {"LoadLibrary:ossvcs.dll", "GetProcAddress"}) {
        SCOPED_TRACE(fault);
        InterfacesPhone f("generic");
        f.phone.Faults().Set(fault, 1);
        EXPECT_FALSE(f.InitList());
        EXPECT_TRUE(f.Logged("(fatal) Could not initialize OSSVCS"));
        EXPECT_TRUE(f.Logged("E: fatal.ossvcs"));
        EXPECT_EQ(f.list->Count(), 0);
        // Append gives an interface to ask about. Without the library, IsRadioOff answers false
        // for it.
        EXPECT_FALSE(f.list->IsRadioOff(*f.list->Append())) << "without the library radios read as on";
    }
}

TEST(RefreshTest, UnreadableWirelessListFailsTheRefreshAndKeepsNoStaleList) {
    InterfacesPhone f("generic");
    ASSERT_TRUE(f.InitList());
    // OpenDeviceLists counts device lists obtained and not yet given back. After a successful init
    // it is one.
    ASSERT_EQ(f.OpenDeviceLists(), 1u);
    f.phone.Faults().Set("GetWirelessDevices", 1);
    // Only lines logged from here on are checked, so the log from init cannot satisfy the
    // expectations.
    const size_t from = f.Lines.size();
    EXPECT_FALSE(f.list->Refresh());
    EXPECT_EQ(f.list->Count(), 0);
    EXPECT_EQ(f.list->WirelessDevices, nullptr);
    EXPECT_EQ(f.OpenDeviceLists(), 0u);
    const std::vector<std::string> logged = f.TextsSince(from);
    EXPECT_EQ(logged.back(), "E: errors.wireless_list");
    EXPECT_EQ(logged[logged.size() - 2], "(error) Could not retrieve wireless device list");
    EXPECT_EQ(f.Lines.back().Kind, lkError);

    // The fault fires once, so the following Refresh rebuilds all four lines. The earlier failure
    // leaves nothing behind that blocks it.
    EXPECT_TRUE(f.list->Refresh());
    EXPECT_EQ(f.list->Count(), 4);
}

TEST(RefreshTest, FailedListIsNeverGivenBackTwice) {
    InterfacesPhone f("generic");
    // The fake wraps the phone's real libraries and serves one Wi-Fi device. Its counters show
    // lists that were handed out and not yet returned, and frees it did not expect.
    TFakeRadioLibrary radio(*platform::Sys().libraries);
    radio.Add(u"TNETW12511", platform::kRadioKindWifi, 0);
    platform::Services services = f.phone.Phone().Services();
    services.libraries = &radio;
    // Installing the changed services makes the list take its radios from the fake from now on.
    platform::Install(services);

    ASSERT_TRUE(f.InitList());
    EXPECT_EQ(radio.Outstanding, 1);
    // The next two list requests fail. After both failed refreshes, no list may be outstanding and
    // no list may have been freed twice.
    radio.FailLists = 2;
    EXPECT_FALSE(f.list->Refresh());
    EXPECT_FALSE(f.list->Refresh());
    EXPECT_EQ(radio.BadFrees, 0);
    EXPECT_EQ(radio.Outstanding, 0);
    EXPECT_TRUE(f.list->Refresh());
    f.list.reset();
    EXPECT_EQ(radio.Outstanding, 0) << "the held list goes back at destruction";
    EXPECT_EQ(radio.BadFrees, 0);
}

// Two devices have null names. The phone device still becomes "Cellular Line", while the Wi-Fi
// keeps an empty short name and no registry base. FindByName then matches neither "" nor the bare
// "HKLM\\Comm\\" prefix.
TEST(RefreshTest, DeviceWithoutNameIsReadAsEmptyText) {
    InterfacesPhone f("generic");
    TFakeRadioLibrary radio(*platform::Sys().libraries);
    radio.Add(nullptr, platform::kRadioKindWifi, 1);
    radio.Add(nullptr, platform::kRadioKindPhone, 1);
    platform::Services services = f.phone.Phone().Services();
    services.libraries = &radio;
    platform::Install(services);

    ASSERT_TRUE(f.InitList());
    TZLVNInterface* cellular = f.list->FindFirstEnabled(InterfaceType::Cellular);
    ASSERT_NE(cellular, nullptr);
    EXPECT_EQ(cellular->ShortName, "Cellular Line");
    TZLVNInterface* wifi = f.list->FindFirstEnabled(InterfaceType::Wifi);
    ASSERT_NE(wifi, nullptr) << "two nameless devices stay two interfaces";
    EXPECT_EQ(wifi->ShortName, "");
    EXPECT_FALSE(wifi->HasRegistryBase());
    EXPECT_EQ(f.list->FindByName(""), nullptr);
    EXPECT_EQ(f.list->FindByName("HKLM\\Comm\\"), nullptr);
    EXPECT_TRUE(f.Logged("[Wifi] "));
    // radio is declared after f, so it is destroyed first. Without this reset, the list would hand
    // its devices back to a fake that no longer exists.
    f.list.reset();  // before the library it holds
}

// The IP helper of the phone, except for the adapter list this test hands out.
class TScriptedIpHelper : public platform::IpHelper {
  public:
    // The helper forwards every call to inner except GetAdaptersInfo.
    explicit TScriptedIpHelper(platform::IpHelper& inner) : inner_(inner) {}
    // A null or short buffer gets the size of one IP_ADAPTER_INFO and ERROR_BUFFER_OVERFLOW. Any
    // other call writes one adapter. calls counts every call, including the size probe.
    platform::DWORD GetAdaptersInfo(platform::BYTE* buffer, platform::DWORD* size) override {
        ++calls;
        if (failSecond && calls == 2) return platform::ERROR_GEN_FAILURE;
        if (!buffer || *size < sizeof(platform::IP_ADAPTER_INFO)) {
            *size = sizeof(platform::IP_ADAPTER_INFO);
            return platform::ERROR_BUFFER_OVERFLOW;
        }
        // One adapter whose name and description fill their fields without a zero.
        platform::IP_ADAPTER_INFO info{};
        std::memset(info.AdapterName, 'N', sizeof info.AdapterName);
        std::memset(info.Description, 'D', sizeof info.Description);
        std::memcpy(buffer, &info, sizeof info);
        return 0;
    }
    platform::DWORD GetIfTable(platform::BYTE* b, platform::DWORD* s, bool o) override {
        return inner_.GetIfTable(b, s, o);
    }
    platform::DWORD GetIfEntry(std::span<platform::BYTE> row) override { return inner_.GetIfEntry(row); }
    platform::DWORD GetIpAddrTable(platform::BYTE* b, platform::DWORD* s, bool o) override {
        return inner_.GetIpAddrTable(b, s, o);
    }
    platform::DWORD GetAdapterIndex(std::u16string_view n, platform::DWORD* i) override {
        return inner_.GetAdapterIndex(n, i);
    }
    int calls = 0;
    // When set, the first call (the size probe) succeeds and the second call (the data read)
    // fails.
    bool failSecond = false;

  private:
    platform::IpHelper& inner_;
};

// The injected GetAdaptersInfo fault fails the refresh and logs the error code with its key. The
// three wireless lines stay in the list, and only the USB line is lost.
TEST(RefreshTest, AdapterListFailuresReportTheirError) {
    InterfacesPhone f("generic");
    ASSERT_TRUE(f.InitList());
    f.phone.Faults().Set("GetAdaptersInfo", 1);
    EXPECT_FALSE(f.list->Refresh());
    EXPECT_TRUE(f.Logged("(error) Could not retrieve adapter list"));
    EXPECT_TRUE(f.Logged("E: errors.adapter_list (Error: 31)"));
    EXPECT_EQ(f.list->Count(), 3) << "the wireless interfaces stay";

    TScriptedIpHelper ip(*platform::Sys().ipHelper);
    ip.failSecond = true;
    platform::Services services = f.phone.Phone().Services();
    services.ipHelper = &ip;
    platform::Install(services);
    // Now the size probe passes and the data read fails, which is reported as the second
    // adapter-list error with its own key.
    EXPECT_FALSE(f.list->Refresh());
    EXPECT_TRUE(f.Logged("(error) Could not retrieve adapter list (#2)"));
    EXPECT_TRUE(f.Logged("E: errors.adapter_list_2"));
}

// Name and description fill their fields with no terminating zero. The test expects 259 'N' and
// 131 'D' characters, so reading stops inside each field.
TEST(RefreshTest, AdapterNamesAndDescriptionsAreReadWithinTheirFields) {
    InterfacesPhone f("generic");
    TScriptedIpHelper ip(*platform::Sys().ipHelper);
    platform::Services services = f.phone.Phone().Services();
    services.ipHelper = &ip;
    platform::Install(services);
    // Auto-disable is turned off so that the unknown adapter stays enabled and FindFirstEnabled
    // can find it.
    f.Option(OptAutoDisableOther)->SetBool(false);
    ASSERT_TRUE(f.InitList());
    TZLVNInterface* other = f.list->FindFirstEnabled(InterfaceType::Other);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->ShortName, std::string(259, 'N'));
    EXPECT_EQ(other->Description, std::string(131, 'D'));
}

// Init dumps each interface as a "- Interface[n]" line followed by one line per field. For the
// cellular line the registry base is empty and AllowTarget is No.
TEST(RefreshTest, DumpDescribesEachInterface) {
    InterfacesPhone f("generic");
    ASSERT_TRUE(f.InitList());
    const std::vector<std::string> cellular = {
        "- Interface[0]",          "-- Busname: Cellular Line", "-- Fullname: Cellular Line",
        "-- Shortname: Cellular Line", "-- Description: Cellular", "-- RegistryBase: ",
        "-- Enabled: Yes",         "-- Radio: Yes",             "-- Cellular: Yes",
        "-- Type: Cellular",       "-- State: On",              "-- AllowSource: Yes",
        "-- AllowTarget: No"};
    std::vector<std::string> logged = f.TextsSince(0);
    auto at = std::find(logged.begin(), logged.end(), "- Interface[0]");
    ASSERT_NE(at, logged.end());
    EXPECT_EQ(std::vector<std::string>(at, at + cellular.size()), cellular);
    EXPECT_NE(std::find(logged.begin(), logged.end(), "-- State: Off"), logged.end())
        << "the generic phone's Wi-Fi radio is off";
}

// Only bit 0x200 of the phone status counts. 0x1FF sets all nine lower bits and still reads as not
// roaming, while 0x200 reads as roaming. A missing value reads as not roaming.
TEST(RefreshTest, RoamingIsBit0x200OfThePhoneStatus) {
    InterfacesPhone f("generic");
    EXPECT_FALSE(f.list->IsRoaming());
    RegWriteDWord("HKLM\\System\\State\\Phone\\Status", 0x1FF);
    EXPECT_FALSE(f.list->IsRoaming());
    RegWriteDWord("HKLM\\System\\State\\Phone\\Status", 0x200);
    EXPECT_TRUE(f.list->IsRoaming());
}

TEST(RefreshTest, WifiSwitchWarningAsksWhileTheOptionIsOn) {
    // The cases give the option before the question, the answer, whether the question is asked,
    // and the option afterwards. With the option on, a cleared check (answer 0) turns the option
    // off.
    const struct {
        bool option;
        int answer;
        bool asked;
        bool optionAfter;
    } cases[] = {
        {false, kQuestionChecked, false, false},
        {true, kQuestionChecked, true, true},
        {true, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << " " << c.answer);
        InterfacesPhone f("generic");
        TFakeQuestions questions;
        questions.Answer = c.answer;
        f.Option(OptWifiHardwareOnWarning)->SetBool(c.option);
        f.list->WifiSwitchWarning();
        ASSERT_EQ(questions.Asked.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(f.Option(OptWifiHardwareOnWarning)->AsBool, c.optionAfter);
        if (!c.asked) continue;
        const TZLVNQuestion& q = questions.Asked[0];
        EXPECT_EQ(q.Text, u"E: warning.wifi_switch");
        EXPECT_EQ(q.Caption, u"E: common.warning");
        EXPECT_EQ(q.LeftKey, u"E: common.ok");
        EXPECT_EQ(q.RightKey, u"");
        EXPECT_EQ(q.CheckText, u"E: common.show_again");
        EXPECT_TRUE(q.Checked && q.DefaultLeft);
    }
}

// Only enabled cellular lines get the status, so the disabled second line added here receives
// nothing. The text joins the name and status as "Internet: Connected".
TEST(RefreshTest, CellularStatusReachesEveryEnabledCellularInterface) {
    InterfacesPhone f("generic");
    ASSERT_TRUE(f.InitList());
    TZLVNInterface& second = *f.list->Append();
    second.SetType(InterfaceType::Cellular);
    second.SetName("Cellular Line 2");
    second.Enabled = false;
    std::vector<std::pair<std::string, std::u16string>> seen;
    for (int i = 0; i < f.list->Count(); ++i) {
        f.list->GetItem(i)->SetOnStatus([&](TZLVNInterface& iface, const std::u16string& text,
                                           const TZLVNStatusValues&, const platform::MIB_IFROW*) {
            seen.push_back({iface.ShortName, text});
        });
    }
    f.list->ForwardCellularStatus("Internet", 3, u"Connected");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "Cellular Line");
    EXPECT_EQ(seen[0].second, u"Internet: Connected");
}

// Interfaces() is null before CreateProc and again after DestroyProc. A call to CreateInterfaces
// while the list exists keeps the same object.
TEST(RefreshTest, ProgramWideListIsEmptyOutsideItsLifetime) {
    InterfacesPhone f("generic");
    EXPECT_EQ(Interfaces(), nullptr);
    InterfacesInfo.CreateProc();
    TZLVNInterfaces* created = Interfaces();
    ASSERT_NE(created, nullptr);
    CreateInterfaces();
    EXPECT_EQ(Interfaces(), created);
    EXPECT_EQ(created->Name, "Interfaces");
    InterfacesInfo.DestroyProc();
    EXPECT_EQ(Interfaces(), nullptr);
}

}  // namespace

namespace {

// The Bluetooth libraries are loaded only on profiles that have Bluetooth. Dropping the list
// unloads them.
TEST(RefreshTest, BluetoothLibrariesLiveAsLongAsTheList) {
    for (const auto& [profile, present] : {std::pair{"generic", true}, std::pair{"no-bluetooth", false}}) {
        SCOPED_TRACE(profile);
        InterfacesPhone f(profile);
        EXPECT_EQ(BluetoothLibraries().BtDrtLoaded, present);
        EXPECT_EQ(BluetoothLibraries().BthUtilLoaded, present);
        f.list.reset();
        EXPECT_FALSE(BluetoothLibraries().BtDrtLoaded);
    }
}

}  // namespace
