// The host backend against a real kernel, each test in a network namespace of its own
// (made with unshare, gone with the test's process): two veth links stand for the uplink
// and the clients' link. Root only; skipped elsewhere. Never the machine's own links.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/DhcpServerProcess.h"
#include "platform/host/HostConnMgr.h"
#include "platform/host/HostIcmp.h"
#include "platform/host/HostInternet.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualMessageLoop.h"
#include "platform/sim/HandleTable.h"
#include "platform/sim/PhoneThreads.h"
#include "platform/host/HostLinks.h"
#include "platform/host/HostPhone.h"
#include "platform/host/HostSharing.h"
#include "platform/host/KernelRecords.h"
#include "platform/host/Netlink.h"
#include "platform/host/Nftables.h"
#include "platform/sim/SqliteRegistry.h"
#include "platform/sim/net/RegistryAccess.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;
using platform::sim::net::RegistryAccess;

// Registry key under which the engine keeps its connection-sharing values. The tests write the
// session's settings there and read leases back from below it.
constexpr const char* kSharing = "Comm\\ConnectionSharing";

// True only when the shell exits with status 0, so any failing step in an && chain makes the whole
// call false. All output, stderr included, is discarded.
bool Sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Returns what the command printed on stdout, or "" if the pipe cannot be opened. stderr is not
// captured, so a comparison with "" means nothing went to stdout.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads 4096-byte chunks until fread returns 0, at end of output or on error.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// Tests that need a real DHCP server skip when no program is found.
bool HaveServer() { return !DhcpServerProcess::FindProgram().empty(); }

