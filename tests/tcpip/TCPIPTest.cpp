// The connection-sharing configuration on the simulated phones: what each block writes,
// that every system value it changes is recorded first, and that one rollback gives the
// registry back value for value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/RegistryHelpers.h"
#include "interfaces/Interface.h"
#include "interfaces/Interfaces.h"
#include "platform/Text.h"
#include "platform/sim/net/DeviceFiles.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SharingService.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "sharing/TCPIP.h"
#include "tests/support/TestPhone.h"
#include "tests/tcpip/RegistrySnapshot.h"

namespace {

// Written by the recorder itself after every rollback, so that the stack sets its
// routing up again; it is not one of the values these blocks change.
constexpr char kRouterReinit[] = "HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter";

// One adapter as a test names it: the interface name given to MakeInterface and its type.
struct Adapter {
    const char* name;
    InterfaceType type;
};

// The engine objects a session uses, created as start-up creates them, on one phone.
class TCPIPFixture {
public:
    // The engine objects are created in this order and the options loaded before the log level is
    // raised to 3; the sink narrows each logged text into Log, which Logged searches.
    explicit TCPIPFixture(std::string_view profile) : phone(profile) {
        CreateOptions();
        CreateLogger();
        CreateRegistryRecorder();
        CreateInterfaces();
        CreateTCPIP();
        Options()->Load();
        Options()->GetOption(OptLogLevel)->SetInteger(3);
        Logger()->SetSink([this](const std::u16string& text, const std::u16string&, uint8_t,
                                 int32_t) { Log.push_back(platform::Narrow(text)); });
    }
    // Tears the objects down in the reverse order of their creation.
    ~TCPIPFixture() {
        DestroyTCPIP();
        DestroyInterfaces();
        DestroyRegistryRecorder();
        DestroyLogger();
        DestroyOptions();
    }

