// ActiveSync and the cabinet installer: what the desktop side does on the phone.
#include "platform/sim/device/DeviceWorld.h"

#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/sim/device/DeviceWorldText.h"
#include "platform/sim/net/RegistryAccess.h"

namespace platform::sim::device {

using namespace devtext;

// ---- ActiveSync ----------------------------------------------------------------------

bool DeviceWorld::Synchronizing() const {
    return net::RegistryAccess(registry_).ReadDword(kActiveSyncKey, "Synchronizing").value_or(0) == 1;
}

void DeviceWorld::SetSynchronizing(bool on) {
    std::lock_guard lock(mutex_);
    if (!on) stopPending_ = false;
    WriteStateDword(kActiveSyncKey, "Synchronizing", on ? 1 : 0);
}

HRESULT DeviceWorld::RequestActiveSyncStop() {
    std::lock_guard lock(mutex_);
    if (stopMode_ == ActiveSyncStopMode::Refuse) return E_FAIL;
    if (stopMode_ == ActiveSyncStopMode::Normal && Synchronizing() && !stopPending_) {
        stopPending_ = true;
        stopRequestTick_ = clock_.GetTickCount();
    }
    return S_OK;
}

void DeviceWorld::SetActiveSyncStopMode(ActiveSyncStopMode mode, DWORD delayMs) {
    std::lock_guard lock(mutex_);
    stopMode_ = mode;
    stopDelayMs_ = delayMs;
    if (mode != ActiveSyncStopMode::Normal) stopPending_ = false;
    SaveLocked({{"activesync.stop", ActiveSyncStopModeName(mode)}, {"activesync.delay", std::to_string(delayMs)}});
}

// ---- cabinet installer ---------------------------------------------------------------

bool DeviceWorld::InstallCabinet(std::u16string_view path, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    // A cabinet file starts with "MSCF"; the installer refuses anything else.
    if (bytes.size() < 4 || bytes.substr(0, 4) != "MSCF") return false;
    installed_.push_back(ToUtf8(path));
    // The vendor driver package brings the Wi-Fi driver release that supports ad-hoc
    // networks properly.
    if (net::RegistryAccess(registry_).KeyExists(kSamsungWifiKey)) {
        net::RegistryAccess(registry_).WriteString(kSamsungWifiKey, "ReleaseVersion", "0.3.15");
    }
    SaveLocked(StateLocked());
    return true;
}

std::vector<std::string> DeviceWorld::Installed() const {
    std::lock_guard lock(mutex_);
    return installed_;
}

}  // namespace platform::sim::device