// A namespace with zup0 (198.51.100.2/24, the uplink) and zcl0 (the clients' link, no
// address), the registry the engine would have written for a "Cellular to USB" session,
// and the backend's objects over them.
class KernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before unshare, so nothing after this point can reach the machine's own
        // links without root.
        if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        // unshare moves only this process into a fresh, empty network namespace. Every later ip,
        // nft and sysctl call, and any child forked later, sees only the links made here.
        if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "cannot make a network namespace here";
        // nftables' socket belongs to the namespace it was opened in: this one.
        nft_ = std::make_unique<Nftables>();
        // Each veth's peer (zpeer0, zpeer1) must be up for zup0 and zcl0 to have carrier. zup0
        // gets the uplink address here; zcl0 gets none until Rebind.
        ASSERT_TRUE(Sh("ip link set lo up && ip link add zup0 type veth peer name zpeer0 && "
                       "ip link add zcl0 type veth peer name zpeer1 && ip addr add 198.51.100.2/24 dev zup0 && "
                       "for l in zup0 zpeer0 zcl0 zpeer1; do ip link set $l up; done"));
        // The pid and the test name keep separate test processes, and separate tests, from sharing
        // a registry or run directory.
        dir_ = fs::temp_directory_path() / ("zlvn-host-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same pid and test name left behind.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "run");
        registry_ = std::make_unique<platform::sim::SqliteRegistry>((dir_ / "registry.db").string(), nullptr, false);
        RegistryAccess reg(*registry_);
        // The overrides classify zup0 as cellular and zcl0 as usb, so HostLinks presents them
        // under the engine names "Cellular Line" and "RNDISFN1".
        reg.WriteString(kKindOverrideKey, "zup0", "cellular");
        reg.WriteString(kKindOverrideKey, "zcl0", "usb");
        // Both interfaces are named by engine names, not Linux names; HostLinks maps them to zup0
        // and zcl0.
        reg.WriteString(kSharing, "PublicInterface", "Cellular Line");
        reg.WriteString(kSharing, "PrivateInterface", "RNDISFN1");
        reg.WriteDword(kSharing, "EnableAddressTranslation", 1);
        // The allocator is off by default; UseServer turns it on for tests that need a DHCP
        // server.
        reg.WriteDword(kSharing, "EnableDhcpAllocator", 0);
        reg.WriteDword(kSharing, "DhcpAllocationStartRange", 32);
        reg.WriteDword(kSharing, "DhcpAllocationEndRange", 254);
        reg.WriteDword("Comm\\RNDISFN1\\Parms\\TcpIp", "EnableDHCP", 0);
        reg.WriteMultiString("Comm\\RNDISFN1\\Parms\\TcpIp", "IpAddress", {"192.168.7.1"});
        reg.WriteMultiString("Comm\\RNDISFN1\\Parms\\TcpIp", "SubnetMask", {"255.255.255.0"});
        // Build has to run after the registry is filled, because Refresh reads the kind overrides
        // written above.
        Build();
    }

    // Each object is reset before the objects it holds references to. sharing_ refers to links,
    // records, registry and nft; links_ refers to registry and records.
    void TearDown() override {
        sharing_.reset();
        links_.reset();
        records_.reset();
        registry_.reset();
        nft_.reset();
        // Clears the program override from the failing-server test, so later tests look up the
        // real program again.
        unsetenv("ZELVANET_DHCP_SERVER");
        // dir_ stays empty when SetUp skipped before setting it, so nothing is removed then.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // sharing_ goes first because it refers to the records and links about to be replaced. The
    // records are reloaded from the file, so whatever earlier objects wrote is seen.
    void Build() {
        sharing_.reset();
        records_ = std::make_unique<KernelRecordFile>(dir_ / "run" / "kernel-records");
        records_->Load(nullptr);
        links_ = std::make_unique<HostLinks>(*registry_, *records_);
        // Refresh reads links and addresses from the kernel. A failed ASSERT here only returns
        // from Build, but gtest still marks the test failed.
        ASSERT_TRUE(links_->Refresh());
        sharing_ = std::make_unique<HostSharing>(*registry_, *links_, *records_, *nft_, (dir_ / "run").string());
        // Notices pile up in notices_ for the whole test; Notices() counts them afterwards.
        sharing_->SetNoticeSink([this](const HostNotice& n) { notices_.push_back(n); });
    }

    // The session's start as the engine drives it: the target's address, forwarding, NAT.
    bool Start(std::string* error) {
        // The address goes on the target first, then forwarding on the session's links, then NAT.
        // && stops at the first failure, leaving its text in error.
        return links_->Rebind("RNDISFN1", error) &&
               links_->SetForwarding(sharing_->SessionLinks(), true, error) && sharing_->SetNat(true, error);
    }

    // Changes only the registry value; the backend objects see it when they next read the sharing
    // settings.
    void UseServer(bool on) { RegistryAccess(*registry_).WriteDword(kSharing, "EnableDhcpAllocator", on ? 1 : 0); }

    // Counts notices of the given kind whose text contains the substring. Tests expect exactly 1
    // to show that a condition is reported once and not again on every Tick.
    int Notices(HostNotice::Kind kind, const std::string& mentions) const {
        int n = 0;
        // The bool condition adds as 0 or 1.
        for (const HostNotice& notice : notices_) n += notice.kind == kind && notice.text.find(mentions) != std::string::npos;
        return n;
    }

    // "[c]" keeps the shell that runs pgrep out of its own answer.
    std::string ServerPids() { return Output("pgrep -f '[c]onf-file=" + (dir_ / "run").string() + "'"); }
    // Reads the link's own forwarding switch, or "?" when it cannot be read, e.g. because the link
    // is gone.
    std::string Forwarding(const char* link) { return ReadForwarding(link).value_or("?"); }
    // nft list exits nonzero when the table does not exist.
    bool HasTable() { return Sh("nft list table inet zelvanet"); }
    // Reads the record file from disk rather than records_, so it sees what was written, including
    // by a forked child.
    bool HasRecord(KernelRecord::Kind kind) {
        KernelRecordFile file(dir_ / "run" / "kernel-records");
        file.Load(nullptr);
        for (const KernelRecord& r : file.Records())
            if (r.kind == kind) return true;
        return false;
    }
    // Nothing of a session is left: no table, forwarding off, no address, no records.
    void ExpectNothingLeft(const char* when) {
        // Tags each failure below with the caller's stage.
        SCOPED_TRACE(when);
        EXPECT_FALSE(HasTable());
        EXPECT_EQ(Forwarding("zup0"), "0");
        EXPECT_EQ(Forwarding("zcl0"), "0");
        // An empty listing means the address Rebind put on zcl0 has been taken off again.
        EXPECT_EQ(Output("ip -4 -o addr show dev zcl0"), "");
        EXPECT_EQ(ServerPids(), "");
    }

    // Per-test temporary directory; its run/ subdirectory holds kernel-records, the server's
    // config and its leases.
    fs::path dir_;
    std::unique_ptr<platform::sim::SqliteRegistry> registry_;
    std::unique_ptr<KernelRecordFile> records_;
    // Created inside the new namespace in SetUp; it must outlive sharing_, which uses it.
    std::unique_ptr<Nftables> nft_;
    std::unique_ptr<HostLinks> links_;
    std::unique_ptr<HostSharing> sharing_;
    // Filled by the notice sink installed in Build.
    std::vector<HostNotice> notices_;
};