    // The fixture owns every interface it makes, so the returned pointer stays valid until the
    // fixture is destroyed. WiMAX adapters get the fixed prefix and a backslash before their name;
    // every other type keeps the bare name.
    TZLVNInterface* MakeInterface(const Adapter& adapter) {
        auto iface = std::make_unique<TZLVNInterface>();
        iface->SetType(adapter.type);
        iface->SetName(adapter.type == InterfaceType::WiMAX
                           ? std::string("{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\") + adapter.name
                           : adapter.name);
        owned.push_back(std::move(iface));
        return owned.back().get();
    }

    // Init and the three batches of a session start (with the USB source block when the
    // source is USB).
    void Configure(const Adapter& source, const Adapter& target) {
        // The source block runs only for a USB source, between the global batch and the target
        // block, as a session start runs them.
        TZLVNTCPIP& tcpip = *TCPIP();
        tcpip.Source = MakeInterface(source);
        tcpip.Target = MakeInterface(target);
        tcpip.Init();
        tcpip.ApplySharingSettings();
        if (tcpip.Source->IsUSB()) tcpip.ConfigureSourceAdapter();
        tcpip.ConfigureTargetAdapter();
        tcpip.WriteInterfaceNames();
    }

    // Matches whole lines only, so the expected text must equal a logged line exactly.
    bool Logged(const std::string& line) const {
        for (const std::string& l : Log)
            if (l == line) return true;
        return false;
    }

    // Takes its snapshot by value and is applied to both sides of a comparison, so the value the
    // recorder writes after every rollback never decides a test.
    static RegistrySnapshot WithoutRouterReinit(RegistrySnapshot snapshot) {
        snapshot.erase(kRouterReinit);
        return snapshot;
    }

    TestPhone phone;
    std::vector<std::string> Log;
    std::vector<std::unique_ptr<TZLVNInterface>> owned;
};

uint32_t ReadDWord(const std::string& path) { return RegReadDWord(path, 0xDEAD); }

// ---- every phone: the whole configuration and its rollback -------------------------

struct PhoneCase {
    const char* profile;
    Adapter source;
    Adapter target;
};
// Lets googletest print a case by its profile alone.
void PrintTo(const PhoneCase& c, std::ostream* out) { *out << c.profile; }

class TCPIPOnPhone : public ::testing::TestWithParam<PhoneCase> {};

// Takes a snapshot, configures, checks the key values, then requires that every value added,
// changed or deleted is in the recorder, and finally that a rollback gives the snapshot back.
TEST_P(TCPIPOnPhone, RollbackGivesEveryValueBack) {
    const PhoneCase& c = GetParam();
    TCPIPFixture f(c.profile);
    const RegistrySnapshot before = SnapshotSystemKeys();

    f.Configure(c.source, c.target);
    TZLVNTCPIP& tcpip = *TCPIP();
    EXPECT_FALSE(tcpip.Failed);
    ASSERT_TRUE(tcpip.Target->HasRegistryBase()) << tcpip.Target->ShortName;
    // The trailing backslash lets value names be appended directly.
    const std::string targetKey = tcpip.Target->TcpipKey() + "\\";
    EXPECT_EQ(RegReadString(targetKey + "IpAddress", ""), "192.168.3.1");
    EXPECT_EQ(ReadDWord(targetKey + "EnableDHCP"), 0u);
    EXPECT_EQ(RegReadString("HKLM\\Comm\\ConnectionSharing\\PublicInterface", ""),
              tcpip.Source->GetNATName());
    EXPECT_EQ(RegReadString("HKLM\\Comm\\ConnectionSharing\\PrivateInterface", ""),
              tcpip.Target->GetNATName());
    // A USB source is switched to DHCP and loses its static address.
    if (tcpip.Source->IsUSB()) {
        EXPECT_EQ(ReadDWord(tcpip.Source->TcpipKey() + "\\EnableDHCP"), 1u);
        EXPECT_FALSE(RegValueExists(tcpip.Source->TcpipKey() + "\\IpAddress"));
    }
    EXPECT_EQ(RegistryRecorder()->UpdateDepth, 0) << "every batch was ended";
    EXPECT_EQ(FlushSuspendCount(), 0u);

    const RegistrySnapshot during = SnapshotSystemKeys();
    // A path missing from before, or with other type or bytes, is a change the recorder must know
    // of.
    for (const auto& [path, value] : during) {
        const auto was = before.find(path);
        if (was == before.end() || !(was->second == value)) {
            EXPECT_NE(RegistryRecorder()->IndexOf(path), -1) << path << " changed unrecorded";
        }
    }
    // The other direction: a value present before and gone now must also have been recorded.
    for (const auto& [path, value] : before) {
        if (!during.count(path)) {
            EXPECT_NE(RegistryRecorder()->IndexOf(path), -1) << path << " deleted unrecorded";
        }
    }

    RegistryRecorder()->Rollback();
    EXPECT_EQ(TCPIPFixture::WithoutRouterReinit(SnapshotSystemKeys()),
              TCPIPFixture::WithoutRouterReinit(before));
}

INSTANTIATE_TEST_SUITE_P(
    Phones, TCPIPOnPhone,
    ::testing::Values(
        PhoneCase{"generic", {"Cellular Line", InterfaceType::Cellular}, {"TNETW12511", InterfaceType::Wifi}},
        PhoneCase{"vga", {"Cellular Line", InterfaceType::Cellular}, {"BCMSDDHD1", InterfaceType::Wifi}},
        PhoneCase{"samsung-i9", {"Cellular Line", InterfaceType::Cellular}, {"JaguarGSP1", InterfaceType::Wifi}},
        PhoneCase{"sharp-ws011sh", {"Cellular Line", InterfaceType::Cellular}, {"RNDISFN1", InterfaceType::USB}},
        PhoneCase{"wimax", {"SQN11301", InterfaceType::WiMAX}, {"RNDISFN1", InterfaceType::USB}},
        PhoneCase{"no-bluetooth", {"RNDISFN1", InterfaceType::USB}, {"CF8385PN1", InterfaceType::Other}},
        PhoneCase{"landscape", {"Cellular Line", InterfaceType::Cellular}, {"BTPAN1", InterfaceType::Bluetooth}}),
    [](const auto& info) {
        // Parameter names may hold only letters, digits and underscores, so "samsung-i9" becomes
        // "samsung_i9".
        std::string name = info.param.profile;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// The same with the interfaces as the interface list enumerates them on the phone.
struct ListCase {
    const char* profile;
    const char* source;
    const char* target;
};
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.profile; }

class TCPIPWithInterfaceList : public ::testing::TestWithParam<ListCase> {};

// Uses the interfaces the enumeration finds instead of made ones; no source block runs here, and
// the shared interface names must equal the enumerated names.
TEST_P(TCPIPWithInterfaceList, EnumeratedInterfacesConfigureAndRollBack) {
    const ListCase& c = GetParam();
    TCPIPFixture f(c.profile);
    const RegistrySnapshot before = SnapshotSystemKeys();
    Interfaces()->Init();
    ASSERT_FALSE(Interfaces()->Failed);
    TZLVNTCPIP& tcpip = *TCPIP();
    tcpip.Source = Interfaces()->FindByName(c.source);
    tcpip.Target = Interfaces()->FindByName(c.target);
    ASSERT_TRUE(tcpip.Source && tcpip.Target);
    tcpip.Init();
    tcpip.ApplySharingSettings();
    tcpip.ConfigureTargetAdapter();
    tcpip.WriteInterfaceNames();
    EXPECT_EQ(RegReadString(tcpip.Target->TcpipKey() + "\\DhcpServer", ""), "192.168.3.1");
    EXPECT_EQ(RegReadString("HKLM\\Comm\\ConnectionSharing\\PublicInterface", ""), c.source);
    EXPECT_EQ(RegReadString("HKLM\\Comm\\ConnectionSharing\\PrivateInterface", ""), c.target);
    RegistryRecorder()->Rollback();
    EXPECT_EQ(TCPIPFixture::WithoutRouterReinit(SnapshotSystemKeys()),
              TCPIPFixture::WithoutRouterReinit(before));
}

INSTANTIATE_TEST_SUITE_P(Phones, TCPIPWithInterfaceList,
                         ::testing::Values(ListCase{"generic", "Cellular Line", "TNETW12511"},
                                           ListCase{"wimax", "SQN11301", "RNDISFN1"}),
                         [](const auto& info) { return std::string(info.param.profile); });

// ---- the global block by option ---------------------------------------------------------

class TCPIPTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture on the generic profile; the Set overloads write a boolean or
    // a text option.
    TCPIPTest() : f("generic") {}
    static void Set(const TZLVNOptionDef& row, bool on) { Options()->GetOption(row)->SetBool(on); }
    static void Set(const TZLVNOptionDef& row, const std::string& text) {
        Options()->GetOption(row)->SetString(text);
    }
    TCPIPFixture f;
};

// Runs only the global block with every option at its default and checks each value it writes.
TEST_F(TCPIPTest, DefaultsWriteTheCatalogValues) {
    TCPIP()->ApplySharingSettings();
    struct Expect {
        const char* path;
        uint32_t value;
    };
    const Expect expected[] = {
        {"HKLM\\Comm\\InternetSharing\\Status\\Enabled", 1},
        {"HKLM\\Comm\\Tcpip\\parms\\IPEnableRouter", 1},
        {"HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter", 1},
        {"HKLM\\Comm\\ConnectionSharing\\EnableAddressTranslation", 1},
        {"HKLM\\Comm\\IPNAT\\TcpTimeoutSeconds", 84600},
        {"HKLM\\Comm\\IPNAT\\UdpTimeoutSeconds", 60},
        {"HKLM\\Comm\\IPNAT\\ReservedPortsStart", 1025},
        {"HKLM\\Comm\\IPNAT\\ReservedPortsEnd", 3000},
        {"HKLM\\Comm\\IPNAT\\AllowInboundNonUnicastTraffic", 0},
        {"HKLM\\Comm\\ConnectionSharing\\EnablePacketFiltering", 1},
        {"HKLM\\Comm\\ConnectionSharing\\EnableDNSProxy", 1},
        {"HKLM\\Comm\\DnsProxy\\ServerTimeout", 4000},
        {"HKLM\\Comm\\DnsProxy\\MaxQueriesPerServer", 1},
        {"HKLM\\Comm\\DnsProxy\\UseSecondaryDNSWins", 1},
        {"HKLM\\Comm\\ConnectionSharing\\EnableDhcpAllocator", 1},
        {"HKLM\\Comm\\ConnectionSharing\\DHCPLeaseTime", 1440},
        {"HKLM\\Comm\\ConnectionSharing\\DhcpAllocationStartRange", 32},
        {"HKLM\\Comm\\ConnectionSharing\\DhcpAllocationEndRange", 254},
        // The exposed host is off until the user turns it on.
        {"HKLM\\Comm\\ConnectionSharing\\SetLastDhcpAddrToIEH", 0},
        {"HKLM\\Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress\\IsEnabled", 0},
    };
    // SCOPED_TRACE names the path in any failure inside this pass.
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.path);
        EXPECT_EQ(ReadDWord(e.path), e.value);
    }
    EXPECT_EQ(RegReadString("HKLM\\Comm\\Tcpip\\parms\\DNSDomain", ""), "Zelvanet");
    // With the exposed host off, the host value itself is absent while its flags read 0.
    EXPECT_FALSE(RegValueExists("HKLM\\Comm\\ConnectionSharing\\InternalExposedHost"));
}

