/*
 * Turns a Linux host into the program's phone. Open first undoes what the kernel records of an
 * earlier run name, then opens the phone folder through SimPhone with the host profile and loads
 * the records file. It checks that nftables can start, reads the host's links and fills the
 * registry from them, and wires sharing, drivers and the host-backed services into the phone. The
 * records file, the Nftables object and HostLinks are owned here and lent by reference to
 * HostSharing and the services. The destructor stops the tick, turns NAT and forwarding off and
 * puts back whatever is still recorded before releasing the sharing object and the phone.
 */
#include "platform/host/HostPhone.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/MessageLoop.h"
#include "platform/host/DhcpServerProcess.h"
#include "platform/host/HostConnMgr.h"
#include "platform/host/HostDrivers.h"
#include "platform/host/HostIcmp.h"
#include "platform/host/HostInternet.h"
#include "platform/host/HostIpHelper.h"
#include "platform/host/HostLinks.h"
#include "platform/host/HostPower.h"
#include "platform/host/KernelRecords.h"
#include "platform/host/Netlink.h"
#include "platform/host/Nftables.h"
#include "platform/sim/PhoneThreads.h"
#include "platform/sim/SqliteRegistry.h"
#include "platform/sim/HandleTable.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/SimPower.h"
#include "platform/sim/net/NetServices.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;
using platform::sim::SimPhone;

// Bit index of CAP_NET_ADMIN in the capability masks of /proc/self/status, as HasCapabilityIn
// tests it.
constexpr int kCapNetAdmin = 12;
// Period of the sharing tick that Open sets, in milliseconds.
constexpr DWORD kTickMs = 1000;
constexpr const char* kRecordsFile = "kernel-records";
// These two names must match the file names HostSharing gives dnsmasq, since PutBack reads them to
// find and check a server left running.
constexpr const char* kServerConfig = "dhcp-server.conf";
constexpr const char* kServerPid = "dhcp-server.pid";

// A missing or unreadable file gives an empty string: HasCapabilityIn then finds no CapEff line,
// and atoi of the pid text gives 0.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void PutBackRecord(const KernelRecord& r, const fs::path& run, Nftables& nft, std::vector<std::string>* done) {
    switch (r.kind) {
        case KernelRecord::Kind::Table:
            break;  // deleted below in any case
        case KernelRecord::Kind::Forwarding:
            if (ReadForwarding(r.link) && WriteForwarding(r.link, r.value))
                done->push_back("forwarding of " + r.link + " set back to " + r.value);
            break;
        case KernelRecord::Kind::Address: {
            const size_t slash = r.value.find('/');
            auto address = ParseAddress(r.value.substr(0, slash));
            auto links = ReadLinks(nullptr);
            // substr(0, npos) keeps the whole text, so a value without a slash is dropped by this
            // check; a parse failure or an rtnetlink failure also skips the record without a line.
            if (!address || !links || slash == std::string::npos) break;
            for (const LinkState& link : *links) {
                if (link.name != r.link) continue;
                if (DeleteAddress(link.index, *address, std::atoi(r.value.c_str() + slash + 1), nullptr))
                    done->push_back("address " + r.value + " removed from " + r.link);
            }
            break;
        }
        case KernelRecord::Kind::Allocator:
            if (DhcpServerProcess::IsOurs(static_cast<pid_t>(r.pid), r.startTime, (run / kServerConfig).string())) {
                DhcpServerProcess::End(static_cast<pid_t>(r.pid), false);
                done->push_back("DHCP server " + std::to_string(r.pid) + " ended");
            }
            break;
    }
    (void)nft;
}

}  // namespace

// The CapEff value is a hexadecimal mask, for example "CapEff:\t0000000000001000" gives 0x1000,
// which has bit 12 set and yields true for CAP_NET_ADMIN. No CapEff line, or a value stoull cannot
// parse, gives false.
bool HasCapabilityIn(const std::string& procStatus, int capability) {
    std::istringstream in(procStatus);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("CapEff:", 0) != 0) continue;
        try {
            const unsigned long long bits = std::stoull(line.substr(7), nullptr, 16);
            return (bits >> capability) & 1;
        } catch (...) {
            return false;
        }
    }
    return false;
}

bool HasNetAdmin() { return HasCapabilityIn(ReadText("/proc/self/status"), kCapNetAdmin); }

// Empty variables count as unset, and with no HOME the path is relative to the working directory.
fs::path HostPhone::DefaultFolder() {
    if (const char* host = std::getenv("ZELVANET_HOST"); host && *host) return host;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return fs::path(data) / "zelvanet" / "host";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "zelvanet" / "host";
}

std::string HostPhone::ProfileFolder() { return ZLVN_HOST_PROFILE_DIR; }

// A records file that cannot be loaded leaves nothing to replay, but the table and the server from
// the pid file are still handled.
void HostPhone::PutBack(const fs::path& run, std::vector<std::string>* done) {
    Nftables nft;
    KernelRecordFile records(run / kRecordsFile);
    std::string error;
    records.Load(&error);
    // Addresses and forwarding first, then the server, as a stop would.
    for (const KernelRecord& r : records.Records()) PutBackRecord(r, run, nft, done);
    // The table is deleted whenever it exists, whether or not a record named it.
    if (nft.TableExists() && nft.Run(DeleteTableScript(), nullptr)) done->push_back("table inet zelvanet deleted");
    const std::string pidText = ReadText(run / kServerPid);
    const pid_t pid = static_cast<pid_t>(std::atoi(pidText.c_str()));
    // pid > 1 rejects the 0 that atoi gives for a missing or empty pid file, and never touches
    // init.
    if (pid > 1 && DhcpServerProcess::IsOurs(pid, DhcpServerProcess::ProcessStartTime(pid), (run / kServerConfig).string())) {
        DhcpServerProcess::End(pid, false);
        done->push_back("DHCP server " + std::to_string(pid) + " ended");
    }
    std::error_code ec;
    fs::remove(run / kServerPid, ec);
    // The file is emptied only when it held records, after each of them has been tried.
    if (!records.Records().empty()) records.Clear(nullptr);
}

