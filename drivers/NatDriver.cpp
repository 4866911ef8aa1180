/*
 * Talks to the IP translation driver ("NAT0:") and the IP device ("IPD0:") through device control
 * requests. It switches translation and forwarding on or off, sums per-interface counters over
 * every adapter and walks the mapping table. Two pieces of state are shared. A handle taken with
 * OpenNATDevice is reused by NATControl and WalkNATMappings until CloseDevice releases it; without
 * one, each request opens and closes its own handle. The summed totals are cached for ten seconds,
 * and ResetNATTotals throws them away.
 */
#include "drivers/NatDriver.h"

#include <cstring>
#include <vector>

#include "platform/DeviceIo.h"
#include "platform/IpHelper.h"
#include "platform/Platform.h"

using platform::DWORD;
using platform::HANDLE;
using platform::INVALID_HANDLE_VALUE;

namespace {

// How long one sum of the interface counters is reused before the drivers are asked again.
constexpr DWORD kTotalsLifetimeMs = 10000;
constexpr DWORD kAdapterBufferBytes = 16384;

// The "NAT0:" handle a caller took with OpenNATDevice and has not given back.
HANDLE gHeldNat = INVALID_HANDLE_VALUE;

struct TotalsCache {
    bool Valid = false;
    DWORD Tick = 0;
    TNATStatistics Sum{};
};
// Valid is false until the first sum and after ResetNATTotals, which forces the next GetNATTotals
// to ask again.
TotalsCache gTotals;

platform::DeviceIo* Devices() {
    return platform::IsInstalled() ? platform::Sys().deviceIo : nullptr;
}

HANDLE Open(std::u16string_view name, DWORD share, DWORD creation) {
    platform::DeviceIo* io = Devices();
    if (!io) return INVALID_HANDLE_VALUE;
    return io->CreateFile(name, platform::GENERIC_READ | platform::GENERIC_WRITE, share, creation);
}

// A share mode of 0 asks for the device exclusively, unlike the IP device, which is opened shared.
HANDLE OpenNat() { return Open(u"NAT0:", 0, platform::OPEN_EXISTING); }

bool Request(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out,
             DWORD* inOutSize) {
    platform::DeviceIo* io = Devices();
    if (!io) return false;
    // `inOutSize` carries the output capacity in and the byte count returned out; null means no
    // output is expected.
    const DWORD outSize = inOutSize ? *inOutSize : 0;
    return io->DeviceIoControl(device, code, in, inSize, out, outSize, inOutSize) != 0;
}

// The interface index of every adapter, in chain order. The chain's links are checked
// to stay inside the buffer before they are followed.
std::vector<DWORD> AdapterIndexes() {
    std::vector<DWORD> indexes;
    platform::IpHelper* ip = platform::IsInstalled() ? platform::Sys().ipHelper : nullptr;
    if (!ip) return indexes;
    std::vector<platform::IP_ADAPTER_INFO> buffer(kAdapterBufferBytes /
                                                   sizeof(platform::IP_ADAPTER_INFO));
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(platform::IP_ADAPTER_INFO));
    DWORD rc = ip->GetAdaptersInfo(reinterpret_cast<platform::BYTE*>(buffer.data()), &size);
    // More adapters than the usual buffer holds: ask once more with the size named.
    if (rc == platform::ERROR_BUFFER_OVERFLOW) {
        // Rounds up to whole records: the size named in bytes, divided by the record size, plus
        // one.
        buffer.resize(size / sizeof(platform::IP_ADAPTER_INFO) + 1);
        size = static_cast<DWORD>(buffer.size() * sizeof(platform::IP_ADAPTER_INFO));
        rc = ip->GetAdaptersInfo(reinterpret_cast<platform::BYTE*>(buffer.data()), &size);
    }
    if (rc != platform::ERROR_SUCCESS) return indexes;
    const platform::IP_ADAPTER_INFO* first = buffer.data();
    const platform::IP_ADAPTER_INFO* end = first + buffer.size();
    // The walk stops at a null link or at a link pointing outside the buffer. It also stops after
    // as many adapters as the buffer can hold, so a looping chain cannot run forever.
    for (const platform::IP_ADAPTER_INFO* adapter = first;
         adapter && adapter >= first && adapter < end && indexes.size() < buffer.size();
         adapter = adapter->Next)
        indexes.push_back(adapter->Index);
    return indexes;
}

void Add(TNATStatistics* sum, const TNATStatistics& one) {
    sum->TotalMappings += one.TotalMappings;
    sum->InboundMappings += one.InboundMappings;
    sum->BytesPrivateToPublic += one.BytesPrivateToPublic;
    sum->BytesPublicToPrivate += one.BytesPublicToPrivate;
    sum->PacketsPrivateToPublic += one.PacketsPrivateToPublic;
    sum->PacketsPublicToPrivate += one.PacketsPublicToPrivate;
    sum->RejectedPrivateToPublic += one.RejectedPrivateToPublic;
    sum->RejectedPublicToPrivate += one.RejectedPublicToPrivate;
}

}  // namespace