// With translation, the DNS proxy and the DHCP allocator switched off, their switches read 0 or
// vanish and their settings are deleted; the proxy's whole key goes.
TEST_F(TCPIPTest, SwitchedOffFeaturesRemoveTheirValuesUntilTheRollback) {
    const RegistrySnapshot before = SnapshotSystemKeys();
    Set(OptNAT, false);
    Set(OptDNS, false);
    Set(OptDHCP, false);
    TCPIP()->ApplySharingSettings();

    EXPECT_EQ(ReadDWord("HKLM\\Comm\\ConnectionSharing\\EnableAddressTranslation"), 0u);
    for (const char* value : {"TcpTimeoutSeconds", "UdpTimeoutSeconds", "ReservedPortsStart",
                              "ReservedPortsEnd", "AllowInboundNonUnicastTraffic"})
        EXPECT_FALSE(RegValueExists(std::string("HKLM\\Comm\\IPNAT\\") + value)) << value;
    EXPECT_FALSE(RegKeyExists("HKLM\\Comm\\DnsProxy"));
    EXPECT_FALSE(RegValueExists("HKLM\\Comm\\ConnectionSharing\\EnableDNSProxy"));
    EXPECT_EQ(ReadDWord("HKLM\\Comm\\ConnectionSharing\\EnableDhcpAllocator"), 0u);
    EXPECT_FALSE(RegValueExists("HKLM\\Comm\\ConnectionSharing\\DHCPLeaseTime"));
    // The lease time is deleted yet recorded, so the rollback can write it back.
    EXPECT_NE(RegistryRecorder()->IndexOf("HKLM\\Comm\\ConnectionSharing\\DHCPLeaseTime"), -1)
        << "left alone, but remembered";

    RegistryRecorder()->Rollback();
    const RegistrySnapshot after = SnapshotSystemKeys();
    // at() throws when the proxy's value did not come back, which fails the test.
    EXPECT_EQ(after.at("HKLM\\Comm\\DnsProxy\\ServerTimeout").Bytes,
              before.at("HKLM\\Comm\\DnsProxy\\ServerTimeout").Bytes)
        << "the proxy's key comes back with its values";
    EXPECT_EQ(TCPIPFixture::WithoutRouterReinit(after), TCPIPFixture::WithoutRouterReinit(before));
}

