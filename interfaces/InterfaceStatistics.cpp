// The statistics timer of the interface list and the OS interface index, address and
// mask of an interface, from the IP helper's tables.
#include <cstring>
#include <vector>

#include "drivers/RecordText.h"
#include "interfaces/Interface.h"
#include "interfaces/Interfaces.h"
#include "interfaces/StatusFormat.h"
#include "platform/ConnMgr.h"
#include "platform/IpHelper.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

using platform::DWORD;
using platform::MIB_IFROW;
using platform::MIB_IPADDRROW;

// GetInterfaceIndex reuses a lookup for up to 10 s.
constexpr DWORD kIndexCacheMs = 10000;
// Fixed table buffers: a count and 32 rows.
constexpr size_t kTableRows = 32;
// Length limit passed to FieldText for an adapter name.
constexpr size_t kAdapterNameChars = 259;
constexpr DWORD kDetailedStatusBytes = 32768;

// One interface-table index paired with an adapter name, which stays empty until NamePairs fills
// it.
struct TIfRec {
    std::string Name;
    DWORD Index = 0;
};

platform::IpHelper* IpHelper() {
    return platform::IsInstalled() ? platform::Sys().ipHelper : nullptr;
}

// The rows of the interface table; empty when it cannot be read.
std::vector<MIB_IFROW> ReadIfTable(platform::IpHelper& ip, bool* ok = nullptr) {
    std::vector<MIB_IFROW> rows;
    std::vector<DWORD> table((platform::kIfTableHeader + kTableRows * sizeof(MIB_IFROW)) / sizeof(DWORD));
    DWORD size = static_cast<DWORD>(table.size() * sizeof(DWORD));
    const bool read = ip.GetIfTable(reinterpret_cast<platform::BYTE*>(table.data()), &size, true) ==
                      platform::ERROR_SUCCESS;
    if (ok) *ok = read;
    if (!read) return rows;
    const DWORD count = std::min<DWORD>(table[0], kTableRows);
    const auto* bytes = reinterpret_cast<const platform::BYTE*>(table.data());
    for (DWORD i = 0; i < count; ++i) {
        MIB_IFROW row;
        std::memcpy(&row, bytes + platform::kIfTableHeader + i * sizeof(MIB_IFROW), sizeof row);
        rows.push_back(row);
    }
    return rows;
}

struct TAdapterName {
    DWORD Index = 0;
    std::string Name;
};

// The adapters' indexes and names; false when the list cannot be read.
bool ReadAdapters(platform::IpHelper& ip, std::vector<TAdapterName>* out) {
    DWORD needed = 0;
    if (ip.GetAdaptersInfo(nullptr, &needed) != platform::ERROR_BUFFER_OVERFLOW) return false;
    std::vector<platform::IP_ADAPTER_INFO> adapters(
        (needed + sizeof(platform::IP_ADAPTER_INFO) - 1) / sizeof(platform::IP_ADAPTER_INFO));
    if (adapters.empty() ||
        ip.GetAdaptersInfo(reinterpret_cast<platform::BYTE*>(adapters.data()), &needed) !=
            platform::ERROR_SUCCESS)
        return false;
    const auto* begin = adapters.data();
    const auto* end = begin + adapters.size();
    size_t walked = 0;
    // The Next chain is followed only while it stays inside the buffer and for no more steps than
    // records, so a looping chain still ends.
    for (const auto* a = begin; a && a >= begin && a < end && walked < adapters.size();
         a = a->Next, ++walked)
        out->push_back({a->Index, FieldText(a->AdapterName, sizeof(a->AdapterName), kAdapterNameChars)});
    return true;
}

// Each adapter names the first pair with its index.
void NamePairs(std::vector<TIfRec>& pairs, const std::vector<TAdapterName>& adapters) {
    for (const TAdapterName& adapter : adapters) {
        for (TIfRec& pair : pairs) {
            if (pair.Index == adapter.Index) {
                pair.Name = adapter.Name;
                break;
            }
        }
    }
}

std::vector<TIfRec> PairsOf(const std::vector<MIB_IFROW>& rows) {
    std::vector<TIfRec> pairs;
    for (const MIB_IFROW& row : rows) pairs.push_back({std::string(), row.dwIndex});
    return pairs;
}

