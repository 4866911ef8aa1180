/*
 * Three DeviceHandler implementations turn raw control buffers into calls on PhoneNetwork and its
 * SharingService. The NAT driver enables translation, reports statistics and enumerates mappings,
 * the IP driver switches forwarding, and the NDIS driver rebinds, binds and unbinds by adapter
 * name. Input sizes are checked before any read. Records are assembled in a local array and copied
 * out in one piece. Each driver names its codes for the fault table and falls back to the hex
 * form.
 */
#include "platform/sim/net/NetDrivers.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/sim/net/PhoneNetwork.h"
#include "platform/sim/net/SharingService.h"

namespace platform::sim::net {
namespace {

// These store in host byte order via memcpy, unlike PutAddress and PutPort, which write
// big-endian.
void Put32(BYTE* at, uint32_t value) { std::memcpy(at, &value, 4); }
void Put64(BYTE* at, uint64_t value) { std::memcpy(at, &value, 8); }
// Network byte order: the most significant byte first in memory.
void PutAddress(BYTE* at, uint32_t address) {
    at[0] = BYTE(address >> 24);
    at[1] = BYTE(address >> 16);
    at[2] = BYTE(address >> 8);
    at[3] = BYTE(address);
}
void PutPort(BYTE* at, uint16_t port) {
    at[0] = BYTE(port >> 8);
    at[1] = BYTE(port);
}
// The caller must have checked that `in` holds at least 4 bytes; the value is read in host order.
uint32_t Get32(std::span<const BYTE> in) {
    uint32_t value;
    std::memcpy(&value, in.data(), 4);
    return value;
}

// Splits a UTF-16LE multi-string into 8-bit texts; false when it is not properly
// terminated (odd length, or no zero unit at the end).
bool ReadUnits(std::span<const BYTE> in, std::vector<std::string>* parts, bool* doubleZero) {
    // Empty, one-byte or odd-length input fails before any copy; e.g. 3 bytes.
    if (in.size() < 2 || in.size() % 2 != 0) return false;
    std::vector<char16_t> units(in.size() / 2);
    std::memcpy(units.data(), in.data(), in.size());
    if (units.back() != 0) return false;
    std::string current;
    size_t i = 0;
    for (; i < units.size(); ++i) {
        if (units[i] == 0) {
            // An empty part ends the scan. "eth",0,0 (5 units) gives {"eth"} and stops at i = 4 <
            // 5, so doubleZero is true. "eth",0 (4 units) gives {"eth"} with i = 4, so doubleZero
            // is false.
            if (current.empty()) break;
            parts->push_back(current);
            current.clear();
        } else {
            // Units above 0xFF become '?', so only names within that range come through unchanged.
            current.push_back(units[i] <= 0xFF ? static_cast<char>(units[i]) : '?');
        }
    }
    *doubleZero = i < units.size();
    return true;
}

}  // namespace

std::string NatDriver::CallName(DWORD code) const {
    switch (code) {
        case IOCTL_NAT_SET_ENABLED: return "SetNATEnabled";
        case IOCTL_NAT_GET_INTERFACE_STATISTICS: return "GetNATInterfaceStatistics";
        case IOCTL_NAT_ENUM_MAPPING: return "EnumNATMapping";
        default: return DeviceHandler::CallName(code);
    }
}

DWORD NatDriver::Control(HANDLE, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                         DWORD* returned) {
    auto& sharing = network_.Sharing();
    switch (code) {
        case IOCTL_NAT_SET_ENABLED: {
            // Shorter input is rejected; any nonzero DWORD enables translation.
            if (in.size() < 4) return ERROR_INVALID_PARAMETER;
            sharing.SetNatEnabled(Get32(in) != 0);
            return ERROR_SUCCESS;
        }
        case IOCTL_NAT_GET_INTERFACE_STATISTICS: {
            if (in.size() < 4) return ERROR_INVALID_PARAMETER;
            if (out.size() < kNatStatisticsSize) return ERROR_INSUFFICIENT_BUFFER;
            // The first input DWORD is the interface index; no statistics for it gives
            // ERROR_NOT_FOUND.
            auto stats = sharing.Statistics(Get32(in));
            if (!stats) return ERROR_NOT_FOUND;
            std::array<BYTE, kNatStatisticsSize> record{};
            Put32(&record[0], stats->totalMappings);
            Put32(&record[4], stats->inboundMappings);
            Put64(&record[8], stats->bytesOut);
            Put64(&record[16], stats->bytesIn);
            Put64(&record[24], stats->packetsOut);
            Put64(&record[32], stats->packetsIn);
            Put64(&record[40], stats->rejectedOut);
            Put64(&record[48], stats->rejectedIn);
            std::memcpy(out.data(), record.data(), record.size());
            *returned = kNatStatisticsSize;
            return ERROR_SUCCESS;
        }
        case IOCTL_NAT_ENUM_MAPPING: {
            // The whole 64-byte record is required as input even though only the index at offset 0
            // is read.
            if (in.size() < kNatMappingSize) return ERROR_INVALID_PARAMETER;
            if (out.size() < kNatMappingSize) return ERROR_INSUFFICIENT_BUFFER;
            uint32_t index = Get32(in);
            // Only the asked-for mapping is copied: a walk is one call per mapping.
            size_t count = 0;
            NatMapping m;
            {
                // The count and the copied mapping are taken under the network lock after Advance,
                // so both come from the same state of the table.
                std::lock_guard lock(network_.Lock());
                network_.Advance();
                const auto& mappings = sharing.Mappings();
                count = mappings.size();
                if (index < count) m = mappings[index];
            }
            // Built aside: the caller may pass one buffer as input and output.
            std::array<BYTE, kNatMappingSize> record{};
            Put32(&record[0], index);
            // An empty table answers index 0 with only the index set and present = more = 0; any
            // other index on an empty table falls through to ERROR_NO_MORE_ITEMS.
            if (count == 0 && index == 0) {
                std::memcpy(out.data(), record.data(), record.size());
                *returned = kNatMappingSize;
                return ERROR_SUCCESS;
            }
            if (index >= count) return ERROR_NO_MORE_ITEMS;
            // With 3 mappings, indexes 0 and 1 report more = 1 and index 2 reports 0.
            Put32(&record[4], index + 1 < count ? 1 : 0);
            Put32(&record[20], 1);
            record[28] = m.protocol;
            PutAddress(&record[32], m.privateAddress);
            PutPort(&record[36], m.privatePort);
            PutAddress(&record[40], m.publicAddress);
            PutPort(&record[44], m.publicPort);
            PutAddress(&record[48], m.remoteAddress);
            PutPort(&record[52], m.remotePort);
            // The direction byte is 0 for inbound and 1 for outbound.
            record[56] = m.inbound ? 0 : 1;
            std::memcpy(out.data(), record.data(), record.size());
            *returned = kNatMappingSize;
            return ERROR_SUCCESS;
        }
        default:
            return ERROR_NOT_SUPPORTED;
    }
}

std::string IpDriver::CallName(DWORD code) const {
    if (code == IOCTL_IP_FORWARDING_ON || code == IOCTL_IP_FORWARDING_OFF)
        return "SetForwardingEnabled";
    return DeviceHandler::CallName(code);
}

DWORD IpDriver::Control(HANDLE, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                        DWORD* returned) {
    if (code != IOCTL_IP_FORWARDING_ON && code != IOCTL_IP_FORWARDING_OFF)
        return ERROR_NOT_SUPPORTED;
    // The input's contents are ignored; only the code chooses on or off, and the output DWORD is
    // always 0.
    if (in.size() < 4) return ERROR_INVALID_PARAMETER;
    if (out.size() < 4) return ERROR_INSUFFICIENT_BUFFER;
    network_.SetForwarding(code == IOCTL_IP_FORWARDING_ON);
    Put32(out.data(), 0);
    *returned = 4;
    return ERROR_SUCCESS;
}

std::string NdisDriver::CallName(DWORD code) const {
    switch (code) {
        case IOCTL_NDIS_REBIND_ADAPTER: return "NdisRebindAdapter";
        case IOCTL_NDIS_BIND_PROTOCOL: return "NdisBindProtocol";
        case IOCTL_NDIS_UNBIND_PROTOCOL: return "NdisUnbindProtocol";
        default: return DeviceHandler::CallName(code);
    }
}

// The output buffer is not used, so the dispatcher's returned count stays 0.
DWORD NdisDriver::Control(HANDLE, DWORD code, std::span<const BYTE> in, std::span<BYTE>,
                          DWORD*) {
    std::vector<std::string> parts;
    bool doubleZero = false;
    switch (code) {
        case IOCTL_NDIS_REBIND_ADAPTER:
            // Rebind needs at least one name; extra parts are ignored and no double zero is
            // required.
            if (!ReadUnits(in, &parts, &doubleZero) || parts.empty()) return ERROR_INVALID_PARAMETER;
            return network_.Rebind(parts[0]) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        case IOCTL_NDIS_BIND_PROTOCOL:
        case IOCTL_NDIS_UNBIND_PROTOCOL: {
            // adapter, 0, [protocol, 0], 0
            if (!ReadUnits(in, &parts, &doubleZero) || parts.empty() || parts.size() > 2 ||
                !doubleZero)
                return ERROR_INVALID_PARAMETER;
            // Two parts name the protocol; one part passes an empty protocol, meaning all of them.
            // E.g. "WLAN1",0,"TCPIP",0,0 gives adapter WLAN1 and protocol TCPIP, while "WLAN1",0,0
            // covers every protocol.
            std::string protocol = parts.size() == 2 ? parts[1] : std::string();
            bool ok = code == IOCTL_NDIS_BIND_PROTOCOL ? network_.Bind(parts[0], protocol)
                                                        : network_.Unbind(parts[0], protocol);
            // Bind and Unbind return false only for an unknown adapter, which is reported as
            // ERROR_FILE_NOT_FOUND.
            return ok ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        }
        default:
            return ERROR_NOT_SUPPORTED;
    }
}

}  // namespace platform::sim::net