TEST_F(KernelTest, LinksAndAddressesComeFromRtnetlink) {
    // The engine names come from the kind overrides written in SetUp.
    auto up = links_->ByEngineName("Cellular Line");
    auto usb = links_->ByEngineName("RNDISFN1");
    ASSERT_TRUE(up && usb);
    EXPECT_EQ(up->state.name, "zup0");
    EXPECT_EQ(usb->state.name, "zcl0");
    ASSERT_EQ(up->addresses.size(), 1u);
    EXPECT_EQ(up->addresses[0].address, 0xC6336402u);
    EXPECT_EQ(up->addresses[0].prefix, 24);
    // A veth has a six-byte Ethernet address.
    EXPECT_EQ(up->state.macLength, 6);
    EXPECT_TRUE(links_->ByLinuxName("zpeer0").has_value()) << "a link without a setting keeps its own name";

    std::string error;
    ASSERT_TRUE(AddAddress(usb->state.index, 0x0A000001, 8, &error)) << error;
    EXPECT_FALSE(AddAddress(usb->state.index, 0x0A000001, 8, &error));
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    // zcl0 had no address before, so after Refresh exactly the one added is seen.
    ASSERT_TRUE(links_->Refresh());
    EXPECT_EQ(links_->ByLinuxName("zcl0")->addresses.size(), 1u);
    EXPECT_TRUE(DeleteAddress(usb->state.index, 0x0A000001, 8, &error)) << error;
}