std::unique_ptr<HostPhone> HostPhone::Open(const fs::path& folder, const SimPhone::Options& given, std::string* error) {
    std::unique_ptr<HostPhone> host(new HostPhone());
    const fs::path run = folder / "run";
    std::error_code ec;
    // Before anything else changes: what a killed run left goes back.
    if (fs::is_directory(run, ec)) PutBack(run, &host->putBack_);

    // The phone's services find the host's profile; no simulated phone is made here.
    setenv("ZELVANET_PROFILES", ProfileFolder().c_str(), 1);
    SimPhone::Options options = given;
    // ZELVANET_PROFILES must already point at ProfileFolder before SimPhone::Open runs, since the
    // options name the "host" profile.
    options.createProfile = "host";
    host->phone_ = SimPhone::Open(folder, options, error);
    if (!host->phone_) return nullptr;
    // The run folder is made only after the phone opened; PutBack above only ran when it already
    // existed.
    fs::create_directories(run, ec);
    if (ec) {
        if (error) *error = run.string() + ": cannot be made (" + ec.message() + ")";
        return nullptr;
    }
    SimPhone& phone = *host->phone_;
    host->records_ = std::make_unique<KernelRecordFile>(run / kRecordsFile);
    // A load error is ignored, so a fresh run starts with an empty record list.
    host->records_->Load(nullptr);
    host->nft_ = std::make_unique<Nftables>();
    if (!host->nft_->Available()) {
        if (error) *error = "libnftables could not be started";
        return nullptr;
    }
    // HostLinks writes to the same records object that PutBack and HostSharing use, so they all
    // see one list.
    host->links_ = std::make_unique<HostLinks>(phone.Registry(), *host->records_);
    std::string why;
    if (!host->links_->Refresh(&why)) {
        if (error) *error = "the host's interfaces cannot be read: " + why;
        return nullptr;
    }
    host->links_->FillRegistry();
    host->sharing_ = std::make_unique<HostSharing>(phone.Registry(), *host->links_, *host->records_, *host->nft_,
                                                   run.string());
    // The raw pointer in the notice sink and the timer stays valid because the destructor kills
    // the timer and releases sharing_ before the HostPhone is gone.
    HostPhone* self = host.get();
    NoticeSink notices = [self](const HostNotice& n) { self->Notice(n); };
    host->sharing_->SetNoticeSink(notices);
    RegisterHostDrivers(phone.Net().Devices(), *host->links_, *host->sharing_, u"UFN1:", notices);

    // Own hands each service to the phone and returns a reference, so the filler's pointers live
    // exactly as long as phone_.
    auto& ipHelper = phone.Own(std::make_unique<HostIpHelper>(*host->links_, &phone.Threads()));
    auto& connMgr = phone.Own(std::make_unique<HostConnMgr>(phone.Registry(), *host->links_, phone.Handles(),
                                                            phone.Loop(), phone.Clock()));
    connMgr.Start();
    auto& power = phone.Own(std::make_unique<HostPower>(phone.Device().Power(), &phone.Threads()));
    auto& icmp = phone.Own(std::make_unique<HostIcmp>(phone.Threads()));
    auto& resolver = phone.Own(std::make_unique<HostResolver>(phone.Threads()));
    auto& internet = phone.Own(std::make_unique<HostInternet>(phone.Threads()));
    phone.AddServiceFiller([&ipHelper, &connMgr, &power, &icmp, &resolver, &internet](platform::Services& s) {
        s.internet = &internet;
        s.ipHelper = &ipHelper;
        s.connMgr = &connMgr;
        s.power = &power;
        s.icmp = &icmp;
        s.resolver = &resolver;
    });
    host->tick_ = phone.Loop().SetTimer(kTickMs, [self] { self->sharing_->Tick(); });
    return host;
}

HostPhone::~HostPhone() {
    // The timer goes first so Tick cannot run against objects being torn down.
    if (phone_ && tick_) phone_->Loop().KillTimer(tick_);
    // A session the engine did not stop (a failed start-up) leaves nothing behind.
    if (sharing_) sharing_->SetNat(false, nullptr);
    if (links_) links_->SetForwarding({}, false, nullptr);
    // sharing_ is released before PutBack so it holds nothing open while the run folder's records
    // are replayed and cleared.
    if (records_ && !records_->Records().empty()) {
        std::vector<std::string> done;
        sharing_.reset();
        PutBack(records_->Path().parent_path(), &done);
    }
    sharing_.reset();
    // phone_ is declared first and would otherwise be destroyed last; resetting it here makes the
    // services it owns, which refer to links_ and records_, go before those members.
    phone_.reset();
}

// Waiting notices are replayed in arrival order and then dropped; an empty sink is stored and the
// queue keeps filling.
void HostPhone::SetNoticeSink(NoticeSink sink) {
    sink_ = std::move(sink);
    if (!sink_) return;
    for (const HostNotice& n : waiting_) sink_(n);
    waiting_.clear();
}

void HostPhone::Notice(const HostNotice& notice) {
    if (sink_)
        sink_(notice);
    else
        waiting_.push_back(notice);
}

}  // namespace platform::host
