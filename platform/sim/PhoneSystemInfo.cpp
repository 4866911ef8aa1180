/*
 * Serves the OEM text, UI language and screen metrics copied from the device profile. It also
 * records the cursor and clipboard calls in memory, under one mutex, so tests can read them back
 * through Cursor and ClipboardSetCount.
 */
#include "platform/sim/PhoneSystemInfo.h"

#include "platform/Text.h"
#include "platform/sim/DeviceProfile.h"
#include "platform/sim/Faults.h"

namespace platform::sim {

// Copies the profile's values, so later changes to the profile are not seen.
PhoneSystemInfo::PhoneSystemInfo(const DeviceProfile& profile, Faults* faults)
    : oem_(FromUtf8(profile.oem)),
      language_(profile.uiLanguage),
      screen_(profile.screen),
      faults_(faults) {}

bool PhoneSystemInfo::Failing(const char* call) { return faults_ && faults_->ShouldFail(call); }

bool PhoneSystemInfo::GetOEMInfo(std::u16string* text) {
    if (!text || Failing("SystemParametersInfo")) return false;
    // The shell's buffer holds 256 bytes: 127 characters and the terminating zero.
    *text = oem_.substr(0, 127);
    return true;
}

WORD PhoneSystemInfo::GetUserDefaultUILanguage() { return language_; }

ScreenMetrics PhoneSystemInfo::GetScreenMetrics() { return screen_; }

// An injected failure returns handle 0.
HANDLE PhoneSystemInfo::LoadWaitCursor() { return Failing("LoadCursor") ? 0 : kWaitCursor; }

void PhoneSystemInfo::SetCursor(HANDLE cursor) {
    std::lock_guard lock(mutex_);
    cursor_.current = cursor;
}

void PhoneSystemInfo::ShowCursor(bool show) {
    std::lock_guard lock(mutex_);
    if (show) {
        ++cursor_.showCount;
        ++cursor_.displayCount;
    } else {
        ++cursor_.hideCount;
        // Hides can outnumber shows and leave displayCount negative; WaitCursorShown then stays
        // false until enough shows bring it above 0.
        --cursor_.displayCount;
    }
}

// No capture or cursor resources are kept here, so these two calls do nothing.
void PhoneSystemInfo::ReleaseCapture() {}

void PhoneSystemInfo::DestroyCursor(HANDLE) {}

bool PhoneSystemInfo::SetClipboardText(const std::u16string& text) {
    // The fault check runs before the lock, and a failed call leaves the clipboard and its count
    // unchanged.
    if (Failing("SetClipboardData")) return false;
    std::lock_guard lock(mutex_);
    clipboard_ = text;
    ++clipboardSets_;
    return true;
}

std::u16string PhoneSystemInfo::GetClipboardText() {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

PhoneSystemInfo::CursorState PhoneSystemInfo::Cursor() const {
    std::lock_guard lock(mutex_);
    return cursor_;
}

int PhoneSystemInfo::ClipboardSetCount() const {
    std::lock_guard lock(mutex_);
    return clipboardSets_;
}

}  // namespace platform::sim