TEST_F(KernelTest, SessionLoadsOneTableAndStopLeavesNothing) {
    std::string error;
    ASSERT_TRUE(Start(&error)) << error;
    EXPECT_EQ(Forwarding("zup0"), "1");
    EXPECT_EQ(Forwarding("zcl0"), "1");
    // zpeer0 is not one of SessionLinks, so its switch stays 0.
    EXPECT_EQ(Forwarding("zpeer0"), "0") << "only the session's two links";
    EXPECT_EQ(Output("cat /proc/sys/net/ipv4/ip_forward"), "0\n") << "never the global switch";
    EXPECT_NE(Output("ip -4 -o addr show dev zcl0").find("192.168.7.1/24"), std::string::npos);
    const std::string table = Output("nft list table inet zelvanet");
    EXPECT_NE(table.find("oifname \"zup0\" ip saddr 192.168.7.0/24 masquerade"), std::string::npos) << table;

    // A mapping added while the session runs is one element; removed, it goes.
    RegistryAccess reg(*registry_);
    // Nothing reaches the kernel when these values are written; only the Tick after them turns the
    // new Servers subkey into a map element.
    const std::string web = std::string(kSharing) + "\\Servers\\web";
    reg.WriteDword(web, "Port", 8080);
    reg.WriteString(web, "Protocol", "TCP");
    reg.WriteString(web, "InternalName", "192.168.7.40");
    reg.WriteDword(web, "InternalPort", 80);
    reg.WriteDword(web, "IsEnabled", 1);
    sharing_->Tick();
    // An element reads protocol . public port : internal address . internal port.
    EXPECT_NE(Output("nft list map inet zelvanet ports").find("tcp . 8080 : 192.168.7.40 . 80"), std::string::npos);
    reg.DeleteKey(web);
    sharing_->Tick();
    EXPECT_EQ(Output("nft list map inet zelvanet ports").find("8080"), std::string::npos);

    // The stop reverses the start: NAT off, forwarding off, then DHCP back on, so that Rebind
    // takes the static address off zcl0.
    ASSERT_TRUE(sharing_->SetNat(false, &error)) << error;
    // Called with an empty link list, yet ExpectNothingLeft still expects 0 on both zup0 and zcl0.
    ASSERT_TRUE(links_->SetForwarding({}, false, &error)) << error;
    reg.WriteDword("Comm\\RNDISFN1\\Parms\\TcpIp", "EnableDHCP", 1);
    ASSERT_TRUE(links_->Rebind("RNDISFN1", &error)) << error;
    ExpectNothingLeft("after the stop");
    // The in-memory records are empty as well: each record written at the start went away as its
    // change was undone.
    EXPECT_TRUE(records_->Records().empty());
}

TEST_F(KernelTest, OtherTablesAreLeftAloneAndTheirDropPolicyIsReported) {
    // Another tool's table with a drop policy on the forward hook. The warning names it in the
    // "family table chain" form that ForeignForwardDrops returns.
    ASSERT_TRUE(Sh("nft add table ip filter && nft 'add chain ip filter FORWARD { type filter hook forward "
                   "priority 0; policy drop; }'"));
    std::string error;
    ASSERT_TRUE(Start(&error)) << error;
    EXPECT_EQ(Notices(HostNotice::Kind::Warning, "ip filter FORWARD"), 1);
    ASSERT_TRUE(sharing_->SetNat(false, &error));
    // SetNat(false) deletes only inet zelvanet.
    EXPECT_TRUE(Sh("nft list chain ip filter FORWARD")) << "another program's table stays";
}

TEST_F(KernelTest, TableSomeoneRemovedIsPutBack) {
    std::string error;
    ASSERT_TRUE(Start(&error)) << error;
    // The table is removed from outside the backend; the next Tick finds it missing, loads it
    // again and warns once.
    ASSERT_TRUE(Sh("nft delete table inet zelvanet"));
    sharing_->Tick();
    EXPECT_TRUE(HasTable());
    EXPECT_EQ(Notices(HostNotice::Kind::Warning, "put back"), 1);
}

TEST_F(KernelTest, RefusedTableFailsWithNftsOwnWordsAndLeavesNothing) {
    // The rule names a chain the table lacks, so nft rejects the whole transaction. The error has
    // to carry nft's own "Error:" text.
    nft_->AppendForTesting("add rule inet zelvanet nosuchchain accept\n");
    std::string error;
    EXPECT_TRUE(links_->Rebind("RNDISFN1", &error));
    EXPECT_FALSE(sharing_->SetNat(true, &error));
    EXPECT_NE(error.find("nftables refused the table inet zelvanet: Error:"), std::string::npos) << error;
    EXPECT_FALSE(HasTable());
    // No table record is left behind, so the next start has nothing to undo.
    EXPECT_FALSE(HasRecord(KernelRecord::Kind::Table));
    EXPECT_FALSE(sharing_->NatOn());
}

