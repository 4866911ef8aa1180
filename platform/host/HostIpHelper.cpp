/*
 * Serves the IP helper's adapter, interface and address tables from the presented links of
 * HostLinks, refreshing them on each call. Each getter builds rows in the layout the engine reads
 * and checks the caller's buffer size. On a null buffer or too small a size it writes the needed
 * size back and fails, so callers ask twice: once for the size, then with a buffer. The interface
 * and address tables take only links that are up, ordered by kernel index; GetAdaptersInfo and
 * GetIfEntry take every presented link. Errors also go to the thread's last error when a Threads
 * is given.
 */
#include "platform/host/HostIpHelper.h"

#include <algorithm>
#include <cstring>
#include <linux/if.h>
#include <vector>

#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/host/HostLinks.h"
#include "platform/host/NftRules.h"

namespace platform::host {
namespace {

// Cellular links appear as PPP and Wi-Fi as 802.11; any kind not listed falls to Ethernet.
DWORD IfType(LinkKind kind) {
    switch (kind) {
        case LinkKind::Cellular: return IF_TYPE_PPP;
        case LinkKind::Wifi: return IF_TYPE_IEEE80211;
        case LinkKind::Other: return IF_TYPE_OTHER;
        default: return IF_TYPE_ETHERNET_CSMACD;
    }
}

// Lays the address out first byte first, as the structures hold it: 0x0A000005 becomes bytes
// 10,0,0,5, that is 10.0.0.5.
DWORD NetworkOrder(uint32_t address) {
    BYTE bytes[4] = {BYTE(address >> 24), BYTE(address >> 16), BYTE(address >> 8), BYTE(address)};
    DWORD out;
    std::memcpy(&out, bytes, 4);
    return out;
}

// Truncates to capacity - 1 and always writes the terminating zero.
void CopyText(char* target, size_t capacity, const std::string& text) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

void FillAddress(IP_ADDR_STRING& entry, uint32_t address, uint32_t mask) {
    CopyText(entry.IpAddress, sizeof entry.IpAddress, FormatAddress(address));
    CopyText(entry.IpMask, sizeof entry.IpMask, FormatAddress(mask));
}

std::string Description(const HostLink& link) {
    return link.state.name + " (" + LinkKindName(link.kind) + ")";
}

bool Up(const HostLink& link) { return (link.state.flags & IFF_UP) != 0; }

// The row is zeroed first, so the name and description stay zero-terminated after being cut to
// their limits. Counters are cast to 32 bits and wrap. Unicast in-packets are received packets
// less multicast, floored at 0: 100 received with 30 multicast gives 70.
void FillRow(MIB_IFROW& row, const HostLink& link) {
    std::memset(&row, 0, sizeof row);
    const std::u16string name = Widen(link.engineName);
    // Copied as UTF-16 units, two bytes each.
    std::memcpy(row.wszName, name.data(), std::min<size_t>(name.size(), MAX_INTERFACE_NAME_LEN - 1) * 2);
    row.dwIndex = static_cast<DWORD>(link.state.index);
    row.dwType = IfType(link.kind);
    row.dwMtu = link.state.mtu;
    row.dwSpeed = 0;
    // The MAC is cut to the row's 8 bytes.
    row.dwPhysAddrLen = static_cast<DWORD>(std::min(link.state.macLength, 8));
    std::memcpy(row.bPhysAddr, link.state.mac.data(), row.dwPhysAddrLen);
    // Admin status 1 is up and 2 is down; the operational status follows the carrier.
    row.dwAdminStatus = Up(link) ? 1 : 2;
    row.dwOperStatus = link.state.carrier ? IF_OPER_STATUS_OPERATIONAL : IF_OPER_STATUS_NON_OPERATIONAL;
    const LinkCounters& c = link.state.counters;
    row.dwInOctets = static_cast<DWORD>(c.rxBytes);
    row.dwInUcastPkts = static_cast<DWORD>(c.rxPackets - std::min(c.rxPackets, c.multicast));
    row.dwInNUcastPkts = static_cast<DWORD>(c.multicast);
    row.dwInDiscards = static_cast<DWORD>(c.rxDropped);
    row.dwInErrors = static_cast<DWORD>(c.rxErrors);
    row.dwOutOctets = static_cast<DWORD>(c.txBytes);
    row.dwOutUcastPkts = static_cast<DWORD>(c.txPackets);
    row.dwOutDiscards = static_cast<DWORD>(c.txDropped);
    row.dwOutErrors = static_cast<DWORD>(c.txErrors);
    const std::string description = Description(link);
    const size_t length = std::min<size_t>(description.size(), MAXLEN_IFDESCR - 1);
    std::memcpy(row.bDescr, description.data(), length);
    // The length counts the terminating zero.
    row.dwDescrLen = static_cast<DWORD>(length + 1);
}

// Refreshes, keeps only links that are up and sorts them by kernel index, the order both tables
// use.
std::vector<HostLink> UpByIndex(HostLinks& links) {
    links.Refresh();
    std::vector<HostLink> up;
    for (HostLink& link : links.Snapshot())
        if (Up(link)) up.push_back(std::move(link));
    std::sort(up.begin(), up.end(), [](const HostLink& a, const HostLink& b) { return a.state.index < b.state.index; });
    return up;
}

}  // namespace

// Returns the code as well, so callers can return it.
DWORD HostIpHelper::Fail(DWORD error) {
    if (threads_) threads_->SetLastError(error);
    return error;
}

DWORD HostIpHelper::GetAdaptersInfo(BYTE* buffer, DWORD* size) {
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    links_.Refresh();
    const std::vector<HostLink> present = links_.Snapshot();
    if (present.empty()) return Fail(ERROR_NO_DATA);
    const size_t need = present.size() * sizeof(IP_ADAPTER_INFO);
    // A null buffer is a size query: the needed size goes back with ERROR_BUFFER_OVERFLOW.
    if (buffer == nullptr || *size < need) {
        *size = static_cast<DWORD>(need);
        return Fail(ERROR_BUFFER_OVERFLOW);
    }
    // The chain is built in a local array and copied out in one go. Its Next and CurrentIpAddress
    // pointers already point into the caller's buffer, so they are valid only there. With three
    // links, entry 0 points at base + 1 and entry 2 has a null Next.
    std::vector<IP_ADAPTER_INFO> chain(present.size());
    std::memset(static_cast<void*>(chain.data()), 0, need);
    auto* base = reinterpret_cast<IP_ADAPTER_INFO*>(buffer);
    for (size_t i = 0; i < present.size(); ++i) {
        const HostLink& link = present[i];
        IP_ADAPTER_INFO& info = chain[i];
        info.Next = i + 1 < present.size() ? base + i + 1 : nullptr;
        info.ComboIndex = static_cast<DWORD>(link.state.index);
        CopyText(info.AdapterName, sizeof info.AdapterName, link.engineName);
        CopyText(info.Description, sizeof info.Description, Description(link));
        info.AddressLength = static_cast<DWORD>(std::min(link.state.macLength, 8));
        std::memcpy(info.Address, link.state.mac.data(), info.AddressLength);
        info.Index = static_cast<DWORD>(link.state.index);
        // Only PPP keeps its own type; Wi-Fi and other kinds are reported as Ethernet.
        info.Type = IfType(link.kind) == IF_TYPE_PPP ? IF_TYPE_PPP : IF_TYPE_ETHERNET_CSMACD;
        info.DhcpEnabled = 0;
        info.CurrentIpAddress = &base[i].IpAddressList;
        const bool has = !link.addresses.empty();
        // Only the first address is reported; a link without one shows 0 for address and mask.
        // Gateway, DHCP and WINS entries are always zero addresses.
        FillAddress(info.IpAddressList, has ? link.addresses[0].address : 0,
                    has ? PrefixMask(link.addresses[0].prefix) : 0);
        FillAddress(info.GatewayList, 0, 0);
        FillAddress(info.DhcpServer, 0, 0);
        FillAddress(info.PrimaryWinsServer, 0, 0);
        FillAddress(info.SecondaryWinsServer, 0, 0);
    }
    std::memcpy(buffer, chain.data(), need);
    *size = static_cast<DWORD>(need);
    return ERROR_SUCCESS;
}

DWORD HostIpHelper::GetIfTable(BYTE* buffer, DWORD* size, bool) {
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    const std::vector<HostLink> up = UpByIndex(links_);
    // A header of kIfTableHeader bytes, whose first 4 bytes hold the row count, then the rows back
    // to back. The order flag is not used because the rows are already in index order.
    const size_t need = kIfTableHeader + up.size() * sizeof(MIB_IFROW);
    if (buffer == nullptr || *size < need) {
        *size = static_cast<DWORD>(need);
        // Unlike GetAdaptersInfo, this table answers a short buffer with
        // ERROR_INSUFFICIENT_BUFFER.
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    const DWORD count = static_cast<DWORD>(up.size());
    std::memcpy(buffer, &count, 4);
    for (size_t i = 0; i < up.size(); ++i) {
        MIB_IFROW row;
        FillRow(row, up[i]);
        std::memcpy(buffer + kIfTableHeader + i * sizeof row, &row, sizeof row);
    }
    *size = static_cast<DWORD>(need);
    return ERROR_SUCCESS;
}

DWORD HostIpHelper::GetIfEntry(std::span<BYTE> row) {
    if (row.size() < sizeof(MIB_IFROW)) return Fail(ERROR_INVALID_PARAMETER);
    DWORD index;
    // The caller names the interface by the dwIndex field of the row it passes, and the whole row
    // is then overwritten. Here the link need not be up.
    std::memcpy(&index, row.data() + offsetof(MIB_IFROW, dwIndex), 4);
    links_.Refresh();
    auto link = links_.ByIndex(static_cast<int>(index));
    if (!link) return Fail(ERROR_NOT_FOUND);
    MIB_IFROW filled;
    FillRow(filled, *link);
    std::memcpy(row.data(), &filled, sizeof filled);
    return ERROR_SUCCESS;
}

DWORD HostIpHelper::GetIpAddrTable(BYTE* buffer, DWORD* size, bool order) {
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<MIB_IPADDRROW> rows;
    for (const HostLink& link : UpByIndex(links_)) {
        // The first address of each link is marked 1 in wType; the others get 0.
        bool first = true;
        for (const AddressState& a : link.addresses) {
            MIB_IPADDRROW row{};
            row.dwAddr = NetworkOrder(a.address);
            row.dwIndex = static_cast<DWORD>(link.state.index);
            row.dwMask = NetworkOrder(PrefixMask(a.prefix));
            row.dwBCastAddr = 1;
            row.dwReasmSize = 0xFFFF;
            row.wType = first ? 1 : 0;
            first = false;
            rows.push_back(row);
        }
    }
    if (order)
        std::stable_sort(rows.begin(), rows.end(), [](const MIB_IPADDRROW& x, const MIB_IPADDRROW& y) {
            const BYTE* a = reinterpret_cast<const BYTE*>(&x.dwAddr);
            const BYTE* b = reinterpret_cast<const BYTE*>(&y.dwAddr);
            return std::lexicographical_compare(a, a + 4, b, b + 4);
        });
    // The size is known only once the rows are built, so even a size query refreshes and walks
    // every link.
    const size_t need = kIpAddrTableHeader + rows.size() * sizeof(MIB_IPADDRROW);
    if (buffer == nullptr || *size < need) {
        *size = static_cast<DWORD>(need);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    const DWORD count = static_cast<DWORD>(rows.size());
    std::memcpy(buffer, &count, 4);
    if (!rows.empty()) std::memcpy(buffer + kIpAddrTableHeader, rows.data(), rows.size() * sizeof(MIB_IPADDRROW));
    *size = static_cast<DWORD>(need);
    return ERROR_SUCCESS;
}

DWORD HostIpHelper::GetAdapterIndex(std::u16string_view name, DWORD* index) {
    if (!index) return Fail(ERROR_INVALID_PARAMETER);
    while (!name.empty() && name.back() == 0) name.remove_suffix(1);
    std::string text = Narrow(name);
    static const std::string kPrefix = "\\DEVICE\\TCPIP_";
    // With trailing zero characters already cut, a leading \DEVICE\TCPIP_ in any letter case is
    // removed when something follows it. "\Device\Tcpip_X" and "X" then find the same link by the
    // case-insensitive engine-name lookup.
    if (text.size() > kPrefix.size()) {
        std::string head = text.substr(0, kPrefix.size());
        std::transform(head.begin(), head.end(), head.begin(), ::toupper);
        if (head == kPrefix) text = text.substr(kPrefix.size());
    }
    links_.Refresh();
    auto link = links_.ByEngineName(text);
    // A link that is down counts as not found, as in the tables.
    if (!link || !Up(*link)) return Fail(ERROR_NOT_FOUND);
    *index = static_cast<DWORD>(link->state.index);
    return ERROR_SUCCESS;
}

}  // namespace platform::host
