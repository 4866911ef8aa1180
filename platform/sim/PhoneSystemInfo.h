#pragma once
// System facts from the device profile, and the shell's cursor and clipboard kept in
// memory where tests (and the phone control tool) can look at them.
// Failable calls: "SystemParametersInfo", "LoadCursor", "SetClipboardData".
#include <mutex>

#include "platform/SystemInfo.h"

namespace platform::sim {

class Faults;
struct DeviceProfile;

class PhoneSystemInfo : public SystemInfo {
public:
    static constexpr HANDLE kWaitCursor = 0x7F02;  // IDC_WAIT

    PhoneSystemInfo(const DeviceProfile& profile, Faults* faults = nullptr);

    bool GetOEMInfo(std::u16string* text) override;
    WORD GetUserDefaultUILanguage() override;
    ScreenMetrics GetScreenMetrics() override;
    HANDLE LoadWaitCursor() override;
    void SetCursor(HANDLE cursor) override;
    void ShowCursor(bool show) override;
    void ReleaseCapture() override;
    void DestroyCursor(HANDLE cursor) override;
    bool SetClipboardText(const std::u16string& text) override;
    std::u16string GetClipboardText() override;

    struct CursorState {
        HANDLE current = 0;
        int showCount = 0;  // ShowCursor(true) calls
        int hideCount = 0;  // ShowCursor(false) calls
        int displayCount = 0;  // shows minus hides, as the shell counts them
        bool WaitCursorShown() const { return current == kWaitCursor && displayCount > 0; }
    };
    CursorState Cursor() const;
    int ClipboardSetCount() const;

private:
    bool Failing(const char* call);

    std::u16string oem_;
    WORD language_;
    ScreenMetrics screen_;
    Faults* faults_;
    mutable std::mutex mutex_;
    CursorState cursor_;
    std::u16string clipboard_;
    int clipboardSets_ = 0;
};

}  // namespace platform::sim