TEST_F(KernelTest, ServerMissingOrFailingFailsTheStartCleanly) {
    const fs::path failing = dir_ / "failing-server";
    // A script that prints a dnsmasq-style error to stderr and exits with status 2.
    std::ofstream(failing) << "#!/bin/sh\necho 'dnsmasq: failed to create listening socket: Address in use' >&2\nexit 2\n";
    // owner_all lets the owner read, write and execute the script.
    fs::permissions(failing, fs::perms::owner_all);
    struct Case {
        std::string program;
        const char* mentions;
    };
    // A path that does not exist is reported as not installed. A program that fails must have its
    // own stderr line carried into the error.
    const Case cases[] = {
        {(dir_ / "no-such-dnsmasq").string(), "dnsmasq is not installed"},
        {failing.string(), "failed to create listening socket: Address in use"},
    };
    UseServer(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // The variable chooses which program is run as the server; TearDown unsets it.
        setenv("ZELVANET_DHCP_SERVER", c.program.c_str(), 1);
        std::string error;
        ASSERT_TRUE(links_->Rebind("RNDISFN1", &error)) << error;
        EXPECT_FALSE(sharing_->SetNat(true, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_FALSE(HasTable()) << "the start rolls back";
        EXPECT_FALSE(HasRecord(KernelRecord::Kind::Table));
        // A server that never came up leaves no Allocator record.
        EXPECT_FALSE(HasRecord(KernelRecord::Kind::Allocator));
    }
}

TEST_F(KernelTest, TargetVanishingMidSessionIsReportedOnce) {
    std::string error;
    ASSERT_TRUE(Start(&error)) << error;
    // Deleting one end of a veth pair also deletes its peer. Two Ticks give the backend a second
    // chance to report; the count must still be 1.
    ASSERT_TRUE(Sh("ip link del zcl0"));
    sharing_->Tick();
    sharing_->Tick();
    EXPECT_EQ(Notices(HostNotice::Kind::TargetLost, "zcl0"), 1);
    // The stop that follows still takes everything back.
    EXPECT_TRUE(sharing_->SetNat(false, &error)) << error;
    EXPECT_TRUE(links_->SetForwarding({}, false, &error)) << error;
    EXPECT_FALSE(HasTable());
    // zup0 still exists, so its switch is read back as 0.
    EXPECT_EQ(Forwarding("zup0"), "0");
}

TEST_F(KernelTest, LeasesReachTheRegistryAndAnUnreadableFileChangesNothing) {
    if (!HaveServer()) GTEST_SKIP() << "no dnsmasq";
    UseServer(true);
    std::string error;
    ASSERT_TRUE(Start(&error)) << error;
    const fs::path leases = dir_ / "run" / "leases";
    // A lease line in dnsmasq's form: expiry, MAC, IP, host name, client id. Tick copies it into
    // the Addresses\<ip> key read below.
    std::ofstream(leases) << "1797644399 02:00:00:00:00:07 192.168.7.77 phone *\n";
    sharing_->Tick();
    RegistryAccess reg(*registry_);
    const std::string key = std::string(kSharing) + "\\Addresses\\192.168.7.77";
    EXPECT_EQ(reg.ReadString(key, "DeviceName").value_or("?"), "phone");
    // The MAC 02:00:00:00:00:07 is stored as its six bytes, in order.
    EXPECT_EQ(reg.ReadBinary(key, "HardwareAddress").value_or(std::vector<uint8_t>{}),
              (std::vector<uint8_t>{2, 0, 0, 0, 0, 7}));

    // After the file becomes unreadable, two Ticks still give one warning, and the registry keeps
    // the last view that parsed.
    std::ofstream(leases) << "this is not a lease file\n";
    sharing_->Tick();
    sharing_->Tick();
    EXPECT_EQ(Notices(HostNotice::Kind::Warning, "cannot be read"), 1) << "said once";
    EXPECT_TRUE(reg.KeyExists(key)) << "the view keeps what it showed";

    // The DHCP view removes a lease: the server forgets it.
    std::ofstream(leases) << "1797644399 02:00:00:00:00:07 192.168.7.77 phone *\n";
    sharing_->Tick();
    // Deleting the key is how the view removes a lease. After the next Tick the lease file no
    // longer lists the address, and an Allocator record is present again.
    reg.DeleteKey(key);
    sharing_->Tick();
    std::ifstream in(leases);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after.find("192.168.7.77"), std::string::npos) << after;
    EXPECT_TRUE(HasRecord(KernelRecord::Kind::Allocator)) << "the server runs again";
    ASSERT_TRUE(sharing_->SetNat(false, &error));
    // Stopping NAT ends the server and drops its record.
    EXPECT_FALSE(HasRecord(KernelRecord::Kind::Allocator));
}

// A run killed mid-session, then the next start: its records put everything back, and the
// server ended with the run that started it.
TEST_F(KernelTest, KilledRunIsPutBackByTheNextStart) {
    // Without dnsmasq the server part is simply not exercised; the table, forwarding and address
    // are still checked.
    if (HaveServer()) UseServer(true);
    // The child shares this namespace and run directory. It starts the session and then SIGKILLs
    // itself, so no destructor runs and the kernel state and records stay as a crashed run would
    // leave them.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        // Exiting with status 1 makes WIFSIGNALED false, which the parent reports as a failed
        // start.
        if (!Start(&error)) _exit(1);
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the session did not start in the child";
    // The table and forwarding belong to the namespace, not to the process, so they outlive the
    // child.
    EXPECT_TRUE(HasTable());
    EXPECT_EQ(Forwarding("zcl0"), "1");
    // Polls up to 100 times, 10 ms apart (about 1 s), for the server to end after the child died.
    for (int i = 0; i < 100 && !ServerPids().empty(); ++i)
        usleep(10000);
    EXPECT_EQ(ServerPids(), "") << "the server ends with the program";

    std::vector<std::string> done;
    // PutBack works from run/kernel-records alone and adds a line to done for each step it takes;
    // the test expects at least four.
    HostPhone::PutBack(dir_ / "run", &done);
    ExpectNothingLeft("after the next start");
    EXPECT_GE(done.size(), 4u);
    KernelRecordFile after(dir_ / "run" / "kernel-records");
    after.Load(nullptr);
    EXPECT_TRUE(after.Records().empty());
}

TEST_F(KernelTest, LeftoverServerIsEndedOnlyWhenItIsOurs) {
    const std::string config = (dir_ / "run" / "dhcp-server.conf").string();
    // Runs sleep 30 under sh with "dnsmasq" and "--conf-file=<run>/dhcp-server.conf" as $0 and $1,
    // so the process's command line looks like the backend's server.
    auto spawn = [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", "sleep 30", "dnsmasq", ("--conf-file=" + config).c_str(), nullptr);
            _exit(127);
        }
        // Waits up to about 100 ms, until a nonzero start time can be read for the pid, so the
        // records below hold a real one.
        for (int i = 0; i < 100 && DhcpServerProcess::ProcessStartTime(pid) == 0; ++i) usleep(1000);
        return pid;
    };
    const pid_t ours = spawn();
    const pid_t reused = spawn();
    {
        KernelRecordFile records(dir_ / "run" / "kernel-records");
        // The first record matches its process's pid and start time. The second's start time is
        // off by one, so PutBack must take that pid for some other process.
        records.Add({KernelRecord::Kind::Allocator, "", "", ours, DhcpServerProcess::ProcessStartTime(ours)}, nullptr);
        // The same pid after a reboot would have another start time.
        records.Add({KernelRecord::Kind::Allocator, "", "", reused, DhcpServerProcess::ProcessStartTime(reused) + 1},
                    nullptr);
    }
    // A table under the backend's name, with no record for it.
    ASSERT_TRUE(Sh("nft add table inet zelvanet"));
    std::vector<std::string> done;
    HostPhone::PutBack(dir_ / "run", &done);
    // With WNOHANG, getting the pid back means the child has already ended; 0 means it is still
    // running.
    EXPECT_EQ(waitpid(ours, nullptr, WNOHANG), ours) << "ended";
    EXPECT_EQ(waitpid(reused, nullptr, WNOHANG), 0) << "not ours: left running";
    EXPECT_FALSE(HasTable()) << "the own table goes even without a record";
    // The test ends the process it kept alive itself.
    kill(reused, SIGKILL);
    waitpid(reused, nullptr, 0);
}

