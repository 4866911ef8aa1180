#pragma once
// The GUI test environment: one QApplication on the offscreen platform with the kit's
// loop and a phone screen the tests can change.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <functional>

#include "platform/SystemInfo.h"

namespace kittest {

class FakeSystemInfo : public platform::SystemInfo {
public:
    platform::ScreenMetrics metrics;
    std::u16string clipboard;
    int cursorSets = 0;

    bool GetOEMInfo(std::u16string* text) override {
        *text = u"TEST PHONE";
        return true;
    }
    platform::WORD GetUserDefaultUILanguage() override { return 0x0409; }
    platform::ScreenMetrics GetScreenMetrics() override { return metrics; }
    platform::HANDLE LoadWaitCursor() override { return 32514; }
    void SetCursor(platform::HANDLE) override { ++cursorSets; }
    void ShowCursor(bool) override {}
    void ReleaseCapture() override {}
    void DestroyCursor(platform::HANDLE) override {}
    bool SetClipboardText(const std::u16string& text) override {
        clipboard = text;
        return true;
    }
    std::u16string GetClipboardText() override { return clipboard; }
};

// The phone screen every test starts from (240 x 320 at 96 DPI, bar 26).
FakeSystemInfo& Phone();
void SetScreen(int width, int height, int dpi, int menuBarHeight = 26);

// Pumps the Qt event loop until `done` holds or `timeoutMs` passed; the result of done.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

}  // namespace kittest
