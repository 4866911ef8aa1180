/*
 * Serves the engine's stream devices from the host. One handler class per device turns a control
 * code and its byte buffers into calls on HostSharing or HostLinks, and RegisterHostDrivers
 * installs them under their device names. Counters are written in host byte order, while addresses
 * and ports go out most significant byte first. Failures that carry a reason are passed to the
 * notice sink before the error code is returned.
 */
#include "platform/host/HostDrivers.h"

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "platform/DeviceRecords.h"
#include "platform/host/HostLinks.h"
#include "platform/sim/net/DeviceFiles.h"
#include "platform/sim/net/NetDrivers.h"

namespace platform::host {
namespace {

using platform::sim::net::DeviceHandler;
namespace simnet = platform::sim::net;

// Put32 and Put64 copy in host byte order.
void Put32(BYTE* at, uint32_t value) { std::memcpy(at, &value, 4); }
void Put64(BYTE* at, uint64_t value) { std::memcpy(at, &value, 8); }
// Most significant byte first: 0x0A000001 is written as 0A 00 00 01.
void PutAddress(BYTE* at, uint32_t a) {
    at[0] = BYTE(a >> 24);
    at[1] = BYTE(a >> 16);
    at[2] = BYTE(a >> 8);
    at[3] = BYTE(a);
}
void PutPort(BYTE* at, uint16_t port) {
    at[0] = BYTE(port >> 8);
    at[1] = BYTE(port);
}
// Callers check that at least 4 bytes are there.
uint32_t Get32(std::span<const BYTE> in) {
    uint32_t value;
    std::memcpy(&value, in.data(), 4);
    return value;
}

// The first zero-terminated UTF-16 text of a request, narrowed.
std::string FirstText(std::span<const BYTE> in) {
    std::string text;
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(in[i] | in[i + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
    }
    return text;
}

class NatDevice : public DeviceHandler {
public:
    NatDevice(HostSharing& sharing, NoticeSink notices) : sharing_(sharing), notices_(std::move(notices)) {}

    std::string CallName(DWORD code) const override {
        switch (code) {
            case simnet::IOCTL_NAT_SET_ENABLED: return "SetNATEnabled";
            case simnet::IOCTL_NAT_GET_INTERFACE_STATISTICS: return "GetNATInterfaceStatistics";
            case simnet::IOCTL_NAT_ENUM_MAPPING: return "EnumNATMapping";
            default: return DeviceHandler::CallName(code);
        }
    }

    DWORD Control(HANDLE, DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD* returned) override {
        switch (code) {
            // Any nonzero first word enables.
            case simnet::IOCTL_NAT_SET_ENABLED: {
                if (in.size() < 4) return ERROR_INVALID_PARAMETER;
                std::string error;
                if (sharing_.SetNat(Get32(in) != 0, &error)) return ERROR_SUCCESS;
                if (notices_) notices_({HostNotice::Kind::Error, error});
                return ERROR_GEN_FAILURE;
            }
            // The first word is the interface index; an unknown one gives ERROR_NOT_FOUND. The
            // record holds two 32-bit counts, then six 64-bit counters from offset 8 to 48.
            case simnet::IOCTL_NAT_GET_INTERFACE_STATISTICS: {
                if (in.size() < 4) return ERROR_INVALID_PARAMETER;
                if (out.size() < simnet::kNatStatisticsSize) return ERROR_INSUFFICIENT_BUFFER;
                auto t = sharing_.Totals(static_cast<int>(Get32(in)));
                if (!t) return ERROR_NOT_FOUND;
                std::array<BYTE, simnet::kNatStatisticsSize> record{};
                Put32(&record[0], t->mappings);
                Put32(&record[4], t->inbound);
                Put64(&record[8], t->bytesOut);
                Put64(&record[16], t->bytesIn);
                Put64(&record[24], t->packetsOut);
                Put64(&record[32], t->packetsIn);
                Put64(&record[40], t->rejectedOut);
                Put64(&record[48], t->rejectedIn);
                std::memcpy(out.data(), record.data(), record.size());
                *returned = static_cast<DWORD>(record.size());
                return ERROR_SUCCESS;
            }
            case simnet::IOCTL_NAT_ENUM_MAPPING: {
                if (in.size() < simnet::kNatMappingSize) return ERROR_INVALID_PARAMETER;
                if (out.size() < simnet::kNatMappingSize) return ERROR_INSUFFICIENT_BUFFER;
                const uint32_t index = Get32(in);
                // A walk starts at 0: that call takes the snapshot the rest of the walk reads.
                size_t count = 0;
                const std::optional<NatConnection> found = sharing_.ConnectionAt(index, index == 0, &count);
                std::array<BYTE, simnet::kNatMappingSize> record{};
                Put32(&record[0], index);
                // An empty snapshot at index 0 succeeds with a record holding only the index, so
                // an empty walk ends without ERROR_NO_MORE_ITEMS.
                if (count == 0 && index == 0) {
                    std::memcpy(out.data(), record.data(), record.size());
                    *returned = static_cast<DWORD>(record.size());
                    return ERROR_SUCCESS;
                }
                // Any index past the snapshot ends the walk.
                if (!found) return ERROR_NO_MORE_ITEMS;
                const NatConnection& c = *found;
                // Whether more entries follow: with 3 entries, indexes 0 and 1 write 1 and index 2
                // writes 0.
                Put32(&record[4], index + 1 < count ? 1 : 0);
                Put32(&record[20], 1);
                record[28] = c.protocol;
                PutAddress(&record[32], c.privateAddress);
                PutPort(&record[36], c.privatePort);
                PutAddress(&record[40], c.publicAddress);
                PutPort(&record[44], c.publicPort);
                PutAddress(&record[48], c.remoteAddress);
                PutPort(&record[52], c.remotePort);
                // 0 for an inbound connection, 1 for an outbound one.
                record[56] = c.inbound ? 0 : 1;
                std::memcpy(out.data(), record.data(), record.size());
                *returned = static_cast<DWORD>(record.size());
                return ERROR_SUCCESS;
            }
            default: return ERROR_NOT_SUPPORTED;
        }
    }

private:
    HostSharing& sharing_;
    NoticeSink notices_;
};

class IpDevice : public DeviceHandler {
public:
    IpDevice(HostLinks& links, HostSharing& sharing, NoticeSink notices)
        : links_(links), sharing_(sharing), notices_(std::move(notices)) {}

    std::string CallName(DWORD code) const override {
        if (code == simnet::IOCTL_IP_FORWARDING_ON || code == simnet::IOCTL_IP_FORWARDING_OFF)
            return "SetForwardingEnabled";
        return DeviceHandler::CallName(code);
    }

    // Enabling needs exactly the session's two link names; disabling passes an empty list. The
    // output is one zero word.
    DWORD Control(HANDLE, DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD* returned) override {
        if (code != simnet::IOCTL_IP_FORWARDING_ON && code != simnet::IOCTL_IP_FORWARDING_OFF)
            return ERROR_NOT_SUPPORTED;
        if (in.size() < 4) return ERROR_INVALID_PARAMETER;
        if (out.size() < 4) return ERROR_INSUFFICIENT_BUFFER;
        const bool on = code == simnet::IOCTL_IP_FORWARDING_ON;
        std::string error;
        // Never the global switch: it resets other settings of every link.
        const std::vector<std::string> names = on ? sharing_.SessionLinks() : std::vector<std::string>{};
        if (on && names.size() != 2) error = "the session's two interfaces are not on this host";
        // A refusal from SetForwarding that gives no reason is still reported, as "forwarding
        // failed".
        if (error.empty() && !links_.SetForwarding(names, on, &error) && error.empty()) error = "forwarding failed";
        if (!error.empty()) {
            if (notices_) notices_({HostNotice::Kind::Error, error});
            // After a failed enable, forwarding is set off again with the same empty list that the
            // off code uses.
            if (on) links_.SetForwarding({}, false, nullptr);
            return ERROR_GEN_FAILURE;
        }
        Put32(out.data(), 0);
        *returned = 4;
        return ERROR_SUCCESS;
    }

private:
    HostLinks& links_;
    HostSharing& sharing_;
    NoticeSink notices_;
};

class NdisDevice : public DeviceHandler {
public:
    NdisDevice(HostLinks& links, NoticeSink notices) : links_(links), notices_(std::move(notices)) {}

    std::string CallName(DWORD code) const override {
        switch (code) {
            case simnet::IOCTL_NDIS_REBIND_ADAPTER: return "NdisRebindAdapter";
            case simnet::IOCTL_NDIS_BIND_PROTOCOL: return "NdisBindProtocol";
            case simnet::IOCTL_NDIS_UNBIND_PROTOCOL: return "NdisUnbindProtocol";
            default: return DeviceHandler::CallName(code);
        }
    }

    // Only rebind is served; the adapter name is the request's first UTF-16 text. A failure
    // returns ERROR_FILE_NOT_FOUND, with a notice only when the reason is not empty.
    DWORD Control(HANDLE, DWORD code, std::span<const BYTE> in, std::span<BYTE>, DWORD*) override {
        if (code != simnet::IOCTL_NDIS_REBIND_ADAPTER) return ERROR_NOT_SUPPORTED;
        const std::string name = FirstText(in);
        if (name.empty()) return ERROR_INVALID_PARAMETER;
        std::string error;
        if (links_.Rebind(name, &error)) return ERROR_SUCCESS;
        if (notices_ && !error.empty()) notices_({HostNotice::Kind::Error, error});
        return ERROR_FILE_NOT_FOUND;
    }

private:
    HostLinks& links_;
    NoticeSink notices_;
};

// The one client of a network function that is always one.
class UsbFunctionDevice : public DeviceHandler {
public:
    // next_ holds a per-handle cursor for the client enumeration.
    DWORD Open(HANDLE handle, DWORD, DWORD) override {
        next_[handle] = 0;
        return ERROR_SUCCESS;
    }
    void Close(HANDLE handle) override { next_.erase(handle); }

    DWORD Control(HANDLE handle, DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD* returned) override {
        switch (code) {
            // Setup rewinds the cursor, so only the first enumerate after it returns the client
            // and later ones give ERROR_NO_MORE_ITEMS.
            case IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS_SETUP: next_[handle] = 0; return ERROR_SUCCESS;
            case IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS:
                if (next_[handle]++ > 0) return ERROR_NO_MORE_ITEMS;
                return Client(out, returned);
            case IOCTL_UFN_GET_CURRENT_CLIENT: return Client(out, returned);
            case IOCTL_UFN_CHANGE_CURRENT_CLIENT:
                // Only a switch to "RNDIS", the current client, is accepted.
                return FirstText(in) == "RNDIS" ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
            default: return ERROR_NOT_SUPPORTED;
        }
    }

private:
    // The record is zeroed first, which leaves both texts zero-terminated; the name sits at 0 and
    // the description at its own offset.
    static DWORD Client(std::span<BYTE> out, DWORD* returned) {
        if (out.size() < kUfnClientRecordSize) return ERROR_INSUFFICIENT_BUFFER;
        std::fill(out.begin(), out.begin() + kUfnClientRecordSize, BYTE(0));
        auto put = [&](size_t at, std::u16string_view text) {
            for (size_t i = 0; i < text.size(); ++i) {
                out[at + 2 * i] = BYTE(text[i] & 0xFF);
                out[at + 2 * i + 1] = BYTE(text[i] >> 8);
            }
        };
        put(0, u"RNDIS");
        put(kUfnClientDescriptionOffset, u"Network adapter (host network link)");
        *returned = static_cast<DWORD>(kUfnClientRecordSize);
        return ERROR_SUCCESS;
    }
    std::map<HANDLE, int> next_;
};

class DtptDevice : public DeviceHandler {
public:
    DWORD Control(HANDLE, DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD* returned) override {
        // The state is always reported as the word 0.
        if (code == IOCTL_DTPT_STATE) {
            if (out.size() < 4) return ERROR_INSUFFICIENT_BUFFER;
            Put32(out.data(), 0);
            *returned = 4;
            return ERROR_SUCCESS;
        }
        // Any code other than state or control also ends here, as ERROR_INVALID_PARAMETER rather
        // than ERROR_NOT_SUPPORTED.
        if (code != IOCTL_DTPT_CONTROL || in.size() < kDtptRequestSize) return ERROR_INVALID_PARAMETER;
        uint32_t words[3];
        std::memcpy(words, in.data(), sizeof words);
        // The third word of the request is the requested setting; only 0 succeeds.
        return words[2] == 0 ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
    }
};

}  // namespace

// A name already registered gets the host handler in place of the previous one. The USB function
// device is registered only when a name is given, and "UIO1:" is removed.
void RegisterHostDrivers(simnet::DeviceFiles& files, HostLinks& links, HostSharing& sharing,
                         const std::u16string& usbDevice, NoticeSink notices) {
    files.RegisterDevice(u"NAT0:", std::make_shared<NatDevice>(sharing, notices));
    files.RegisterDevice(u"IPD0:", std::make_shared<IpDevice>(links, sharing, notices));
    files.RegisterDevice(u"NDS0:", std::make_shared<NdisDevice>(links, notices));
    files.RegisterDevice(u"DPT0:", std::make_shared<DtptDevice>());
    if (!usbDevice.empty()) files.RegisterDevice(usbDevice, std::make_shared<UsbFunctionDevice>());
    files.UnregisterDevice(u"UIO1:");
}

}  // namespace platform::host
