/*
 * Stream drivers over DeviceWorld. Each Control checks the code and buffer sizes, copies the
 * request out of the caller's bytes, reads or changes state through DeviceWorld, and writes the
 * reply record with its length into *returned. Unknown codes give ERROR_NOT_SUPPORTED. UsbFnDriver
 * keeps one enumeration cursor per handle under mutex_: -1 at Open, 0 after the setup request,
 * then one step further for each client returned.
 */
#include "platform/sim/device/DeviceDrivers.h"

#include <cstring>

#include "platform/DeviceIo.h"
#include "platform/DeviceRecords.h"
#include "platform/Text.h"
#include "platform/sim/device/DeviceWorld.h"

namespace platform::sim::device {
namespace {

// A zero-terminated UTF-16 text of at most `most` units behind a caller's pointer.
std::u16string ReadName(const char16_t* text, size_t most) {
    std::u16string name;
    if (!text) return name;
    // Stops at the first zero or after most units, whichever comes first, so reading never goes
    // past most units.
    for (size_t i = 0; i < most && text[i] != 0; ++i) name.push_back(text[i]);
    return name;
}

void PutText(std::span<BYTE> out, size_t offset, size_t bytes, std::u16string_view text) {
    std::memset(out.data() + offset, 0, bytes);
    // Room is kept for a zero unit: a 64-byte field holds at most 31 characters and always ends in
    // zero.
    text = text.substr(0, bytes / 2 - 1);
    std::memcpy(out.data() + offset, text.data(), text.size() * 2);
}

DWORD PutClient(const UsbClient& client, std::span<BYTE> out, DWORD* returned) {
    // The size is checked before any write, so a short buffer leaves out and *returned untouched.
    if (out.size() < kUfnClientRecordSize) return ERROR_INSUFFICIENT_BUFFER;
    PutText(out, 0, kUfnClientNameBytes, FromUtf8(client.name));
    PutText(out, kUfnClientDescriptionOffset, kUfnClientDescriptionBytes, FromUtf8(client.description));
    *returned = kUfnClientRecordSize;
    return ERROR_SUCCESS;
}

}  // namespace

DWORD UioDriver::Control(HANDLE, DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD* returned) {
    if (code != IOCTL_NDISUIO_QUERY_OID_VALUE && code != IOCTL_NDISUIO_SET_OID_VALUE) return ERROR_NOT_SUPPORTED;
    if (in.size() < sizeof(NdisuioOidRecord) || out.size() < sizeof(NdisuioOidRecord)) return ERROR_INSUFFICIENT_BUFFER;
    NdisuioOidRecord record;
    // Copied with memcpy, so in needs no alignment for the record.
    std::memcpy(&record, in.data(), sizeof record);
    if (record.oid != OID_802_11_POWER_MODE) return ERROR_NOT_SUPPORTED;
    const std::string adapter = Narrow(ReadName(record.deviceName, 256));
    // The set path echoes the request record unchanged. The query path overwrites record.data with
    // the current mode before the record is copied back.
    if (code == IOCTL_NDISUIO_SET_OID_VALUE) {
        if (record.data > kPowerModeFastSave) return ERROR_INVALID_PARAMETER;
        // An adapter the world does not know gives ERROR_FILE_NOT_FOUND for both query and set.
        if (!world_.SetWifiPowerMode(adapter, record.data)) return ERROR_FILE_NOT_FOUND;
    } else if (!world_.WifiPowerMode(adapter, &record.data)) {
        return ERROR_FILE_NOT_FOUND;
    }
    std::memcpy(out.data(), &record, sizeof record);
    *returned = sizeof record;
    return ERROR_SUCCESS;
}

// Names the codes for fault points; any other code gets the base class's name.
std::string UioDriver::CallName(DWORD code) const {
    if (code == IOCTL_NDISUIO_QUERY_OID_VALUE) return "QueryOid";
    if (code == IOCTL_NDISUIO_SET_OID_VALUE) return "SetOid";
    return DeviceHandler::CallName(code);
}

DWORD DtptDriver::Control(HANDLE, DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD* returned) {
    if (code == IOCTL_DTPT_STATE) {
        if (out.size() < sizeof(DWORD)) return ERROR_INSUFFICIENT_BUFFER;
        // The reply is one DWORD, 1 when DTPT is on and 0 otherwise; no input is read.
        const DWORD on = world_.Dtpt() ? 1 : 0;
        std::memcpy(out.data(), &on, sizeof on);
        *returned = sizeof on;
        return ERROR_SUCCESS;
    }
    if (code != IOCTL_DTPT_CONTROL) return ERROR_NOT_SUPPORTED;
    if (in.size() != kDtptRequestSize) return ERROR_INVALID_PARAMETER;
    DWORD words[3];
    std::memcpy(words, in.data(), sizeof words);
    // The first word must be 6 and the second 0. A third word of 1 turns DTPT on and 0 turns it
    // off, and any other value is rejected.
    if (words[0] != 6 || words[1] != 0 || words[2] > 1) return ERROR_INVALID_PARAMETER;
    world_.SetDtpt(words[2] == 1);
    *returned = 0;
    return ERROR_SUCCESS;
}

std::string DtptDriver::CallName(DWORD code) const {
    if (code == IOCTL_DTPT_STATE) return "State";
    return code == IOCTL_DTPT_CONTROL ? "DTPT" : DeviceHandler::CallName(code);
}

DWORD UsbFnDriver::Open(HANDLE handle, DWORD, DWORD) {
    std::lock_guard lock(mutex_);
    // -1 marks a handle that has not sent the setup request, so NextClient refuses it.
    enumeration_[handle] = -1;
    return ERROR_SUCCESS;
}

void UsbFnDriver::Close(HANDLE handle) {
    std::lock_guard lock(mutex_);
    enumeration_.erase(handle);
}

DWORD UsbFnDriver::Control(HANDLE handle, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                           DWORD* returned) {
    switch (code) {
        case IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS_SETUP: {
            std::lock_guard lock(mutex_);
            // Setup restarts at the first client, even partway through an enumeration.
            enumeration_[handle] = 0;
            *returned = 0;
            return ERROR_SUCCESS;
        }
        case IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS: {
            // The client list is copied before mutex_ is taken, and the cursor indexes this copy.
            const auto clients = world_.UsbClients();
            std::lock_guard lock(mutex_);
            int& next = enumeration_[handle];
            if (next < 0) return ERROR_INVALID_PARAMETER;  // no setup request yet
            if (static_cast<size_t>(next) >= clients.size()) return ERROR_NO_MORE_ITEMS;
            const DWORD result = PutClient(clients[next], out, returned);
            // The cursor moves only on success, so a call whose buffer was too small can retry the
            // same client. With 3 clients, the cursor goes 0, 1, 2, and the next call gives
            // ERROR_NO_MORE_ITEMS.
            if (result == ERROR_SUCCESS) ++next;
            return result;
        }
        case IOCTL_UFN_GET_CURRENT_CLIENT: {
            auto current = world_.UsbCurrentClient();
            // With no current client the result is ERROR_NOT_FOUND; otherwise the record has the
            // same layout as NextClient's.
            if (!current) return ERROR_NOT_FOUND;
            return PutClient(*current, out, returned);
        }
        case IOCTL_UFN_CHANGE_CURRENT_CLIENT: {
            if (in.size() < kUfnClientNameBytes) return ERROR_INVALID_PARAMETER;
            std::u16string name;
            size_t i = 0;
            for (; i < kUfnClientNameBytes / 2; ++i) {
                char16_t unit;
                std::memcpy(&unit, in.data() + i * 2, 2);
                if (unit == 0) break;
                name.push_back(unit);
            }
            // The name must end in a zero within the field's units, so it is at most one unit
            // shorter than the field. An empty name is rejected as well.
            if (i == kUfnClientNameBytes / 2 || name.empty()) return ERROR_INVALID_PARAMETER;
            // A name the world refuses gives the same ERROR_INVALID_PARAMETER as a malformed
            // request.
            if (!world_.SetUsbClient(ToUtf8(name))) return ERROR_INVALID_PARAMETER;
            *returned = 0;
            return ERROR_SUCCESS;
        }
        default: return ERROR_NOT_SUPPORTED;
    }
}

std::string UsbFnDriver::CallName(DWORD code) const {
    switch (code) {
        case IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS_SETUP: return "StartEnum";
        case IOCTL_UFN_ENUMERATE_AVAILABLE_CLIENTS: return "NextClient";
        case IOCTL_UFN_GET_CURRENT_CLIENT: return "CurrentClient";
        case IOCTL_UFN_CHANGE_CURRENT_CLIENT: return "SetClient";
        default: return DeviceHandler::CallName(code);
    }
}

}  // namespace platform::sim::device