TEST_F(TCPIPTest, ExposedHostFollowsTheDMZOptions) {
    struct Case {
        const char* what;
        bool dmz;
        bool lastDhcp;
        const char* host;
        uint32_t flag;        // SetLastDhcpAddrToIEH and IsEnabled
        const char* written;  // InternalExposedHost, or null when deleted
    };
    // The lease case writes flag 1 and no host; a static host is kept as typed, leading blank
    // included; a host of blanks, like DMZ off, deletes the value.
    const Case cases[] = {
        {"last lease", true, true, "192.168.3.50", 1, nullptr},
        {"static host, untrimmed", true, false, " 192.168.3.50", 0, " 192.168.3.50"},
        {"static host of blanks", true, false, "   ", 0, nullptr},
        {"off", false, false, "192.168.3.50", 0, nullptr},
    };
    const std::string ieh = "HKLM\\Comm\\ConnectionSharing\\InternalExposedHost";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The value is written fresh before each case so a deletion by the block can be seen.
        RegWriteString(ieh, "stale");
        Set(OptDMZ, c.dmz);
        Set(OptDMZDHCP, c.lastDhcp);
        Set(OptDMZStatic, std::string(c.host));
        TCPIP()->ApplySharingSettings();
        EXPECT_EQ(ReadDWord("HKLM\\Comm\\ConnectionSharing\\SetLastDhcpAddrToIEH"), c.flag);
        EXPECT_EQ(ReadDWord(ieh + "\\LastDHCPAddress\\IsEnabled"), c.flag);
        if (c.written)
            EXPECT_EQ(RegReadString(ieh, ""), c.written);
        else
            EXPECT_FALSE(RegValueExists(ieh));
    }
}

