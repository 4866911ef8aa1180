#pragma once
// The application shell on a throw-away phone: the phone's language and skin files are
// installed from the build, the screen can be any size, and the GUI's loop and services
// are installed over the phone's for the test's lifetime.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/Application.h"
#include "platform/SystemInfo.h"
#include "tests/support/TestPhone.h"

namespace apptest {

// The phone's system facts with a screen of the test's choosing.
class ScreenOverride : public platform::SystemInfo {
public:
    platform::SystemInfo* inner = nullptr;
    std::optional<platform::ScreenMetrics> metrics;

    bool GetOEMInfo(std::u16string* text) override { return inner->GetOEMInfo(text); }
    platform::WORD GetUserDefaultUILanguage() override { return inner->GetUserDefaultUILanguage(); }
    platform::ScreenMetrics GetScreenMetrics() override {
        return metrics ? *metrics : inner->GetScreenMetrics();
    }
    platform::HANDLE LoadWaitCursor() override { return inner->LoadWaitCursor(); }
    void SetCursor(platform::HANDLE c) override { inner->SetCursor(c); }
    void ShowCursor(bool show) override { inner->ShowCursor(show); }
    void ReleaseCapture() override { inner->ReleaseCapture(); }
    void DestroyCursor(platform::HANDLE c) override { inner->DestroyCursor(c); }
    bool SetClipboardText(const std::u16string& t) override { return inner->SetClipboardText(t); }
    std::u16string GetClipboardText() override { return inner->GetClipboardText(); }
};

class AppTest : public ::testing::Test {
protected:
    AppTest();
    ~AppTest() override;

    // The screen from now on (forms built afterwards take it).
    void SetScreen(int width, int height, int dpi);
    // The phone as before its first start: start-up runs the first-run wizard.
    void ForgetFirstRun();
    // Stores the language choice, so that start-up does not ask for one.
    void ChooseLanguage(const std::string& name);
    // Main module initialisation and the main window with its start-up sequence.
    bool StartProgram();
    // Closes the main window (the shut-down sequence) when it is still up.
    void CloseProgram();
    // Runs the message loop as the program does, until the main window closed (a close
    // request must be on its way); false when that did not happen within `timeoutMs`.
    bool RunUntilClosed(int timeoutMs = 20000);

    TestPhone phone;
    ScreenOverride screen;
    std::unique_ptr<kit::Application> app;
};

// Pumps the Qt event loop until `done` holds or `timeoutMs` passed; the result of done.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// <build>/screenshots/<name>.png
QString ScreenshotPath(const std::string& name);

}  // namespace apptest
