/*
 * Answers IP helper queries from the network model's adapters, writing the OS's table and chain
 * layouts into caller buffers. Each call checks its fault name first, then its arguments, then
 * reports the needed size when the buffer is null or short. Errors are stored as the last error
 * and also returned. The interface and address tables list only adapters that are up, in
 * interface-index order, while the adapter chain lists every present adapter.
 */
#include "platform/sim/net/SimIpHelper.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"
#include "platform/sim/Faults.h"
#include "platform/sim/net/PhoneNetwork.h"

namespace platform::sim::net {
namespace {

// Cellular maps to PPP, Wi-Fi to 802.11 and Other to other; any remaining kind is reported as
// Ethernet.
DWORD IfType(AdapterKind kind) {
    switch (kind) {
        case AdapterKind::Cellular: return IF_TYPE_PPP;
        case AdapterKind::Wifi: return IF_TYPE_IEEE80211;
        case AdapterKind::Other: return IF_TYPE_OTHER;
        default: return IF_TYPE_ETHERNET_CSMACD;
    }
}

// Host-order address as the four bytes of the dotted form, first byte first in memory.
DWORD NetworkOrder(uint32_t address) {
    BYTE bytes[4] = {BYTE(address >> 24), BYTE(address >> 16), BYTE(address >> 8), BYTE(address)};
    DWORD out;
    std::memcpy(&out, bytes, 4);
    return out;
}

// Truncates to capacity − 1 bytes and always terminates, so capacity must be at least 1.
void CopyText(char* target, size_t capacity, const std::string& text) {
    size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

void FillAddress(IP_ADDR_STRING& entry, uint32_t address, uint32_t mask) {
    CopyText(entry.IpAddress, sizeof entry.IpAddress, FormatIPv4(address));
    CopyText(entry.IpMask, sizeof entry.IpMask, FormatIPv4(mask));
}

void FillRow(MIB_IFROW& row, const AdapterState& a) {
    // Zeroing first supplies the name's and description's terminators and clears every field not
    // set below.
    std::memset(&row, 0, sizeof row);
    std::u16string name = Widen(a.spec.name);
    std::memcpy(row.wszName, name.data(), std::min<size_t>(name.size(), MAX_INTERFACE_NAME_LEN - 1) * 2);
    row.dwIndex = a.ifIndex;
    row.dwType = IfType(a.spec.kind);
    row.dwMtu = a.spec.mtu;
    row.dwSpeed = a.spec.speed;
    // Cellular adapters report no physical address.
    row.dwPhysAddrLen = a.spec.kind == AdapterKind::Cellular ? 0 : 6;
    if (row.dwPhysAddrLen) std::memcpy(row.bPhysAddr, a.spec.mac.data(), 6);
    row.dwAdminStatus = 1;
    row.dwOperStatus = IF_OPER_STATUS_OPERATIONAL;
    // The 64-bit counters are truncated to the row's 32-bit fields, so reported values wrap past
    // 2^32 − 1.
    const auto& c = a.counters;
    row.dwInOctets = static_cast<DWORD>(c.inOctets);
    row.dwInUcastPkts = static_cast<DWORD>(c.inPackets);
    row.dwInDiscards = static_cast<DWORD>(c.inDiscards);
    row.dwInErrors = static_cast<DWORD>(c.inErrors);
    row.dwOutOctets = static_cast<DWORD>(c.outOctets);
    row.dwOutUcastPkts = static_cast<DWORD>(c.outPackets);
    row.dwOutDiscards = static_cast<DWORD>(c.outDiscards);
    row.dwOutErrors = static_cast<DWORD>(c.outErrors);
    size_t descr = std::min<size_t>(a.spec.description.size(), MAXLEN_IFDESCR - 1);
    std::memcpy(row.bDescr, a.spec.description.data(), descr);
    // The description length counts its terminating zero.
    row.dwDescrLen = static_cast<DWORD>(descr + 1);
}

// Keeps only adapters that are up, sorted by interface index so rows come out in a fixed order.
std::vector<AdapterState> UpByIndex(PhoneNetwork& network) {
    std::vector<AdapterState> up;
    for (auto& a : network.Adapters())
        if (a.up) up.push_back(std::move(a));
    std::sort(up.begin(), up.end(),
              [](const AdapterState& x, const AdapterState& y) { return x.ifIndex < y.ifIndex; });
    return up;
}

}  // namespace

DWORD SimIpHelper::Fail(DWORD error) {
    network_.SetLastError(error);
    return error;
}

DWORD SimIpHelper::GetAdaptersInfo(BYTE* buffer, DWORD* size) {
    if (network_.FaultTable().ShouldFail("GetAdaptersInfo")) return Fail(ERROR_GEN_FAILURE);
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    // Unlike the tables, the chain includes adapters that are present but down; their address,
    // gateway and DHCP server are given as zero.
    std::vector<AdapterState> present;
    for (auto& a : network_.Adapters())
        if (a.present) present.push_back(std::move(a));
    // No present adapter gives ERROR_NO_DATA before any size check.
    if (present.empty()) return Fail(ERROR_NO_DATA);
    size_t need = present.size() * sizeof(IP_ADAPTER_INFO);
    if (buffer == nullptr || *size < need) {
        *size = static_cast<DWORD>(need);
        return Fail(ERROR_BUFFER_OVERFLOW);
    }
    // The caller's buffer need not be aligned; build the chain aligned, then copy.
    std::vector<IP_ADAPTER_INFO> chain(present.size());
    std::memset(chain.data(), 0, need);
    auto* base = reinterpret_cast<IP_ADAPTER_INFO*>(buffer);
    for (size_t i = 0; i < present.size(); ++i) {
        const auto& a = present[i];
        auto& info = chain[i];
        // Next and CurrentIpAddress point into the caller's buffer, where the final copy places
        // each record at the same offset as in chain.
        info.Next = i + 1 < present.size() ? base + i + 1 : nullptr;
        info.ComboIndex = a.ifIndex;
        CopyText(info.AdapterName, sizeof info.AdapterName, a.spec.busName);
        CopyText(info.Description, sizeof info.Description, a.spec.description);
        info.AddressLength = a.spec.kind == AdapterKind::Cellular ? 0 : 6;
        std::memcpy(info.Address, a.spec.mac.data(), info.AddressLength);
        info.Index = a.ifIndex;
        // Here every non-cellular adapter, Wi-Fi included, is typed Ethernet.
        info.Type = a.spec.kind == AdapterKind::Cellular ? IF_TYPE_PPP : IF_TYPE_ETHERNET_CSMACD;
        info.DhcpEnabled = a.ip.dhcp ? 1 : 0;
        info.CurrentIpAddress = &base[i].IpAddressList;
        uint32_t address = a.up ? a.ip.address : 0;
        // The mask is given only with a non-zero address, and the DHCP server reported is the
        // gateway.
        FillAddress(info.IpAddressList, address, address ? a.ip.mask : 0);
        FillAddress(info.GatewayList, a.up ? a.ip.gateway : 0, 0);
        FillAddress(info.DhcpServer, a.up && a.ip.dhcp ? a.ip.gateway : 0, 0);
        FillAddress(info.PrimaryWinsServer, 0, 0);
        FillAddress(info.SecondaryWinsServer, 0, 0);
    }
    std::memcpy(buffer, chain.data(), need);
    *size = static_cast<DWORD>(need);
    return ERROR_SUCCESS;
}

DWORD SimIpHelper::GetIfTable(BYTE* buffer, DWORD* size, bool order) {
    if (network_.FaultTable().ShouldFail("GetIfTable")) return Fail(ERROR_GEN_FAILURE);
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    auto up = UpByIndex(network_);
    // Layout: the row count in the header, then rows from kIfTableHeader, each written with memcpy
    // since the buffer need not be aligned.
    size_t need = kIfTableHeader + up.size() * sizeof(MIB_IFROW);
    if (buffer == nullptr || *size < need) {
        *size = static_cast<DWORD>(need);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DWORD count = static_cast<DWORD>(up.size());
    std::memcpy(buffer, &count, 4);
    for (size_t i = 0; i < up.size(); ++i) {
        MIB_IFROW row;
        FillRow(row, up[i]);
        std::memcpy(buffer + kIfTableHeader + i * sizeof row, &row, sizeof row);
    }
    *size = static_cast<DWORD>(need);
    return ERROR_SUCCESS;
}

DWORD SimIpHelper::GetIfEntry(std::span<BYTE> row) {
    if (network_.FaultTable().ShouldFail("GetIfEntry")) return Fail(ERROR_GEN_FAILURE);
    // The caller's row supplies the wanted interface index in its dwIndex field; the whole row is
    // then overwritten with the adapter's figures.
    if (row.size() < sizeof(MIB_IFROW)) return Fail(ERROR_INVALID_PARAMETER);
    DWORD index;
    std::memcpy(&index, row.data() + offsetof(MIB_IFROW, dwIndex), 4);
    auto adapter = network_.FindByIndex(index);
    if (!adapter) return Fail(ERROR_NOT_FOUND);
    MIB_IFROW filled;
    FillRow(filled, *adapter);
    std::memcpy(row.data(), &filled, sizeof filled);
    return ERROR_SUCCESS;
}

DWORD SimIpHelper::GetIpAddrTable(BYTE* buffer, DWORD* size, bool order) {
    if (network_.FaultTable().ShouldFail("GetIpAddrTable")) return Fail(ERROR_GEN_FAILURE);
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<MIB_IPADDRROW> rows;
    for (const auto& a : UpByIndex(network_)) {
        // Adapters that are up but have no address get no row.
        if (a.ip.address == 0) continue;
        MIB_IPADDRROW row{};
        row.dwAddr = NetworkOrder(a.ip.address);
        row.dwIndex = a.ifIndex;
        row.dwMask = NetworkOrder(a.ip.mask);
        row.dwBCastAddr = 1;
        row.dwReasmSize = 0xFFFF;
        row.wType = 1;  // primary address
        rows.push_back(row);
    }
    // Sorted by address as the OS does when asked to order.
    if (order)
        std::stable_sort(rows.begin(), rows.end(), [](const MIB_IPADDRROW& x, const MIB_IPADDRROW& y) {
            // Comparing the stored bytes orders addresses as in dotted form, and the stable sort
            // keeps interface-index order among equal addresses.
            const BYTE* a = reinterpret_cast<const BYTE*>(&x.dwAddr);
            const BYTE* b = reinterpret_cast<const BYTE*>(&y.dwAddr);
            return std::lexicographical_compare(a, a + 4, b, b + 4);
        });
    size_t need = kIpAddrTableHeader + rows.size() * sizeof(MIB_IPADDRROW);
    if (buffer == nullptr || *size < need) {
        *size = static_cast<DWORD>(need);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DWORD count = static_cast<DWORD>(rows.size());
    std::memcpy(buffer, &count, 4);
    if (!rows.empty())
        std::memcpy(buffer + kIpAddrTableHeader, rows.data(), rows.size() * sizeof(MIB_IPADDRROW));
    *size = static_cast<DWORD>(need);
    return ERROR_SUCCESS;
}

DWORD SimIpHelper::GetAdapterIndex(std::u16string_view name, DWORD* index) {
    if (network_.FaultTable().ShouldFail("GetAdapterIndex")) return Fail(ERROR_GEN_FAILURE);
    if (!index) return Fail(ERROR_INVALID_PARAMETER);
    while (!name.empty() && name.back() == 0) name.remove_suffix(1);
    std::string text = Narrow(name);
    // The prefix is matched case-insensitively and removed only when text follows it, so
    // "\device\tcpip_X" looks up "X".
    static const std::string kPrefix = "\\DEVICE\\TCPIP_";
    if (text.size() > kPrefix.size()) {
        std::string head = text.substr(0, kPrefix.size());
        std::transform(head.begin(), head.end(), head.begin(), ::toupper);
        if (head == kPrefix) text = text.substr(kPrefix.size());
    }
    auto adapter = network_.FindAdapter(text);
    // A known adapter that is down is reported as not found.
    if (!adapter || !adapter->up) return Fail(ERROR_NOT_FOUND);
    *index = adapter->ifIndex;
    return ERROR_SUCCESS;
}

}  // namespace platform::sim::net
