// Power and binding of interfaces on the phone profiles: radios through the radio library
// or the user's prompts, WiMAX through its power events, NDIS rebinding with the VPN
// products' protocols, hardware presence and the silenced notification settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeRadioLibrary.h"
#include "InterfacesPhone.h"
#include "platform/Platform.h"
#include "platform/sim/device/DeviceWorld.h"

namespace {

using platform::sim::device::Radio;
using platform::sim::net::Presence;

// Every test here starts from a list that InitList has already initialised, so lookups see the
// interfaces the profile provides.
class PowerPhone : public InterfacesPhone {
  public:
    explicit PowerPhone(const std::string& profile) : InterfacesPhone(profile) {
        EXPECT_TRUE(InitList());
    }
    TZLVNInterface& First(InterfaceType type) {
        TZLVNInterface* iface = list->FindFirstEnabled(type);
        // When the profile lacks the kind, an interface is appended and named by hand: "BTPAN1"
        // for Bluetooth and "TNETW12511" for every other kind, so a Wi-Fi interface exists even on
        // no-bluetooth.
        if (!iface) {
            // A kind this phone lacks: made by hand, as a profile naming it would.
            iface = list->Append();
            iface->SetType(type);
            iface->SetName(type == InterfaceType::Bluetooth ? "BTPAN1" : "TNETW12511");
        }
        return *iface;
    }
    std::vector<std::u16string> Statuses;
    void WatchStatus(TZLVNInterface& iface) {
        iface.SetOnStatus([this](TZLVNInterface&, const std::u16string& text, const TZLVNStatusValues&,
                                 const platform::MIB_IFROW*) { Statuses.push_back(text); });
    }
    std::vector<std::string> Bindings(const std::string& adapter) {
        // Returns the current protocol bindings of the named adapter in the simulated network.
        return Net().FindAdapter(adapter).value().bindings;
    }
};

struct RadioCase {
    const char* profile;
    InterfaceType type;
    bool present;  // the phone has this radio
};

class RadioPowerTest : public ::testing::TestWithParam<RadioCase> {};

// Both outcomes log the same opening and closing lines and report both statuses; only the middle
// line, the result, the radio's state and IsOff depend on whether the profile has the radio.
TEST_P(RadioPowerTest, RadioControlSwitchesTheRadioOrFailsWithoutIt) {
    const RadioCase& c = GetParam();
    PowerPhone f(c.profile);
    const Radio radio = c.type == InterfaceType::Wifi ? Radio::Wifi : Radio::Bluetooth;
    TZLVNInterface& iface = f.First(c.type);
    f.WatchStatus(iface);
    const size_t from = f.Lines.size();

    EXPECT_EQ(iface.PowerOn(), c.present);
    EXPECT_EQ(f.TextsSince(from), (std::vector<std::string>{"Ensuring power on",
                                                            c.present ? "- Success" : "- Fail",
                                                            "Power on"}));
    EXPECT_EQ(f.Statuses, (std::vector<std::u16string>{u"E: status.ensure_on", u"E: status.power_on"}));
    EXPECT_EQ(f.World().RadioOn(radio), c.present);
    EXPECT_EQ(iface.IsOff(), !c.present);

    EXPECT_EQ(iface.PowerOff(), c.present);
    EXPECT_FALSE(f.World().RadioOn(radio));
    EXPECT_TRUE(iface.IsOff());
    EXPECT_LE(f.OpenDeviceLists(), 1u) << "each new device list replaces the held one";
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, RadioPowerTest,
    ::testing::Values(RadioCase{"generic", InterfaceType::Wifi, true},
                      RadioCase{"generic", InterfaceType::Bluetooth, true},
                      RadioCase{"vga", InterfaceType::Bluetooth, true},
                      RadioCase{"samsung-i9", InterfaceType::Wifi, true},
                      RadioCase{"sharp-ws011sh", InterfaceType::Bluetooth, true},
                      RadioCase{"wimax", InterfaceType::Wifi, true},
                      RadioCase{"landscape", InterfaceType::Bluetooth, true},
                      RadioCase{"no-bluetooth", InterfaceType::Bluetooth, false},
                      RadioCase{"no-bluetooth", InterfaceType::Wifi, false}),
    [](const auto& info) {
        // Parameter names may hold only letters, digits and underscores, so dashes become
        // underscores: "sharp-ws011sh" gives "sharp_ws011sh_" followed by the type name.
        std::string name = std::string(info.param.profile) + "_" + TypeName(info.param.type);
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST(PowerTest, RadioAlreadyInTheWantedStateIsLeftAlone) {
    PowerPhone f("generic");
    TZLVNInterface& wifi = f.First(InterfaceType::Wifi);
    ASSERT_TRUE(wifi.PowerOn());
    // Every state change is made to fail, so success on this second PowerOn shows that a radio
    // already on is not switched again.
    f.phone.Faults().Set("ChangeRadioState", platform::sim::Faults::kAlways);
    EXPECT_TRUE(wifi.PowerOn()) << "no state change may be requested";
}

TEST(PowerTest, RefusedRadioSwitchIsAFailure) {
    PowerPhone f("generic");
    TZLVNInterface& wifi = f.First(InterfaceType::Wifi);
    f.phone.Faults().Set("ChangeRadioState", 1);
    const size_t from = f.Lines.size();
    EXPECT_FALSE(wifi.PowerOn());
    EXPECT_EQ(f.TextsSince(from), (std::vector<std::string>{"Ensuring power on", "- Fail", "Power on"}));
    EXPECT_FALSE(f.World().RadioOn(Radio::Wifi));
    f.phone.Faults().Set("GetWirelessDevices", 1);
    EXPECT_FALSE(f.list->SetRadioOff(wifi, false)) << "no device list, no switch";
}

TEST(PowerTest, SwitchingGivesBackEveryDeviceListItFetched) {
    PowerPhone f("generic");
    // The fake wraps the libraries already installed and is installed in their place; a fresh list
    // is then initialised so that its Init goes through the fake.
    TFakeRadioLibrary radio(*platform::Sys().libraries);
    radio.Add(u"TNETW12511", platform::kRadioKindWifi, 0);
    platform::Services services = f.phone.Phone().Services();
    services.libraries = &radio;
    platform::Install(services);
    f.list.reset(new TTestInterfaces);
    ASSERT_TRUE(f.InitList());
    TZLVNInterface& wifi = f.First(InterfaceType::Wifi);

    radio.ChangeResult = 31;
    EXPECT_FALSE(f.list->SetRadioOff(wifi, false));
    radio.ChangeResult = 0;
    EXPECT_TRUE(f.list->SetRadioOff(wifi, false));
    EXPECT_TRUE(f.list->SetRadioOff(wifi, true));
    radio.FailLists = 1;
    // Trace of the four calls: the refused change, the switch on and the switch off each reach the
    // library, while the failed list fetch stops the fourth call before any change, so three
    // changes are logged. Outstanding at 0 shows that each list handed out was freed, including
    // after the refusal.
    EXPECT_FALSE(f.list->SetRadioOff(wifi, false));
    // Each entry holds the record's kind and the state and save values passed; the off request
    // passes different values from the two on requests.
    EXPECT_EQ(radio.Changes, (std::vector<TFakeRadioLibrary::Change>{{1, 1, 2}, {1, 1, 2}, {1, 0, 1}}));
    EXPECT_EQ(radio.Outstanding, 0);
    EXPECT_EQ(radio.BadFrees, 0);
    // Locals are destroyed in reverse order, so radio would go before f; the list holds entry
    // points into radio, so it is dropped first.
    f.list.reset();  // before the library it holds
}

TEST(PowerTest, WithoutRadioControlThePromptDecides) {
    const struct {
        InterfaceType type;
        bool prompt;
        bool answer;
    } cases[] = {
        {InterfaceType::Wifi, true, true},      {InterfaceType::Wifi, true, false},
        {InterfaceType::Wifi, false, false},    {InterfaceType::Bluetooth, true, true},
        {InterfaceType::Bluetooth, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << TypeName(c.type) << c.prompt << c.answer);
        PowerPhone f("generic");
        f.Option(OptWifiRadioControl)->SetBool(false);
        f.Option(OptBluetoothRadioControl)->SetBool(false);
        std::vector<std::pair<TZLVNInterface*, bool>> asked;
        // The prompt answers c.answer and records each call, so the check below sees one on
        // request and one off request for the same interface.
        TZLVNRadioPrompt prompt = [&](TZLVNInterface* iface, bool on) {
            asked.push_back({iface, on});
            return c.answer;
        };
        // When no prompt is set, both power calls are expected to fail.
        if (c.prompt) (c.type == InterfaceType::Wifi ? f.list->WifiPrompt : f.list->BluetoothPrompt) = prompt;
        TZLVNInterface& iface = f.First(c.type);
        EXPECT_EQ(iface.PowerOn(), c.prompt && c.answer);
        EXPECT_EQ(iface.PowerOff(), c.prompt && c.answer);
        if (c.prompt) {
            EXPECT_EQ(asked, (std::vector<std::pair<TZLVNInterface*, bool>>{{&iface, true}, {&iface, false}}));
        }
        EXPECT_FALSE(f.World().RadioOn(c.type == InterfaceType::Wifi ? Radio::Wifi : Radio::Bluetooth))
            << "the program itself switches nothing";
    }
}

TEST(PowerTest, KindsWithoutPowerControlSucceed) {
    PowerPhone f("generic");
    // These kinds are expected to report success in both directions without touching any radio.
    for (InterfaceType type : {InterfaceType::Cellular, InterfaceType::USB}) {
        SCOPED_TRACE(TypeName(type));
        EXPECT_TRUE(f.First(type).PowerOn());
        EXPECT_TRUE(f.First(type).PowerOff());
    }
    EXPECT_TRUE(f.World().RadioOn(Radio::Phone)) << "the phone radio stays as it is";
}

TEST(PowerTest, WiMAXFollowsItsPowerEvents) {
    PowerPhone f("wimax");
    TZLVNInterface& wimax = f.First(InterfaceType::WiMAX);
    EXPECT_TRUE(wimax.IsOff());
    EXPECT_FALSE(wimax.IsAvailable());
    const size_t from = f.Lines.size();
    EXPECT_TRUE(wimax.PowerOn());
    EXPECT_EQ(f.TextsSince(from), (std::vector<std::string>{"Ensuring power on", "SetWiMAXState(isOn)",
                                                            "- Success", "- Success", "Power on"}));
    // The state follows the power events only as simulated time advances: after AdvanceBy(3000)
    // the interface is on and available, and after AdvanceBy(1000) following PowerOff it is off
    // again.
    f.phone.AdvanceBy(3000);
    EXPECT_FALSE(wimax.IsOff());
    EXPECT_TRUE(wimax.IsAvailable());
    EXPECT_TRUE(wimax.PowerOff());
    f.phone.AdvanceBy(1000);
    EXPECT_TRUE(wimax.IsOff());

    // With event creation made to fail, switching on fails and logs "- Fail".
    f.phone.Faults().Set("CreateEvent", 1);
    EXPECT_FALSE(wimax.PowerOn());
    EXPECT_TRUE(f.Logged("- Fail"));
}

TEST(PowerTest, RebindBindAndUnbindGoThroughNDIS) {
    PowerPhone f("generic");
    f.Net().SetTrigger(Presence::WifiRadio, true);
    TZLVNInterface& wifi = f.First(InterfaceType::Wifi);
    f.WatchStatus(wifi);
    const size_t from = f.Lines.size();
    // Each step logs its name and its result, and passes through its own status before returning
    // to idle.
    EXPECT_TRUE(wifi.Unbind());
    EXPECT_TRUE(f.Bindings("TNETW12511").empty());
    EXPECT_TRUE(wifi.Bind());
    EXPECT_EQ(f.Bindings("TNETW12511"), (std::vector<std::string>{"TCPIP", "NDISUIO"}));
    EXPECT_TRUE(wifi.Rebind());
    EXPECT_EQ(f.TextsSince(from), (std::vector<std::string>{"Unbinding", "- Success", "Binding",
                                                            "- Success", "Rebinding", "- Success"}));
    EXPECT_EQ(f.Statuses, (std::vector<std::u16string>{u"E: status.unbinding", u"E: status.idle",
                                                       u"E: status.binding", u"E: status.idle",
                                                       u"E: status.rebinding", u"E: status.idle"}));
    // Opening the NDIS driver is made to fail, so the rebind fails and its result is the last line
    // logged.
    f.phone.Faults().Set("NDS0:Open", 1);
    EXPECT_FALSE(wifi.Rebind());
    EXPECT_EQ(f.Lines.back().Text, "- Fail");
}

TEST(PowerTest, VPNProductsGiveThePlainProtocolsTheAdapterWhileShared) {
    const struct {
        const char* profile;
        const char* adapter;
        const char* product;
        std::vector<std::string> prepared;
        std::vector<std::string> restored;
    } cases[] = {
        {"landscape", "TNETW12511", "Bluefire VPN", {"NDISUIO", "TCPIP", "TCPIP6"}, {"BFFL", "BFVL"}},
        {"vga", "BCMSDDHD1", "AnthaVPN", {"NDISUIO", "TCPIP", "TCPIP6"}, {"ANTHAVPN"}},
        {"generic", "TNETW12511", nullptr, {"TCPIP", "NDISUIO"}, {"TCPIP", "NDISUIO"}},
    };
    // Rows with a product expect its protocols to give way to NDISUIO, TCPIP and TCPIP6 during the
    // rebind and to come back on power-off; the generic row has no product and keeps TCPIP and
    // NDISUIO.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        PowerPhone f(c.profile);
        f.Net().SetTrigger(Presence::WifiRadio, true);
        TZLVNInterface& wifi = f.First(InterfaceType::Wifi);
        if (c.product) {
            // Binds the row's first restored protocol, so the adapter starts with a product
            // protocol on it.
            ASSERT_TRUE(f.Net().Bind(c.adapter, c.restored.front()));
        }
        const platform::DWORD before = platform::GetTickCount();
        EXPECT_TRUE(wifi.Rebind());
        // The order of bindings is not checked, so both sides are sorted before comparing.
        auto sorted = [](std::vector<std::string> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(f.Bindings(c.adapter)), sorted(c.prepared));
        // For the generic row, the check is that a bare "-" line was never logged.
        EXPECT_EQ(f.Logged(c.product ? c.product : "-"), c.product != nullptr);
        if (!c.product) continue;
        // Unsigned tick arithmetic keeps the difference correct across a counter wrap.
        EXPECT_GE(platform::GetTickCount() - before, 5000u) << "the product gets time to let go";
        EXPECT_TRUE(f.Logged("- TCPIP6: Success"));
        EXPECT_TRUE(wifi.PowerOff());
        EXPECT_EQ(sorted(f.Bindings(c.adapter)), sorted(c.restored));
    }
}

TEST(PowerTest, AvailabilityFollowsTheHardwareState) {
    PowerPhone f("generic");
    EXPECT_TRUE(f.First(InterfaceType::Wifi).IsAvailable());
    EXPECT_TRUE(f.First(InterfaceType::Bluetooth).IsAvailable());
    EXPECT_TRUE(f.First(InterfaceType::Cellular).IsAvailable());
    TZLVNInterface& usb = f.First(InterfaceType::USB);
    EXPECT_FALSE(usb.IsAvailable()) << "no RNDIS adapter yet";
    f.Net().SetTrigger(Presence::UsbRndis, true);
    // IndexTick is zeroed before each re-check; each result then follows which lookups have been
    // made to fail.
    usb.IndexTick = 0;
    EXPECT_TRUE(usb.IsAvailable());
    // Without the interface table the adapter's index still comes from its name.
    f.phone.Faults().Set("GetIfTable", 1);
    usb.IndexTick = 0;
    EXPECT_TRUE(usb.IsAvailable());
    f.phone.Faults().Set("GetIfTable", 1);
    f.phone.Faults().Set("GetAdapterIndex", 2);
    usb.IndexTick = 0;
    EXPECT_FALSE(usb.IsAvailable()) << "no lookup answered";
    // Switching the phone radio off makes the cellular line unavailable.
    ASSERT_TRUE(f.World().SetRadio(Radio::Phone, false));
    EXPECT_FALSE(f.First(InterfaceType::Cellular).IsAvailable());
    // A bare appended interface, of the default Other type, is expected to be available.
    TZLVNInterface& other = *f.list->Append();
    EXPECT_TRUE(other.IsAvailable());
}

TEST(PowerTest, MissingHardwareIsNotAvailable) {
    PowerPhone none("no-bluetooth");
    // The interfaces that First creates by hand for missing kinds are expected to be unavailable.
    EXPECT_FALSE(none.First(InterfaceType::Bluetooth).IsAvailable());
    EXPECT_FALSE(none.First(InterfaceType::WiMAX).IsAvailable());
}

constexpr char kCellKey[] =
    "HKCU\\ControlPanel\\Notifications\\{8ddf46e7-56ed-4750-9e58-afc6ce486d03}\\Options";
constexpr char kWifiKey[] =
    "HKCU\\ControlPanel\\Notifications\\{DDBD3B44-80B0-4b24-9DC4-839FEA6E559E}\\Options";

TEST(PowerTest, NotificationsAreSilencedForTheSessionAndSurviveACrash) {
    const struct {
        InterfaceType type;
        bool asTarget;
        const char* key;
        const TZLVNOptionDef* option;
    } cases[] = {
        {InterfaceType::Cellular, false, kCellKey, &OptCellStateNotification},
        {InterfaceType::Wifi, true, kWifiKey, &OptWifiStateNotification},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        PowerPhone f("generic");
        // Each row names the role, passed as the flag to save and restore, in which its kind's
        // setting is silenced.
        TZLVNInterface& iface = f.First(c.type);
        // The key is recorded before the save, and after the save it is expected to be absent from
        // the recorder.
        RegistryRecorder()->RecordValue(c.key);
        iface.SaveNotifications(c.asTarget);
        // Saving writes 0 to the key and moves the value the key held, here 9, into the option.
        EXPECT_EQ(RegReadDWord(c.key, 99), 0u);
        EXPECT_EQ(f.Option(*c.option)->AsInteger, 9);
        EXPECT_EQ(RegistryRecorder()->IndexOf(c.key), -1) << "the option, not the recorder, restores it";
        iface.SaveNotifications(c.asTarget);
        EXPECT_EQ(f.Option(*c.option)->AsInteger, 9) << "a second save keeps the first value";

        // The next run after a crash: the option holds the value, the key is still 0.
        f.Option(*c.option)->SetInteger(9);
        // Restoring writes the option's value back and sets the option to -1, so a second restore
        // changes nothing.
        iface.RestoreNotifications(c.asTarget);
        EXPECT_EQ(RegReadDWord(c.key, 99), 9u);
        EXPECT_EQ(f.Option(*c.option)->AsInteger, -1);
        iface.RestoreNotifications(c.asTarget);
        EXPECT_EQ(RegReadDWord(c.key, 99), 9u);

        // The other role leaves the setting alone.
        iface.SaveNotifications(!c.asTarget);
        EXPECT_EQ(RegReadDWord(c.key, 99), 9u);
        EXPECT_EQ(f.Option(*c.option)->AsInteger, -1);

        // A setting that cannot be read is left on, not saved as 0 and replaced later.
        f.phone.Faults().Set("RegQueryValue", platform::sim::Faults::kAlways);
        // With every registry read failing, the save leaves both the key and the option as they
        // were.
        iface.SaveNotifications(c.asTarget);
        f.phone.Faults().Clear();
        EXPECT_EQ(RegReadDWord(c.key, 99), 9u);
        EXPECT_EQ(f.Option(*c.option)->AsInteger, -1);
        iface.RestoreNotifications(c.asTarget);
        EXPECT_EQ(RegReadDWord(c.key, 99), 9u);
    }
}

}  // namespace
