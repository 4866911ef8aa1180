// The statistics timer of the interface list and the OS interface index, address and
// mask of an interface, from the IP helper's tables.
#include <cstring>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/InterfaceText.h"
#include "interfaces/Interfaces.h"
#include "platform/IpHelper.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

using platform::DWORD;
using platform::MIB_IFROW;
using platform::MIB_IPADDRROW;

constexpr DWORD kIndexCacheMs = 10000;
// Fixed table buffers: a count and 32 rows.
constexpr size_t kTableRows = 32;
constexpr size_t kAdapterNameChars = 259;

struct TIfRec {
    std::string Name;
    DWORD Index = 0;
};

platform::IpHelper* IpHelper() {
    return platform::IsInstalled() ? platform::Sys().ipHelper : nullptr;
}

// One pair per row of the interface table, named after the adapter with the same index.
std::vector<TIfRec> MatchTables(platform::IpHelper& ip) {
    std::vector<TIfRec> pairs;
    std::vector<DWORD> table((platform::kIfTableHeader + kTableRows * sizeof(MIB_IFROW)) / sizeof(DWORD));
    DWORD size = static_cast<DWORD>(table.size() * sizeof(DWORD));
    if (ip.GetIfTable(reinterpret_cast<platform::BYTE*>(table.data()), &size, true) ==
        platform::ERROR_SUCCESS) {
        const DWORD rows = std::min<DWORD>(table[0], kTableRows);
        const auto* bytes = reinterpret_cast<const platform::BYTE*>(table.data());
        for (DWORD i = 0; i < rows; ++i) {
            MIB_IFROW row;
            std::memcpy(&row, bytes + platform::kIfTableHeader + i * sizeof(MIB_IFROW), sizeof row);
            pairs.push_back({std::string(), row.dwIndex});
        }
    }
    DWORD needed = 0;
    if (ip.GetAdaptersInfo(nullptr, &needed) != platform::ERROR_BUFFER_OVERFLOW) return pairs;
    std::vector<platform::IP_ADAPTER_INFO> adapters(
        (needed + sizeof(platform::IP_ADAPTER_INFO) - 1) / sizeof(platform::IP_ADAPTER_INFO));
    if (adapters.empty() ||
        ip.GetAdaptersInfo(reinterpret_cast<platform::BYTE*>(adapters.data()), &needed) !=
            platform::ERROR_SUCCESS)
        return pairs;
    const auto* begin = adapters.data();
    const auto* end = begin + adapters.size();
    size_t walked = 0;
    for (const auto* a = begin; a && a >= begin && a < end && walked < adapters.size();
         a = a->Next, ++walked) {
        for (TIfRec& pair : pairs) {
            if (pair.Index == a->Index) {
                pair.Name = FieldText(a->AdapterName, sizeof(a->AdapterName), kAdapterNameChars);
                break;
            }
        }
    }
    return pairs;
}

}  // namespace

uint32_t TZLVNInterface::GetInterfaceIndex() {
    const DWORD now = platform::GetTickCount();
    if (IndexTick != 0 && now >= IndexTick && now - IndexTick <= kIndexCacheMs)
        return static_cast<uint32_t>(CachedIndex);
    DWORD result = 0;
    if (platform::IpHelper* ip = IpHelper()) {
        for (const TIfRec& pair : MatchTables(*ip)) {
            if (!pair.Name.empty() && (pair.Name == FullName || pair.Name == ShortName)) {
                result = pair.Index;
                break;
            }
        }
        if (result == 0 && ip->GetAdapterIndex(platform::Widen(ShortName), &result) != 0 &&
            ip->GetAdapterIndex(platform::Widen(FullName), &result) != 0)
            result = 0;
    }
    IndexTick = now;
    CachedIndex = static_cast<int32_t>(result);
    return result;
}

namespace {

// The address row of an OS interface index, or nothing.
bool FindAddressRow(DWORD index, MIB_IPADDRROW* found) {
    platform::IpHelper* ip = IpHelper();
    if (!ip) return false;
    std::vector<DWORD> table((platform::kIpAddrTableHeader + kTableRows * sizeof(MIB_IPADDRROW)) /
                             sizeof(DWORD));
    DWORD size = static_cast<DWORD>(table.size() * sizeof(DWORD));
    if (ip->GetIpAddrTable(reinterpret_cast<platform::BYTE*>(table.data()), &size, true) !=
        platform::ERROR_SUCCESS)
        return false;
    const DWORD rows = std::min<DWORD>(table[0], kTableRows);
    const auto* bytes = reinterpret_cast<const platform::BYTE*>(table.data());
    for (DWORD i = 0; i < rows; ++i) {
        MIB_IPADDRROW row;
        std::memcpy(&row, bytes + platform::kIpAddrTableHeader + i * sizeof(MIB_IPADDRROW), sizeof row);
        if (row.dwIndex == index) {
            *found = row;
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t TZLVNInterface::GetIpAddress() {
    MIB_IPADDRROW row{};
    return FindAddressRow(GetInterfaceIndex(), &row) ? row.dwAddr : 0;
}

uint32_t TZLVNInterface::GetSubnetMask() {
    MIB_IPADDRROW row{};
    return FindAddressRow(GetInterfaceIndex(), &row) ? row.dwMask : 0;
}

platform::TimerId TZLVNInterfaces::StartStatsTimer(bool runNow) {
    if (StatsTimer != 0) return StatsTimer;
    if (runNow) UpdateStatistics();
    if (StatsTimer == 0 && platform::IsInstalled() && platform::Sys().loop)
        StatsTimer = platform::Sys().loop->SetTimer(StatsInterval, [this] { UpdateStatistics(); });
    return StatsTimer;
}

void TZLVNInterfaces::StopStatsTimer() {
    if (StatsTimer != 0 && platform::IsInstalled() && platform::Sys().loop)
        platform::Sys().loop->KillTimer(StatsTimer);
    StatsTimer = 0;
}

void TZLVNInterfaces::SetStatsInterval(uint32_t ms) {
    if (ms == StatsInterval) return;
    StatsInterval = ms;
    if (StatsTimer != 0) {
        StopStatsTimer();
        StartStatsTimer(true);
    }
}

void TZLVNInterfaces::UpdateStatistics() {
    StopStatsTimer();
    platform::IpHelper* ip = IpHelper();
    for (size_t i = 0; i < Items.size(); ++i) {
        TZLVNInterface& iface = *Items[i];
        if (iface.Role == irNone) continue;
        MIB_IFROW row{};
        auto read = [&](DWORD index) {
            row.dwIndex = index;
            return ip && ip->GetIfEntry({reinterpret_cast<platform::BYTE*>(&row), sizeof row}) ==
                             platform::ERROR_SUCCESS;
        };
        const DWORD index = iface.GetInterfaceIndex();
        const bool haveRow =
            index != 0 && (read(index) || (iface.LineNumber() != 0 &&
                                            read(static_cast<DWORD>(iface.LineNumber()))));
        iface.UpdateStatus(haveRow ? &row : nullptr);
    }
    StartStatsTimer(false);
}
