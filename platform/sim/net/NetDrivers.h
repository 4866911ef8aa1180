#pragma once
// The network's kernel drivers behind their stream devices:
//
// "NAT0:" (address translation)
//   0x00128074 SetNATEnabled            in DWORD 1/0 (>= 4 bytes); no output
//   0x00128024 GetNATInterfaceStatistics in DWORD interface index; out 56 bytes:
//       @0 u32 total mappings, @4 u32 inbound, @8 u64 bytes private→public,
//       @16 u64 public→private, @24/@32 u64 packets, @40/@48 u64 rejected;
//       ERROR_NOT_FOUND for an interface that does not translate
//   0x00128028 EnumNATMapping           in/out 64 bytes: @0 u32 index (caller),
//       @4 u32 more follow, @20 u32 present, @28 u8 protocol, @32 u32 private address,
//       @36 u16 private port, @40/@44 public, @48/@52 remote (addresses and ports in
//       network byte order), @56 u8 direction (0 inbound, 1 outbound); other bytes 0.
//       An empty table answers index 0 with present = more = 0; an index past the last
//       mapping fails with ERROR_NO_MORE_ITEMS.
// "IPD0:" (IP forwarding)
//   0x00128084 on / 0x00128088 off      in DWORD, out DWORD (both >= 4 bytes; out 0)
// "NDS0:" (NDIS)
//   0x0017002E rebind                   in: adapter name UTF-16 + zero unit
//   0x00170032 bind / 0x00170036 unbind in: adapter, 0, protocol, 0, 0 (UTF-16); an
//       empty protocol (adapter, 0, 0) binds / unbinds every protocol
// Short buffers get ERROR_INSUFFICIENT_BUFFER (output) or ERROR_INVALID_PARAMETER (input).
#include "platform/sim/net/DeviceFiles.h"

namespace platform::sim::net {

class PhoneNetwork;

inline constexpr DWORD IOCTL_NAT_SET_ENABLED = 0x00128074;
inline constexpr DWORD IOCTL_NAT_GET_INTERFACE_STATISTICS = 0x00128024;
inline constexpr DWORD IOCTL_NAT_ENUM_MAPPING = 0x00128028;
inline constexpr DWORD IOCTL_IP_FORWARDING_ON = 0x00128084;
inline constexpr DWORD IOCTL_IP_FORWARDING_OFF = 0x00128088;
inline constexpr DWORD IOCTL_NDIS_REBIND_ADAPTER = 0x0017002E;
inline constexpr DWORD IOCTL_NDIS_BIND_PROTOCOL = 0x00170032;
inline constexpr DWORD IOCTL_NDIS_UNBIND_PROTOCOL = 0x00170036;
inline constexpr size_t kNatStatisticsSize = 56;
inline constexpr size_t kNatMappingSize = 64;

class NatDriver : public DeviceHandler {
public:
    explicit NatDriver(PhoneNetwork& network) : network_(network) {}
    DWORD Control(HANDLE handle, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                  DWORD* returned) override;
    std::string CallName(DWORD code) const override;

private:
    PhoneNetwork& network_;
};

class IpDriver : public DeviceHandler {
public:
    explicit IpDriver(PhoneNetwork& network) : network_(network) {}
    DWORD Control(HANDLE handle, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                  DWORD* returned) override;
    std::string CallName(DWORD code) const override;

private:
    PhoneNetwork& network_;
};

class NdisDriver : public DeviceHandler {
public:
    explicit NdisDriver(PhoneNetwork& network) : network_(network) {}
    DWORD Control(HANDLE handle, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                  DWORD* returned) override;
    std::string CallName(DWORD code) const override;

private:
    PhoneNetwork& network_;
};

}  // namespace platform::sim::net
