#pragma once
// Small system facts and shell services: OEM text, UI language, screen metrics,
// wait cursor, clipboard.
#include <string>

#include "platform/Types.h"

namespace platform {

struct ScreenMetrics {
    int width = 240;          // system metric 0
    int height = 320;         // system metric 1
    int menuBarHeight = 26;   // system metric 15
    int dpiX = 96;
    int dpiY = 96;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // SystemParametersInfoW(SPI_GETOEMINFO): false when the call fails.
    virtual bool GetOEMInfo(std::u16string* text) = 0;
    virtual WORD GetUserDefaultUILanguage() = 0;
    virtual ScreenMetrics GetScreenMetrics() = 0;

    // The wait cursor as the shell gives it: load IDC_WAIT, make current, show; hide.
    virtual HANDLE LoadWaitCursor() = 0;  // 0 when it cannot be loaded
    virtual void SetCursor(HANDLE cursor) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual void ReleaseCapture() = 0;
    virtual void DestroyCursor(HANDLE cursor) = 0;

    // Replaces the clipboard with a Unicode text (CF_UNICODETEXT).
    virtual bool SetClipboardText(const std::u16string& text) = 0;
    virtual std::u16string GetClipboardText() = 0;
};

}  // namespace platform