// ---- adapter blocks ------------------------------------------------------------------------

TEST_F(TCPIPTest, TargetGetsTheSharingAddressEverywhere) {
    // A gateway is planted first to show the block deletes it; the option's address then lands in
    // all five address values, with a fixed mask.
    TZLVNTCPIP& tcpip = *TCPIP();
    tcpip.Target = f.MakeInterface({"TNETW12511", InterfaceType::Wifi});
    const std::string key = tcpip.Target->TcpipKey() + "\\";
    RegWriteString(key + "DefaultGateway", "10.0.0.1");
    Set(OptIntfIPAddress, std::string("192.168.7.1"));
    tcpip.ConfigureTargetAdapter();
    for (const char* value : {"IpAddress", "DhcpIpAddress", "DhcpServer", "DNS", "DhcpDNS"})
        EXPECT_EQ(RegReadString(key + value, ""), "192.168.7.1") << value;
    EXPECT_EQ(RegReadString(key + "SubnetMask", ""), "255.255.255.0");
    EXPECT_FALSE(RegValueExists(key + "DefaultGateway"));
    EXPECT_TRUE(f.Logged("TCPIP::TargetAdapter --> TNETW12511 - Success"));
}

// Neither interface has an adapter key, so both blocks log Fail, write nothing and record nothing.
TEST_F(TCPIPTest, InterfaceWithoutAdapterKeyIsSkipped) {
    TZLVNTCPIP& tcpip = *TCPIP();
    tcpip.Source = f.MakeInterface({"NOKEY1", InterfaceType::USB});
    tcpip.Target = f.MakeInterface({"Cellular Line", InterfaceType::USB});
    ASSERT_FALSE(tcpip.Target->HasRegistryBase());
    const RegistrySnapshot before = SnapshotSystemKeys();
    tcpip.ConfigureSourceAdapter();
    tcpip.ConfigureTargetAdapter();
    EXPECT_EQ(SnapshotSystemKeys(), before) << "nothing is written below the wrong key";
    EXPECT_EQ(RegistryRecorder()->Count(), 0);
    EXPECT_TRUE(f.Logged("TCPIP::SourceAdapter --> NOKEY1 - Fail"));
    EXPECT_TRUE(f.Logged("TCPIP::TargetAdapter --> Cellular Line - Fail"));

    tcpip.Source = f.MakeInterface({"Cellular Line", InterfaceType::Cellular});
    // A cellular source gets no source block, so nothing is recorded either.
    tcpip.ConfigureSourceAdapter();  // only a USB source has a block
    EXPECT_EQ(RegistryRecorder()->Count(), 0);
}

// ---- drivers and faults ------------------------------------------------------------------

TEST_F(TCPIPTest, InitProbesBothDriversAndPutsThePhonesSharingAside) {
    // Init changes the phone's own sharing values, and the NAT0: device it probes has no handle
    // open afterwards; the rollback gives the removed Extension back.
    TCPIP()->Init();
    EXPECT_FALSE(TCPIP()->Failed);
    EXPECT_EQ(ReadDWord("HKLM\\Comm\\InternetSharing\\MaxCMCon"), 0u);
    EXPECT_FALSE(RegValueExists("HKLM\\Comm\\InternetSharing\\Extension"));
    EXPECT_EQ(ReadDWord("HKLM\\Software\\OEM\\WModem\\CheckProfile"), 0u);
    EXPECT_EQ(f.phone.Phone().Net().Devices().OpenCountForTesting(u"NAT0:"), 0u);
    RegistryRecorder()->Rollback();
    EXPECT_EQ(RegReadString("HKLM\\Comm\\InternetSharing\\Extension", ""), "ICSExt.dll");
}

TEST_F(TCPIPTest, MissingDriverIsFatalAndChangesNothing) {
    struct Case {
        const char* fault;
        const char* line;
    };
    const Case cases[] = {{"IPD0:Open", "(fatal) Could not initialize IP driver"},
                          {"NAT0:Open", "(fatal) Could not initialize IPNAT driver"}};
    // Failed and Log are cleared for each case so the second one is not judged on the first one's
    // state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        f.Log.clear();
        TCPIP()->ClearFailed();
        f.phone.Faults().Set(c.fault, 1);
        TCPIP()->Init();
        EXPECT_TRUE(TCPIP()->Failed);
        EXPECT_TRUE(f.Logged(c.line));
        // The value Init would set to 0 is still 1 and nothing was recorded, so a fatal probe
        // leaves the registry untouched.
        EXPECT_EQ(ReadDWord("HKLM\\Software\\OEM\\WModem\\CheckProfile"), 1u);
        EXPECT_EQ(RegistryRecorder()->Count(), 0);
    }
}

