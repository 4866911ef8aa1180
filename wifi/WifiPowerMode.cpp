// The Wi-Fi adapter's 802.11 power mode: through the NDISUIO OID, and on HTC drivers also
// their own registry value. A session switches it to CAM; the mode the driver had is kept
// in the live state record first and given back at the stop, or at start-up after a crash.
#include <string>

#include "core/RegistryHelpers.h"
#include "drivers/LiveStateRecord.h"
#include "platform/DeviceIo.h"
#include "platform/DeviceRecords.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "wifi/Wifi.h"
#include "wifi/WifiAdapter.h"
#include "wifi/WifiVendor.h"

using platform::Widen;

namespace {

// Default for the HTC registry read; it matches none of the htc values in kPowerModes, so getting
// it back means the driver has no HTC value to go by.
constexpr uint32_t kNoHtcValue = 99;

// A power mode number is its position in kPowerModes; each entry pairs that number with the NDIS
// value and the HTC registry value for the same mode.
struct PowerMode {
    const char16_t* name;
    uint32_t ndis;
    uint32_t htc;
};
constexpr PowerMode kPowerModes[] = {{u"CAM", platform::kPowerModeCAM, 1},
                                     {u"MAXSave", platform::kPowerModeMaxSave, 2},
                                     {u"FastSave", platform::kPowerModeFastSave, 0}};

}  // namespace

bool TZLVNWifi::NdisPowerMode(uint32_t code, uint32_t& data) {
    return NdisPowerModeOf(Adapter ? Adapter->FullName() : std::string(), code, data);
}

// Opens UIO1: for one OID request and closes it again before returning. data is both ways: it
// carries the value to set, and is overwritten with the driver's answer only when the request
// succeeds.
bool TZLVNWifi::NdisPowerModeOf(const std::string& adapter, uint32_t code, uint32_t& data) {
    if (!platform::IsInstalled() || !platform::Sys().deviceIo) return false;
    platform::DeviceIo& io = *platform::Sys().deviceIo;
    const platform::HANDLE device =
        io.CreateFile(u"UIO1:", platform::GENERIC_READ | platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING);
    if (device == 0 || device == platform::INVALID_HANDLE_VALUE) return false;
    const std::u16string name = Widen(adapter);
    platform::NdisuioOidRecord record{};
    record.oid = platform::OID_802_11_POWER_MODE;
    record.deviceName = name.c_str();
    record.data = data;
    platform::DWORD returned = 0;
    const bool ok = io.DeviceIoControl(device, code, &record, sizeof record, &record, sizeof record, &returned);
    io.CloseHandle(device);
    if (ok) data = record.data;
    return ok;
}

bool TZLVNWifi::SetPowerMode(uint32_t mode, bool recorded) {
    // A mode outside the table is refused before anything is logged or written.
    if (mode >= std::size(kPowerModes)) return false;
    const PowerMode& wanted = kPowerModes[mode];
    LogInfo(u"Power Mode (WM) --> " + std::u16string(wanted.name), 0);
    uint32_t data = wanted.ndis;
    const bool ok = NdisPowerMode(platform::IOCTL_NDISUIO_SET_OID_VALUE, data);
    LogInfo(ok ? u"- Success" : u"- Fail", 0);
    // The result stays that of the NDIS request; the HTC registry write does not change it.
    if (Vendor && Vendor->HasHTCPowerMode()) {
        LogInfo(u"Power Mode (HTC) --> " + std::u16string(wanted.name), 0);
        const std::string path = DriverValuePath("HTCPowerMode");
        // With recorded, the write goes through the member RegWriteDWord between
        // BeginRegistryUpdate and EndRegistryUpdate; otherwise the global RegWriteDWord is called
        // directly.
        if (!path.empty() && !recorded) {
            ::RegWriteDWord(path, wanted.htc);
        } else if (!path.empty()) {
            BeginRegistryUpdate();
            RegWriteDWord(path, wanted.htc);
            EndRegistryUpdate();
        }
    }
    return ok;
}

bool TZLVNWifi::GetPowerMode(uint32_t& mode) {
    mode = kWifiPowerCAM;
    const std::string path = DriverValuePath("HTCPowerMode");
    // An empty path and a missing value both give kNoHtcValue, so the NDIS query decides.
    const uint32_t htc = path.empty() ? kNoHtcValue : RegReadDWord(path, kNoHtcValue);
    if (htc == kNoHtcValue) {
        uint32_t data = 0;
        if (!NdisPowerMode(platform::IOCTL_NDISUIO_QUERY_OID_VALUE, data)) return false;
        // A driver value outside the table leaves mode at kWifiPowerCAM, and the call still
        // succeeds.
        if (data < std::size(kPowerModes)) mode = data;
        return true;
    }
    // For example, an HTC value of 2 gives mode 1 (MAXSave); an unknown HTC value leaves
    // kWifiPowerCAM.
    for (uint32_t m = 0; m < std::size(kPowerModes); ++m)
        if (kPowerModes[m].htc == htc) mode = m;
    return true;
}

void TZLVNWifi::KeepPowerMode() {
    if (!Adapter) return;
    uint32_t data = 0;
    if (!NdisPowerMode(platform::IOCTL_NDISUIO_QUERY_OID_VALUE, data)) return;
    // Keeps the driver's raw NDIS value as decimal text, not the table position, under a key per
    // adapter full name.
    LiveStateRecord::Keep(LiveStateRecord::kWifiPowerModePrefix + Adapter->FullName(), std::to_string(data));
}

// nullopt when nothing usable was kept; otherwise whether the driver now has the kept mode.
std::optional<bool> TZLVNWifi::GiveBackPowerMode(const std::string& adapter) {
    const std::string key = LiveStateRecord::kWifiPowerModePrefix + adapter;
    const std::optional<std::string> kept = LiveStateRecord::Kept(key);
    if (!kept) return std::nullopt;
    uint32_t wanted = 0;
    // One to nine decimal digits keep the value within uint32_t. "2" gives 2; "12a" is invalid,
    // and its record is dropped.
    bool valid = !kept->empty() && kept->size() < 10;
    for (char c : *kept) {
        if (c < '0' || c > '9') valid = false;
        if (valid) wanted = wanted * 10 + static_cast<uint32_t>(c - '0');
    }
    if (!valid) {
        LiveStateRecord::Forget(key);
        return std::nullopt;
    }
    uint32_t now = 0;
    // The set request is sent only when the query fails or reports a different value.
    bool ok = NdisPowerModeOf(adapter, platform::IOCTL_NDISUIO_QUERY_OID_VALUE, now) && now == wanted;
    if (!ok) {
        uint32_t data = wanted;
        ok = NdisPowerModeOf(adapter, platform::IOCTL_NDISUIO_SET_OID_VALUE, data);
    }
    LogInfo(u"Power Mode (WM) given back: " + Widen(adapter) + u" " + Widen(*kept) +
                (ok ? u" - Success" : u" - Fail"),
            0);
    // On failure the record stays, so a later call tries again.
    if (ok) LiveStateRecord::Forget(key);
    return ok;
}