// The uplink as a cellular line: connected once it has carrier and an address, dropped
// when the carrier goes, failed when it never comes within the limit (on the virtual clock).
TEST_F(KernelTest, UplinkCarrierIsTheDataConnection) {
    RegistryAccess reg(*registry_);
    // The Internet connection entry names the engine device "Cellular Line", which links_ maps to
    // zup0.
    const std::string internet = "Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections\\Internet";
    reg.WriteString(internet, "DestId", "{436EF144-B4FB-4863-A041-8F905A62C572}");
    reg.WriteString(internet, "ConnectionGUID", "{ADB0B001-10B5-3F39-27C6-9742E785FCD4}");
    reg.WriteString(internet, "DeviceName", "Cellular Line");
    platform::sim::VirtualClock clock(0);
    platform::sim::VirtualMessageLoop loop(clock);
    platform::sim::HandleTable handles;
    HostConnMgr connMgr(*registry_, *links_, handles, loop, clock);
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof info;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    // The same value as the ConnectionGUID string written above, field by field.
    info.guidDestNet = {0xADB0B001, 0x10B5, 0x3F39, {0x27, 0xC6, 0x97, 0x42, 0xE7, 0x85, 0xFC, 0xD4}};
    // Checks that the status call returns S_OK and yields the status it reports.
    auto status = [&](HANDLE h) {
        DWORD s = 0;
        EXPECT_EQ(connMgr.ConnMgrConnectionStatus(h, &s), S_OK);
        return s;
    };
    HANDLE connection = 0;
    ASSERT_EQ(connMgr.ConnMgrEstablishConnection(&info, &connection), S_OK);
    EXPECT_EQ(status(connection), CONNMGR_STATUS_CONNECTED) << "carrier and an address: connected";
    // Taking the peer down takes away zup0's carrier; the status changes at the next call, with no
    // Tick.
    ASSERT_TRUE(Sh("ip link set zpeer0 down"));
    EXPECT_EQ(status(connection), CONNMGR_STATUS_CONNECTIONLINKFAILED) << "a lost carrier drops the connection";
    EXPECT_EQ(connMgr.ConnMgrReleaseConnection(connection, 0), S_OK);

    // The carrier is still gone, so the new connection waits. Moving the virtual clock 1 ms past
    // kConnectLimitMs fails it without any real waiting.
    ASSERT_EQ(connMgr.ConnMgrEstablishConnection(&info, &connection), S_OK);
    EXPECT_EQ(status(connection), CONNMGR_STATUS_WAITINGCONNECTION);
    clock.AdvanceBy(HostConnMgr::kConnectLimitMs + 1);
    EXPECT_EQ(status(connection), CONNMGR_STATUS_CONNECTIONFAILED);
    EXPECT_EQ(connMgr.ConnMgrReleaseConnection(connection, 0), S_OK);

    // No link maps to this engine name, so establishing fails outright.
    reg.WriteString(internet, "DeviceName", "Cellular Line 2");
    EXPECT_EQ(connMgr.ConnMgrEstablishConnection(&info, &connection), E_FAIL) << "a line this host does not have";
}

