#pragma once
// The IP helper: adapter list, interface rows and address table, in the OS's byte
// records. Records are fixed for a 64-bit host; the pointer-free ones keep the phone's
// layout byte for byte.
//
// Every call takes the caller's buffer with its size and never writes past it: a
// buffer that is too small gets ERROR_BUFFER_OVERFLOW (GetAdaptersInfo) or
// ERROR_INSUFFICIENT_BUFFER (tables) and the size needed in *size. A failing call also
// sets the thread's last error. Any thread may call.
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/Types.h"

namespace platform {

inline constexpr size_t MAX_INTERFACE_NAME_LEN = 256;
inline constexpr size_t MAXLEN_PHYSADDR = 8;
inline constexpr size_t MAXLEN_IFDESCR = 256;
inline constexpr size_t MAX_ADAPTER_NAME_LENGTH = 256;
inline constexpr size_t MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
inline constexpr size_t MAX_ADAPTER_ADDRESS_LENGTH = 8;

// Interface types of MIB_IFROW.dwType.
inline constexpr DWORD IF_TYPE_OTHER = 1;
inline constexpr DWORD IF_TYPE_ETHERNET_CSMACD = 6;
inline constexpr DWORD IF_TYPE_PPP = 23;
inline constexpr DWORD IF_TYPE_IEEE80211 = 71;
// dwOperStatus.
inline constexpr DWORD IF_OPER_STATUS_NON_OPERATIONAL = 0;
inline constexpr DWORD IF_OPER_STATUS_OPERATIONAL = 5;

// One address of an adapter (48 bytes): @0 next, @8 "a.b.c.d" text, @24 mask text, @40 context.
struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    char IpAddress[16];
    char IpMask[16];
    DWORD Context;
};
static_assert(sizeof(IP_ADDR_STRING) == 48);

// One adapter of GetAdaptersInfo (704 bytes), 64-bit layout:
//   @0 next, @8 ComboIndex, @12 AdapterName (260 bytes, 8-bit, zero-terminated),
//   @272 Description (132), @404 AddressLength, @408 Address (8), @416 Index, @420 Type,
//   @424 DhcpEnabled, @432 CurrentIpAddress, @440 IpAddressList, @488 GatewayList,
//   @536 DhcpServer, @584 HaveWins, @592 PrimaryWinsServer, @640 SecondaryWinsServer,
//   @688 LeaseObtained, @696 LeaseExpires. Pointers point into the same buffer.
struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    DWORD AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    DWORD Type;
    DWORD DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    DWORD HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    int64_t LeaseObtained;
    int64_t LeaseExpires;
};
static_assert(offsetof(IP_ADAPTER_INFO, AdapterName) == 12);
static_assert(offsetof(IP_ADAPTER_INFO, Description) == 272);
static_assert(offsetof(IP_ADAPTER_INFO, Index) == 416);
static_assert(offsetof(IP_ADAPTER_INFO, IpAddressList) == 440);
static_assert(sizeof(IP_ADAPTER_INFO) == 704);

// One interface row (860 bytes), the phone's layout:
//   @0 wszName (256 UTF-16 units), @512 dwIndex, @516 dwType, @520 dwMtu, @524 dwSpeed,
//   @528 dwPhysAddrLen, @532 bPhysAddr (8), @540 dwAdminStatus, @544 dwOperStatus,
//   @548 dwLastChange, @552 dwInOctets, @556 dwInUcastPkts, @560 dwInNUcastPkts,
//   @564 dwInDiscards, @568 dwInErrors, @572 dwInUnknownProtos, @576 dwOutOctets,
//   @580 dwOutUcastPkts, @584 dwOutNUcastPkts, @588 dwOutDiscards, @592 dwOutErrors,
//   @596 dwOutQLen, @600 dwDescrLen, @604 bDescr (256).
// Counters are 32 bits and wrap.
struct MIB_IFROW {
    char16_t wszName[MAX_INTERFACE_NAME_LEN];
    DWORD dwIndex;
    DWORD dwType;
    DWORD dwMtu;
    DWORD dwSpeed;
    DWORD dwPhysAddrLen;
    BYTE bPhysAddr[MAXLEN_PHYSADDR];
    DWORD dwAdminStatus;
    DWORD dwOperStatus;
    DWORD dwLastChange;
    DWORD dwInOctets;
    DWORD dwInUcastPkts;
    DWORD dwInNUcastPkts;
    DWORD dwInDiscards;
    DWORD dwInErrors;
    DWORD dwInUnknownProtos;
    DWORD dwOutOctets;
    DWORD dwOutUcastPkts;
    DWORD dwOutNUcastPkts;
    DWORD dwOutDiscards;
    DWORD dwOutErrors;
    DWORD dwOutQLen;
    DWORD dwDescrLen;
    BYTE bDescr[MAXLEN_IFDESCR];
};
static_assert(offsetof(MIB_IFROW, dwIndex) == 512);
static_assert(offsetof(MIB_IFROW, bPhysAddr) == 532);
static_assert(offsetof(MIB_IFROW, dwInOctets) == 552);
static_assert(offsetof(MIB_IFROW, dwOutOctets) == 576);
static_assert(offsetof(MIB_IFROW, bDescr) == 604);
static_assert(sizeof(MIB_IFROW) == 860);

// GetIfTable answer: @0 u32 row count, @4 rows.
inline constexpr size_t kIfTableHeader = 4;

// One address row (24 bytes): @0 dwAddr, @4 dwIndex, @8 dwMask, @12 dwBCastAddr,
// @16 dwReasmSize, @20 unused, @22 wType. Addresses in network byte order (the first
// byte in memory is the first number of the dotted form).
struct MIB_IPADDRROW {
    DWORD dwAddr;
    DWORD dwIndex;
    DWORD dwMask;
    DWORD dwBCastAddr;
    DWORD dwReasmSize;
    WORD unused1;
    WORD wType;
};
static_assert(sizeof(MIB_IPADDRROW) == 24);
inline constexpr size_t kIpAddrTableHeader = 4;

class IpHelper {
public:
    virtual ~IpHelper() = default;

    // The chain of present adapters. `buffer` may be null (asks for the size).
    // ERROR_SUCCESS; ERROR_BUFFER_OVERFLOW (111) with *size set; ERROR_NO_DATA (232) when
    // no adapter is present; ERROR_INVALID_PARAMETER for a null size.
    virtual DWORD GetAdaptersInfo(BYTE* buffer, DWORD* size) = 0;
    // The interface table: count + rows; `order` sorts by index (rows are always in
    // index order here). ERROR_INSUFFICIENT_BUFFER (122) with *size set.
    virtual DWORD GetIfTable(BYTE* buffer, DWORD* size, bool order) = 0;
    // Fills the row whose dwIndex the caller set. ERROR_INVALID_PARAMETER for a
    // buffer shorter than 860 bytes; ERROR_NOT_FOUND (1168) for no such interface.
    virtual DWORD GetIfEntry(std::span<BYTE> row) = 0;
    // Address rows of interfaces that have an address.
    virtual DWORD GetIpAddrTable(BYTE* buffer, DWORD* size, bool order) = 0;
    // Interface index of an adapter by name (ShortName or full name; a "\DEVICE\TCPIP_"
    // prefix is allowed). ERROR_NOT_FOUND when not up.
    virtual DWORD GetAdapterIndex(std::u16string_view name, DWORD* index) = 0;
};

}  // namespace platform