// One pair per row of the interface table, named after the adapter with the same index.
std::vector<TIfRec> MatchTables(platform::IpHelper& ip) {
    std::vector<TIfRec> pairs = PairsOf(ReadIfTable(ip));
    std::vector<TAdapterName> adapters;
    if (ReadAdapters(ip, &adapters)) NamePairs(pairs, adapters);
    return pairs;
}

// The first pair named after the interface, or -1.
int FindPair(const std::vector<TIfRec>& pairs, const TZLVNInterface& iface) {
    for (size_t i = 0; i < pairs.size(); ++i) {
        const TIfRec& pair = pairs[i];
        if (!pair.Name.empty() && (pair.Name == iface.FullName || pair.Name == iface.ShortName))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// A lookup is reused within 10 s; IndexTick 0 means no cache, which the session steps set to force
// a query. The now >= IndexTick test refreshes after the tick counter wraps. A lookup tries the
// table match, then GetAdapterIndex by short name and then by full name. A result of 0 is cached
// too, so it stays for up to 10 s.
uint32_t TZLVNInterface::GetInterfaceIndex() {
    const DWORD now = platform::GetTickCount();
    if (IndexTick != 0 && now >= IndexTick && now - IndexTick <= kIndexCacheMs)
        return static_cast<uint32_t>(CachedIndex);
    DWORD result = 0;
    if (platform::IpHelper* ip = IpHelper()) {
        const std::vector<TIfRec> pairs = MatchTables(*ip);
        const int found = FindPair(pairs, *this);
        if (found >= 0) result = pairs[static_cast<size_t>(found)].Index;
        // A non-zero return from GetAdapterIndex is a failure; when both names fail the result is
        // 0.
        if (result == 0 && ip->GetAdapterIndex(platform::Widen(ShortName), &result) != 0 &&
            ip->GetAdapterIndex(platform::Widen(FullName), &result) != 0)
            result = 0;
    }
    IndexTick = now;
    CachedIndex = static_cast<int32_t>(result);
    return result;
}

namespace {

// The rows of the address table; empty when it cannot be read.
std::vector<MIB_IPADDRROW> ReadAddrTable() {
    std::vector<MIB_IPADDRROW> rows;
    platform::IpHelper* ip = IpHelper();
    if (!ip) return rows;
    std::vector<DWORD> table((platform::kIpAddrTableHeader + kTableRows * sizeof(MIB_IPADDRROW)) /
                             sizeof(DWORD));
    DWORD size = static_cast<DWORD>(table.size() * sizeof(DWORD));
    if (ip->GetIpAddrTable(reinterpret_cast<platform::BYTE*>(table.data()), &size, true) !=
        platform::ERROR_SUCCESS)
        return rows;
    const DWORD count = std::min<DWORD>(table[0], kTableRows);
    const auto* bytes = reinterpret_cast<const platform::BYTE*>(table.data());
    for (DWORD i = 0; i < count; ++i) {
        MIB_IPADDRROW row;
        std::memcpy(&row, bytes + platform::kIpAddrTableHeader + i * sizeof(MIB_IPADDRROW), sizeof row);
        rows.push_back(row);
    }
    return rows;
}

// The address row of an OS interface index, or nothing.
bool FindAddressRow(DWORD index, MIB_IPADDRROW* found) {
    for (const MIB_IPADDRROW& row : ReadAddrTable()) {
        if (row.dwIndex == index) {
            *found = row;
            return true;
        }
    }
    return false;
}

// The interface row of an index through the IP helper.
bool ReadIfEntry(platform::IpHelper* ip, DWORD index, MIB_IFROW* row) {
    // GetIfEntry finds the row through the index set here.
    row->dwIndex = index;
    return ip && ip->GetIfEntry({reinterpret_cast<platform::BYTE*>(row), sizeof *row}) ==
                     platform::ERROR_SUCCESS;
}

}  // namespace

// 0 when no index or no address row is found.
uint32_t TZLVNInterface::GetIpAddress() {
    MIB_IPADDRROW row{};
    return FindAddressRow(GetInterfaceIndex(), &row) ? row.dwAddr : 0;
}

uint32_t TZLVNInterface::GetSubnetMask() {
    MIB_IPADDRROW row{};
    return FindAddressRow(GetInterfaceIndex(), &row) ? row.dwMask : 0;
}

// A running timer is returned as is, without running a cycle. A cycle run now rearms the timer
// itself unless stopped, hence the check of StatsTimer after it. Returns 0 when there is no
// message loop.
platform::TimerId TZLVNInterfaces::StartStatsTimer(bool runNow) {
    if (StatsTimer != 0) return StatsTimer;
    StatsStoppedInCycle = false;
    if (runNow) UpdateStatistics();
    if (StatsTimer == 0 && platform::IsInstalled() && platform::Sys().loop)
        StatsTimer = platform::Sys().loop->SetTimer(StatsInterval, [this] { UpdateStatistics(); });
    return StatsTimer;
}

// The id is cleared even without a loop, so StartStatsTimer can arm again.
void TZLVNInterfaces::KillStatsTimer() {
    if (StatsTimer != 0 && platform::IsInstalled() && platform::Sys().loop)
        platform::Sys().loop->KillTimer(StatsTimer);
    StatsTimer = 0;
}

void TZLVNInterfaces::StopStatsTimer() {
    KillStatsTimer();
    // Inside a cycle this marks the stop, so the cycle's end does not rearm the timer.
    if (StatsCycleRunning) StatsStoppedInCycle = true;
}

// A new interval takes effect by restarting only a running timer, with one immediate cycle.
void TZLVNInterfaces::SetStatsInterval(uint32_t ms) {
    if (ms == StatsInterval) return;
    StatsInterval = ms;
    if (StatsTimer != 0) {
        StopStatsTimer();
        StartStatsTimer(true);
    }
}

// Kills the timer at the start and rearms it at the end, so each cycle runs alone. Only interfaces
// in a session are sampled. The row is read by interface index, then by line number; UpdateStatus
// gets null when neither works, and an index of 0 never tries the line number. The saved outer
// flag keeps a nested cycle from clearing the running flag of the cycle around it.
void TZLVNInterfaces::UpdateStatistics() {
    KillStatsTimer();
    // A status report of this cycle may end the session, which stops the timer: the
    // cycle must not start it again behind the stop.
    const bool outer = StatsCycleRunning;
    StatsCycleRunning = true;
    StatsStoppedInCycle = false;
    platform::IpHelper* ip = IpHelper();
    for (size_t i = 0; i < Items.size(); ++i) {
        TZLVNInterface& iface = *Items[i];
        if (iface.Role == irNone) continue;
        MIB_IFROW row{};
        const DWORD index = iface.GetInterfaceIndex();
        const bool haveRow =
            index != 0 && (ReadIfEntry(ip, index, &row) ||
                           (iface.LineNumber() != 0 &&
                            ReadIfEntry(ip, static_cast<DWORD>(iface.LineNumber()), &row)));
        iface.UpdateStatus(haveRow ? &row : nullptr);
    }
    StatsCycleRunning = outer;
    const bool stopped = StatsStoppedInCycle;
    StatsStoppedInCycle = false;
    if (!stopped) StartStatsTimer(false);
}

// Logs the interface table, adapter list and pairing that GetInterfaceIndex uses, then how each
// interface matched. The match may come from a pair or from GetAdapterIndex (both logged as
// Re-Match), from the line number (Alt-Match) or from nothing (No-Match). It ends with the address
// table and the detailed-status chain. GetInterfaceIndex is the only call whose cache it can
// change.
void TZLVNInterfaces::LogNetworkDiagnostics() {
    auto line = [this](const std::string& text) { LogInfo(platform::Widen(text), 0); };
    auto number = [](uint64_t value) { return std::to_string(value); };
    platform::IpHelper* ip = IpHelper();

    bool tableRead = false;
    const std::vector<MIB_IFROW> rows = ip ? ReadIfTable(*ip, &tableRead) : std::vector<MIB_IFROW>();
    std::vector<TIfRec> pairs;
    if (tableRead) {
        line("GetIfTable: " + number(rows.size()));
        for (size_t n = 0; n < rows.size(); ++n)
            line("- " + number(n) + " i:" + number(rows[n].dwIndex) + " bI:" + number(rows[n].dwInOctets) +
                 " bO:" + number(rows[n].dwOutOctets));
        pairs = PairsOf(rows);
    }

    std::vector<TAdapterName> adapters;
    if (ip && ReadAdapters(*ip, &adapters)) {
        line("GetAdaptersInfo");
        for (const TAdapterName& adapter : adapters)
            line("- i:" + number(adapter.Index) + " n:" + adapter.Name);
        NamePairs(pairs, adapters);
    }

    auto stats = [&](const char* prefix, DWORD index) {
        MIB_IFROW row{};
        if (!ReadIfEntry(ip, index, &row)) return false;
        line(std::string(prefix) + "bI:" + number(row.dwInOctets) + " bO:" + number(row.dwOutOctets));
        return true;
    };
    for (const auto& item : Items) {
        TZLVNInterface& iface = *item;
        DWORD index = 0;
        const int found = FindPair(pairs, iface);
        if (found >= 0) {
            line("Match: " + number(static_cast<uint64_t>(found)) + " <-> " + iface.ShortName);
            index = pairs[static_cast<size_t>(found)].Index;
        }
        if (index == 0 && ip &&
            ip->GetAdapterIndex(platform::Widen(iface.ShortName), &index) != platform::ERROR_SUCCESS &&
            ip->GetAdapterIndex(platform::Widen(iface.FullName), &index) != platform::ERROR_SUCCESS)
            index = 0;
        const DWORD lineNumber = static_cast<DWORD>(iface.LineNumber());
        if (index == 0) {
            if (lineNumber != 0) {
                line("Alt-Match: " + number(lineNumber) + " <-> " + iface.ShortName);
                if (!stats("- Alt-Stats: ", lineNumber)) line("- Alt-No-Stats");
            } else {
                line("No-Match: " + iface.ShortName);
            }
            continue;
        }
        line("Re-Match: " + number(index) + " <-> " + iface.ShortName);
        // Traffic is read through the cached index, which may differ from the one just found. A
        // failure falls back to the line number, and a cached 0 logs nothing.
        const DWORD cached = iface.GetInterfaceIndex();
        if (cached != 0 && !stats("- Stats: ", cached) && lineNumber != 0 &&
            !stats("- Alt-Stats: ", lineNumber))
            line("- Alt-No-Stats");
    }

    line("GetIpAddrTable:");
    const std::vector<MIB_IPADDRROW> addresses = ReadAddrTable();
    for (size_t n = 0; n < addresses.size(); ++n)
        line("- " + number(n) + " i:" + number(addresses[n].dwIndex) + " " + FormatIPv4(addresses[n].dwAddr) +
             FormatPrefix(addresses[n].dwMask));

    line("ConnMgrQueryDetailedStatus");
    platform::ConnMgr* connMgr = platform::IsInstalled() ? platform::Sys().connMgr : nullptr;
    std::vector<uint64_t> buffer(kDetailedStatusBytes / sizeof(uint64_t));
    auto* begin = reinterpret_cast<platform::BYTE*>(buffer.data());
    DWORD size = kDetailedStatusBytes;
    if (!connMgr || connMgr->ConnMgrQueryDetailedStatus(begin, &size) != platform::S_OK) {
        line("- failed");
        return;
    }
    const platform::BYTE* end = begin + kDetailedStatusBytes;
    using Entry = platform::CONNMGR_CONNECTION_DETAILED_STATUS;
    const auto* entry = reinterpret_cast<const Entry*>(begin);
    // n numbers the entries in the log; the bounds checks match QueryDetailedStatus.
    for (size_t n = 0; entry; ++n) {
        const auto* at = reinterpret_cast<const platform::BYTE*>(entry);
        if (at < begin || at + sizeof(Entry) > end) break;
        Entry copy;
        std::memcpy(&copy, at, sizeof copy);
        line("--- " + number(n) + " ---");
        line("- " + BufferText(copy.szDescription, begin, end));
        line("- " + BufferText(copy.szAdapterName, begin, end));
        const bool valid = (copy.dwParams & platform::CONNMGRDETAILEDSTATUS_PARAM_ADAPTERNAME) != 0;
        line((valid ? "- Adapter valid: " : "- Adapter NOT valid: ") + number(copy.dwParams));
        // A link leading back would never end the walk.
        if (copy.pNext && reinterpret_cast<const platform::BYTE*>(copy.pNext) <= at) break;
        entry = copy.pNext;
    }
}