TEST_F(KernelTest, KeepAliveEchoAndNamesAreReal) {
    platform::sim::HandleTable handles;
    platform::sim::PhoneThreads threads(handles, nullptr);
    HostIcmp icmp(threads);
    const HANDLE handle = icmp.IcmpCreateFile();
    // Room for the reply header, the 32 echoed bytes and 8 more.
    std::vector<BYTE> reply(sizeof(IcmpEchoReply) + 32 + 8);
    const std::vector<BYTE> payload(32, 0x5A);
    const DWORD loopback = htonl(0x7F000001);
    // The return value is the number of replies; 0 means none, with the reason left in
    // GetLastError.
    ASSERT_EQ(icmp.IcmpSendEcho2(handle, loopback, payload, reply, 1000), 1u);
    IcmpEchoReply answer;
    std::memcpy(&answer, reply.data(), sizeof answer);
    EXPECT_EQ(answer.address, loopback);
    EXPECT_EQ(answer.dataSize, 32);
    // An address on the uplink's network that nobody has: no answer within the limit.
    EXPECT_EQ(icmp.IcmpSendEcho2(handle, htonl(0xC6336463), payload, reply, 200), 0u);
    EXPECT_EQ(threads.GetLastError(), static_cast<DWORD>(IP_REQ_TIMED_OUT));
    EXPECT_TRUE(icmp.IcmpCloseHandle(handle));

    // HTTP: a page on loopback, a port nobody listens on, a host name that would add a header.
    const fs::path www = dir_ / "www";
    fs::create_directories(www);
    std::ofstream(www / "index.html") << "alive";
    // In the foreground, so that it ends with this test, by its own pid.
    const pid_t httpd = fork();
    ASSERT_GE(httpd, 0);
    if (httpd == 0) {
        execlp("busybox", "busybox", "httpd", "-f", "-p", "127.0.0.1:8081", "-h", www.c_str(), nullptr);
        _exit(127);
    }
    HostInternet internet(threads);
    const HINTERNET session = internet.InternetOpenA("Zelvanet", INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
    const DWORD limit = 2000;
    // The 2000 ms limit is passed as the raw bytes of a DWORD.
    ASSERT_TRUE(internet.InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT,
                                            std::span(reinterpret_cast<const BYTE*>(&limit), sizeof limit)));
    // Returns whether the request was sent. The body is appended 64 bytes at a time until a read
    // gives 0 bytes, and both handles are closed on every path.
    auto fetch = [&](const char* host, WORD port, std::string* body) {
        const HINTERNET connection = internet.InternetConnectA(session, host, port, "", "", INTERNET_SERVICE_HTTP, 0);
        if (!connection) return false;
        const HINTERNET request = internet.HttpOpenRequestA(connection, "GET", "/", "", "", 0);
        bool ok = request && internet.HttpSendRequestA(request, "", {});
        std::vector<BYTE> buffer(64);
        DWORD got = 0;
        while (ok && internet.InternetReadFile(request, buffer, &got) && got > 0)
            body->append(reinterpret_cast<const char*>(buffer.data()), got);
        internet.InternetCloseHandle(request);
        internet.InternetCloseHandle(connection);
        return ok;
    };
    std::string body;
    // Up to 50 tries, 20 ms apart (about 1 s), while httpd starts listening.
    for (int i = 0; i < 50 && !fetch("localhost", 8081, &body); ++i) usleep(20000);
    EXPECT_EQ(body, "alive");
    // Nothing listens on 8082. body is not cleared, but a failed connect appends nothing to it.
    EXPECT_FALSE(fetch("localhost", 8082, &body));
    EXPECT_EQ(threads.GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    // The CR LF would add a header line to the request; the name is refused as an invalid URL.
    EXPECT_FALSE(fetch("localhost\r\nX-Evil: 1", 8081, &body));
    EXPECT_EQ(threads.GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
    internet.InternetCloseHandle(session);
    kill(httpd, SIGTERM);
    waitpid(httpd, nullptr, 0);

    HostResolver resolver(threads);
    HostEntry entry;
    ASSERT_TRUE(resolver.GetHostByName("localhost", &entry));
    ASSERT_FALSE(entry.addresses.empty());
    EXPECT_EQ(entry.addresses[0], std::string("\x7F\x00\x00\x01", 4));
    // An empty name resolves to nothing.
    EXPECT_FALSE(resolver.GetHostByName("", &entry));
}

}  // namespace
}  // namespace platform::host