HANDLE OpenNATDevice() {
    const HANDLE handle = OpenNat();
    if (handle != INVALID_HANDLE_VALUE) gHeldNat = handle;
    return handle;
}

HANDLE OpenIPDevice() {
    return Open(u"IPD0:", platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                platform::OPEN_ALWAYS);
}

bool CloseDevice(HANDLE device) {
    // Both 0 and INVALID_HANDLE_VALUE mean nothing to close and count as success.
    if (device == INVALID_HANDLE_VALUE || device == 0) return true;
    // Forgotten before closing, so later requests no longer use a handle that is about to become
    // invalid.
    if (device == gHeldNat) gHeldNat = INVALID_HANDLE_VALUE;
    platform::DeviceIo* io = Devices();
    return io && io->CloseHandle(device);
}

bool NATControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD* inOutSize) {
    // A held handle is used as it is and stays open.
    if (gHeldNat != INVALID_HANDLE_VALUE) return Request(gHeldNat, code, in, inSize, out, inOutSize);
    const HANDLE nat = OpenNat();
    if (nat == INVALID_HANDLE_VALUE) return false;
    const bool ok = Request(nat, code, in, inSize, out, inOutSize);
    Devices()->CloseHandle(nat);
    return ok;
}

bool IPControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD* inOutSize) {
    const HANDLE ipd = OpenIPDevice();
    if (ipd == INVALID_HANDLE_VALUE) return false;
    const bool ok = Request(ipd, code, in, inSize, out, inOutSize);
    Devices()->CloseHandle(ipd);
    return ok;
}

bool SetNATEnabled(bool on) {
    const DWORD value = on ? 1 : 0;
    return NATControl(kIoctlNatSetEnabled, &value, sizeof value, nullptr, nullptr);
}

bool SetForwardingEnabled(bool on) {
    const DWORD in = 0;
    DWORD out = 0;
    DWORD size = sizeof out;
    return IPControl(on ? kIoctlIpForwardingOn : kIoctlIpForwardingOff, &in, sizeof in, &out,
                     &size);
}

TNATStatistics GetNATTotals() {
    const DWORD now = platform::GetTickCount();
    // Unsigned difference: a tick count that wrapped still ages the sum correctly.
    if (gTotals.Valid && now - gTotals.Tick < kTotalsLifetimeMs) return gTotals.Sum;
    // The cache is stamped before the drivers are asked, so a sum built from failed requests is
    // still reused for the full lifetime.
    gTotals.Valid = true;
    gTotals.Tick = now;
    gTotals.Sum = TNATStatistics{};
    for (DWORD index : AdapterIndexes()) {
        TNATStatistics one{};
        DWORD size = sizeof one;
        // An interface whose request fails or answers short is left out of the sum.
        if (NATControl(kIoctlNatInterfaceStatistics, &index, sizeof index, &one, &size) &&
            size >= sizeof one)
            Add(&gTotals.Sum, one);
    }
    return gTotals.Sum;
}

void ResetNATTotals() { gTotals = TotalsCache{}; }

// Needs an open NAT handle; it neither opens one nor uses the held handle.
bool EnumNATMapping(HANDLE nat, const TNATMapping& in, TNATMapping* out) {
    platform::DeviceIo* io = Devices();
    if (!io || nat == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    return io->DeviceIoControl(nat, kIoctlNatEnumMapping, &in, sizeof in, out, sizeof *out,
                               &returned) != 0;
}

// Returns false only when no handle could be had. A first request that fails still gives true,
// with nothing visited.
bool WalkNATMappings(const std::function<void(const TNATMapping&)>& visit) {
    const bool opened = gHeldNat == INVALID_HANDLE_VALUE;
    const HANDLE nat = opened ? OpenNat() : gHeldNat;
    if (nat == INVALID_HANDLE_VALUE) return false;
    TNATMapping in{};
    TNATMapping out{};
    for (uint32_t counter = 0;;) {
        if (!EnumNATMapping(nat, in, &out)) break;
        // Records with Present 0 are stepped over but still advance the counter; a null `visit`
        // only walks.
        if (out.Present != 0 && visit) visit(out);
        ++counter;
        in = out;
        in.Index = counter;
        out.Index = counter;
        if (out.MoreFollow == 0) break;
    }
    // Only a handle opened here is closed; a held one stays open.
    if (opened) Devices()->CloseHandle(nat);
    return true;
}
