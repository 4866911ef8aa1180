// One interface on its own: names, kinds, the registry key, the NAT name, the order of the
// list and the bounded readers of driver and registry data.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "InterfacesPhone.h"
#include "drivers/RecordText.h"
#include "platform/Registry.h"
#include "platform/sim/SqliteRegistry.h"

namespace {

// Each test gets a fresh fixture phone whose list is not initialised; Add appends to that list,
// unlike the tests that build a TZLVNInterface on the stack.
class InterfaceModelTest : public ::testing::Test {
  protected:
    TZLVNInterface& Add(InterfaceType type, const std::string& name) {
        TZLVNInterface& iface = *f.list->Append();
        iface.SetType(type);
        iface.SetName(name);
        return iface;
    }
    InterfacesPhone f;
};

TEST_F(InterfaceModelTest, CreatedInterfaceHasTheDocumentedDefaults) {
    TZLVNInterface iface;
    EXPECT_EQ(iface.Name, "Interface::Unknown");
    EXPECT_EQ(iface.Description, "Unknown");
    EXPECT_EQ(iface.Type, InterfaceType::Other);
    EXPECT_TRUE(iface.Enabled && iface.AllowSource && iface.AllowTarget);
    EXPECT_EQ(iface.Role, irNone);
    EXPECT_FALSE(iface.HasRegistryBase());
    EXPECT_EQ(iface.TcpipKey(), "");
}

TEST_F(InterfaceModelTest, SetNameSplitsTheThreeNamesAndFindsTheAdapterKey) {
    struct Case {
        const char* name;
        const char* bus;
        const char* full;
        const char* shortName;
        const char* registryBase;
    };
    // The rows trace how one name fills the forms. "  TNETW12511 " is trimmed first.
    // {A}\{B}\BTPAN1 keeps the whole path as its bus name but only its tail as full and short
    // name. PCI\RNDISFN1 keeps the path in its full name and drops it only from the short name.
    // Which names get a registry base is fixed row by row.
    const Case cases[] = {
        {"{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\SQN11301",
         "{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\SQN11301", "SQN11301", "SQN11301", ""},
        {"  TNETW12511 ", "TNETW12511", "TNETW12511", "TNETW12511", "HKLM\\Comm\\TNETW12511\\"},
        {"{A}\\{B}\\BTPAN1", "{A}\\{B}\\BTPAN1", "BTPAN1", "BTPAN1", "HKLM\\Comm\\BTPAN1\\"},
        {"PCI\\RNDISFN1", "PCI\\RNDISFN1", "PCI\\RNDISFN1", "RNDISFN1", "HKLM\\Comm\\RNDISFN1\\"},
        {"Cellular Line", "Cellular Line", "Cellular Line", "Cellular Line", ""},
        // An empty name must not take "HKLM\Comm" itself as its adapter key.
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZLVNInterface iface;
        iface.SetName(c.name);
        EXPECT_EQ(iface.BusName, c.bus);
        EXPECT_EQ(iface.FullName, c.full);
        EXPECT_EQ(iface.ShortName, c.shortName);
        EXPECT_EQ(iface.Name, std::string("Interface::") + c.shortName);
        EXPECT_EQ(iface.RegistryBase, c.registryBase);
        // A registry base is expected exactly when the row's expected key text is non-empty.
        EXPECT_EQ(iface.HasRegistryBase(), *c.registryBase != 0);
    }
}

TEST_F(InterfaceModelTest, AdapterWithoutKeyOffersNoPlaceToWrite) {
    TZLVNInterface iface;
    iface.SetName("Cellular Line");
    EXPECT_FALSE(iface.HasRegistryBase());
    EXPECT_EQ(iface.TcpipKey(), "") << "no key below which Parms\\TCPIP could be written";
    iface.SetName("TNETW12511");
    // Once the interface is renamed to a name with a base, the TCPIP key is that base followed by
    // Parms\TCPIP, with no trailing backslash.
    EXPECT_EQ(iface.TcpipKey(), "HKLM\\Comm\\TNETW12511\\Parms\\TCPIP");
}

TEST_F(InterfaceModelTest, RenamingKeepsTheLongerEarlierNames) {
    TZLVNInterface iface;
    iface.SetName("{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\SQN11301");
    // A bare name equal to the tail of the earlier path keeps that path as the bus name; the
    // unrelated name below replaces every form.
    iface.SetName("SQN11301");
    EXPECT_EQ(iface.BusName, "{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\SQN11301");
    EXPECT_EQ(iface.ShortName, "SQN11301");
    iface.SetName("TNETW12511");
    EXPECT_EQ(iface.BusName, "TNETW12511");
    EXPECT_EQ(iface.FullName, "TNETW12511");
}

TEST_F(InterfaceModelTest, TypeSetsDescriptionAndTargetPermission) {
    struct Case {
        InterfaceType type;
        const char* description;
        const char* kept;
        bool allowTarget;
    };
    // Each row gives the description set after the type and the one expected to remain: some texts
    // are replaced by a word for the type, others are kept. Among these rows, AllowTarget is
    // expected false only for Cellular and WiMAX.
    const Case cases[] = {
        {InterfaceType::Cellular, "GPRS line", "Cellular", false},
        {InterfaceType::WiMAX, "Sequans WiMAX", "Sequans WiMAX", false},
        {InterfaceType::Wifi, "TI 802.11b/g WLAN", "Wifi", true},
        {InterfaceType::Wifi, "Marvell WiFi card", "Marvell WiFi card", true},
        {InterfaceType::USB, "USB Ethernet (RNDIS)", "USB Ethernet (RNDIS)", true},
        {InterfaceType::Other, "Marvell 8385 CF card", "Marvell 8385 CF card", true},
        {static_cast<InterfaceType>(9), "Mystery", "Unknown", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        TZLVNInterface iface;
        iface.SetType(c.type);
        iface.SetDescription(c.description);
        EXPECT_EQ(iface.Description, c.kept);
        EXPECT_EQ(iface.AllowTarget, c.allowTarget);
    }
}

TEST_F(InterfaceModelTest, TypeNamesAndCaptions) {
    EXPECT_EQ(TypeName(InterfaceType::Cellular), "Cellular");
    EXPECT_EQ(TypeName(InterfaceType::VPN), "VPN");
    EXPECT_EQ(TypeName(InterfaceType::Other), "Other");
    // The cast values are expected to fall back to the unknown name and the unknown caption.
    EXPECT_EQ(TypeName(static_cast<InterfaceType>(200)), "Unknown");
    EXPECT_EQ(TypeCaption(InterfaceType::Infrared), u"E: common.infrared_unicode");
    EXPECT_EQ(TypeCaption(static_cast<InterfaceType>(8)), u"E: common.unknown");
}

TEST_F(InterfaceModelTest, LineNumberAndKindQueries) {
    TZLVNInterface& line1 = Add(InterfaceType::Cellular, "Cellular Line");
    TZLVNInterface& line2 = Add(InterfaceType::Cellular, "Cellular Line 2");
    TZLVNInterface& usb = Add(InterfaceType::USB, "RNDISFN1");
    EXPECT_EQ(line1.LineNumber(), 1);
    EXPECT_EQ(line2.LineNumber(), 2);
    EXPECT_EQ(usb.LineNumber(), 0);
    EXPECT_TRUE(line1.IsCellular() && line1.HasRadio());
    EXPECT_TRUE(usb.IsUSB());
    EXPECT_FALSE(usb.HasRadio());
}

TEST_F(InterfaceModelTest, FindByNameMatchesAnyNameFormAndThePathTail) {
    TZLVNInterface& wimax = Add(InterfaceType::WiMAX, "{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\SQN11301");
    TZLVNInterface& pan = Add(InterfaceType::Bluetooth, "BTPAN1");
    // Lookups ignore case and surrounding spaces, and a registry path such as HKLM\Comm\BTPAN1
    // matches through its last segment; GetItem answers null for 2 and -1 in this two-item list.
    EXPECT_EQ(f.list->FindByName(" sqn11301 "), &wimax);
    EXPECT_EQ(f.list->FindByName("{98c5250d-c29a-4985-ae5f-afe5367e5006}\\SQN11301"), &wimax);
    EXPECT_EQ(f.list->FindByName("HKLM\\Comm\\BTPAN1"), &pan);
    EXPECT_EQ(f.list->FindByName("BTPAN2"), nullptr);
    EXPECT_EQ(f.list->GetItem(1), &pan);
    EXPECT_EQ(f.list->GetItem(2), nullptr);
    EXPECT_EQ(f.list->GetItem(-1), nullptr);
}

TEST_F(InterfaceModelTest, NATNameOfWifiFollowsTheOption) {
    TZLVNInterface& wifi = Add(InterfaceType::Wifi, "{GUID}\\TNETW12511");
    TZLVNInterface& cell = Add(InterfaceType::Cellular, "Cellular Line");
    // Set by hand so that the short style gives a text distinct from the full name.
    wifi.ShortName = "WLAN";
    // The Wi-Fi radio is made present so that the adapter is up for the index case below.
    f.Net().SetTrigger(platform::sim::net::Presence::WifiRadio, true);
    const struct {
        const char* style;
        std::string name;
    } cases[] = {
        {"full", "TNETW12511"}, {"short", "WLAN"},   {"bus", "{GUID}\\TNETW12511"},
        {"alt-index", "0"},     {"odd", "TNETW12511"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        f.Option(OptWifiNATName)->SetString(c.style);
        EXPECT_EQ(wifi.GetNATName(), c.name);
        EXPECT_EQ(cell.GetNATName(), "Cellular Line");
    }
    f.Option(OptWifiNATName)->SetString("index");
    const std::string index = wifi.GetNATName();
    EXPECT_NE(index, "0") << "the Wi-Fi adapter is up and has an OS interface index";
    // The index style is expected to give the adapter's OS interface index as decimal text.
    EXPECT_EQ(index, std::to_string(wifi.GetInterfaceIndex()));
}

TEST_F(InterfaceModelTest, OrderIsTypeThenEnabledThenDescriptionAndStable) {
    auto add = [&](InterfaceType type, const char* name, bool enabled, const char* description) {
        TZLVNInterface& iface = Add(type, name);
        iface.Enabled = enabled;
        iface.Description = description;
    };
    add(InterfaceType::Other, "X1", true, "zeta");
    add(InterfaceType::Wifi, "W1", false, "a wifi");
    add(InterfaceType::Wifi, "W2", true, "b wifi");
    add(InterfaceType::Other, "X2", true, " Alpha ");
    add(InterfaceType::Cellular, "C1", true, "Cellular");
    add(InterfaceType::Other, "X3", true, "ALPHA");
    f.list->Order();
    std::vector<std::string> order;
    for (int i = 0; i < f.list->Count(); ++i) order.push_back(f.list->GetItem(i)->ShortName);
    // Trace: Cellular C1 comes first, then Wi-Fi with enabled W2 ahead of disabled W1, then Other
    // by description. " Alpha " and "ALPHA" compare equal, so X2 stays ahead of X3 in the order
    // they were added, and "zeta" puts X1 last.
    EXPECT_EQ(order, (std::vector<std::string>{"C1", "W2", "W1", "X2", "X3", "X1"}));
}

TEST_F(InterfaceModelTest, ReportStatusFillsEmptyValuesFromTheStoredOnes) {
    TZLVNInterface& iface = Add(InterfaceType::USB, "RNDISFN1");
    iface.StatusValues = {u"1 B/s", u"2 B", u"3 B/s", u"4 B"};
    std::vector<TZLVNStatusValues> seen;
    iface.SetOnStatus([&](TZLVNInterface& who, const std::u16string& text,
                          const TZLVNStatusValues& values, const platform::MIB_IFROW* row) {
        EXPECT_EQ(&who, &iface);
        EXPECT_EQ(text, u"up");
        EXPECT_EQ(row, nullptr);
        seen.push_back(values);
    });
    // Empty entries are filled position by position from StatusValues, so only the second entry,
    // "9 kB", comes from the report itself.
    iface.ReportStatus(u"up", {u"", u"9 kB", u"", u""});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (TZLVNStatusValues{u"1 B/s", u"9 kB", u"3 B/s", u"4 B"}));
    EXPECT_EQ(iface.StatusText, u"up");
    EXPECT_EQ(iface.StatusValues[1], u"2 B") << "the report does not store the values";
    // Once the callbacks are cleared, a further report reaches no one, and seen keeps its single
    // entry.
    f.list->ClearStatusCallbacks();
    iface.ReportStatus(u"up");
    EXPECT_EQ(seen.size(), 1u);
}

TEST(InterfaceTextTest, FieldsAreReadWithinTheirSize) {
    std::array<char, 8> full;
    full.fill('A');
    // FieldText reads at most the smaller of the buffer size and the limit: all 8 bytes when no
    // zero is present, or 3 with a limit of 3.
    EXPECT_EQ(FieldText(full.data(), full.size(), 259), "AAAAAAAA") << "no terminating zero";
    EXPECT_EQ(FieldText(full.data(), full.size(), 3), "AAA");
    const char shortText[8] = {'B', 'T', 0, 'X', 'X', 'X', 'X', 'X'};
    // A zero inside the buffer ends the text even when more bytes follow it.
    EXPECT_EQ(FieldText(shortText, sizeof shortText, 259), "BT");
    // A null buffer or pointer gives empty text; PointerText also cuts at its limit, so a limit of
    // 2 keeps "Ph".
    EXPECT_EQ(FieldText(nullptr, 8, 8), "");
    EXPECT_EQ(PointerText(nullptr, 260), "");
    EXPECT_EQ(PointerText(u"Phone", 260), "Phone");
    EXPECT_EQ(PointerText(u"Phone", 2), "Ph");
}

TEST_F(InterfaceModelTest, DWordValuesShorterThanFourBytesAreZeroExtended) {
    platform::Registry& reg = f.phone.Registry();
    platform::HKEY key = 0;
    ASSERT_EQ(reg.CreateKey(platform::Registry::HKEY_LOCAL_MACHINE, u"Test", &key), 0);
    // Values are read little-endian and zero-extended, so {0x34, 0x12} gives 0x1234. A value
    // longer than four bytes, an empty value and a missing value each yield the default 0xABCD.
    const struct {
        const char16_t* name;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    } cases[] = {
        {u"One", {0x05}, 5},
        {u"Two", {0x34, 0x12}, 0x1234},
        {u"Four", {1, 2, 3, 4}, 0x04030201},
        {u"Eight", {1, 0, 0, 0, 0, 0, 0, 0}, 0xABCD},
        {u"Empty", {}, 0xABCD},
    };
    for (const auto& c : cases) {
        reg.SetValue(key, c.name, platform::REG_DWORD, c.bytes.data(),
                     static_cast<platform::DWORD>(c.bytes.size()));
        SCOPED_TRACE(platform::Narrow(c.name));
        // The path names the key created above under HKEY_LOCAL_MACHINE, written here as HKLM.
        EXPECT_EQ(ReadDWordValue("HKLM\\Test\\" + platform::Narrow(c.name), 0xABCD), c.expected);
    }
    reg.CloseKey(key);
    EXPECT_EQ(ReadDWordValue("HKLM\\Test\\Missing", 0xABCD), 0xABCDu);
}

}  // namespace