TEST_F(TCPIPTest, RoutingAndTranslationSwitchTogetherAndReportEach) {
    auto& net = f.phone.Phone().Net().Network();
    EXPECT_TRUE(TCPIP()->SetRoutingAndNAT(true));
    EXPECT_TRUE(net.Forwarding());
    EXPECT_TRUE(net.Sharing().NatEnabled());
    EXPECT_TRUE(f.Logged("IP::Routing --> Enabled - Success"));
    EXPECT_TRUE(f.Logged("IP::NAT --> Enabled - Success"));

    // With the forwarding call faulted, SetRoutingAndNAT returns false yet still turns translation
    // off.
    f.phone.Faults().Set("IPD0:SetForwardingEnabled", 1);
    EXPECT_FALSE(TCPIP()->SetRoutingAndNAT(false));
    EXPECT_TRUE(f.Logged("IP::Routing --> Disabled - Fail"));
    EXPECT_TRUE(f.Logged("IP::NAT --> Disabled - Success")) << "the second switch still runs";
    EXPECT_FALSE(net.Sharing().NatEnabled());
}

TEST_F(TCPIPTest, FailingWritesLeaveTheBatchEndedAndEverythingRecorded) {
    const RegistrySnapshot before = SnapshotSystemKeys();
    TZLVNTCPIP& tcpip = *TCPIP();
    tcpip.Source = f.MakeInterface({"Cellular Line", InterfaceType::Cellular});
    tcpip.Target = f.MakeInterface({"TNETW12511", InterfaceType::Wifi});
    // Set writes fail during the global and target blocks, then delete calls fail always; each
    // batch must still end, flushing must be resumed and the rollback complete.
    f.phone.Faults().Set("RegSetValue", 5);
    tcpip.ApplySharingSettings();
    tcpip.ConfigureTargetAdapter();
    f.phone.Faults().Set("RegSetValue", 0);
    f.phone.Faults().Set("RegDeleteValue", platform::sim::Faults::kAlways);
    tcpip.WriteInterfaceNames();
    tcpip.ConfigureTargetAdapter();
    f.phone.Faults().Set("RegDeleteValue", 0);
    EXPECT_EQ(RegistryRecorder()->UpdateDepth, 0);
    EXPECT_EQ(FlushSuspendCount(), 0u);
    RegistryRecorder()->Rollback();
    EXPECT_EQ(TCPIPFixture::WithoutRouterReinit(SnapshotSystemKeys()),
              TCPIPFixture::WithoutRouterReinit(before));
}

// The transcript of the connection-sharing key on the generic phone before the
// configuration, after the global block and after the rollback; printed when
// ZLVN_PRINT_REG_DUMPS is set.
TEST_F(TCPIPTest, ConnectionSharingDumpTranscript) {
    // The transcript prints only when the variable is set to anything; the checks run either way.
    const bool print = std::getenv("ZLVN_PRINT_REG_DUMPS") != nullptr;
    const std::string key = "HKLM\\Comm\\ConnectionSharing";
    // Snapshots every system key, prints only the connection-sharing part, and returns the whole
    // snapshot.
    auto show = [&](const char* title) {
        const RegistrySnapshot now = SnapshotSystemKeys();
        if (print) {
            std::cout << "==== " << title << "\n";
            PrintSnapshot(now, key, std::cout);
        }
        return now;
    };
    const RegistrySnapshot before = show("before");
    TCPIP()->ApplySharingSettings();
    const RegistrySnapshot applied = show("after ApplySharingSettings");
    RegistryRecorder()->Rollback();
    const RegistrySnapshot after = show("after rollback");
    // Compares the whole snapshot, so it proves the global block changed something below the three
    // roots.
    EXPECT_NE(applied, before);
    EXPECT_EQ(TCPIPFixture::WithoutRouterReinit(after), TCPIPFixture::WithoutRouterReinit(before));
}

}  // namespace
