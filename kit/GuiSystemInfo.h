#pragma once
// The system services as the GUI gives them: the wait cursor becomes Qt's override
// cursor and the clipboard Qt's clipboard; every call is passed on to the wrapped
// services too (the simulated phone records them), and everything else is theirs.
#include "platform/SystemInfo.h"

namespace kit {

class GuiSystemInfo : public platform::SystemInfo {
public:
    // `inner` may be null: defaults then stand in for the phone's answers.
    explicit GuiSystemInfo(platform::SystemInfo* inner);
    ~GuiSystemInfo() override;

    bool GetOEMInfo(std::u16string* text) override;
    platform::WORD GetUserDefaultUILanguage() override;
    platform::ScreenMetrics GetScreenMetrics() override;

    platform::HANDLE LoadWaitCursor() override;
    void SetCursor(platform::HANDLE cursor) override;
    void ShowCursor(bool show) override;
    void ReleaseCapture() override;
    void DestroyCursor(platform::HANDLE cursor) override;

    bool SetClipboardText(const std::u16string& text) override;
    std::u16string GetClipboardText() override;

    bool WaitCursorShown() const { return waitShown_; }

private:
    platform::SystemInfo* inner_;
    bool waitShown_ = false;
};

}  // namespace kit
