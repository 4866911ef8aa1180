#pragma once
// A throw-away phone with the build's language and skin files, a screen of the test's
// choosing, the GUI's loop and services over the phone's, the options, languages, skin
// and question dialog as start-up makes them. Questions and edit windows are answered
// through their test seams; nothing waits on the wall clock.
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "kit/Application.h"
#include "platform/SystemInfo.h"
#include "tests/support/TestPhone.h"

namespace kit {
class Edit;
class Form;
}  // namespace kit

namespace viewstest {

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

struct ScreenShape {
    const char* name;
    int width;
    int height;
    int dpi;
};
// 240 x 320, 480 x 640 at 192 DPI, 320 x 240.
extern const ScreenShape kScreenShapes[3];

class ViewsTest : public ::testing::Test {
protected:
    // `language`: "english" or "german", stored before the languages load.
    explicit ViewsTest(const std::string& language = "english");
    ~ViewsTest() override;

    // The screen from now on (forms built afterwards take it).
    void SetScreen(int width, int height, int dpi);
    // Writes <build>/screenshots/<name>.png of the form as it is shown now.
    void Snapshot(kit::Form& form, const std::string& name);
    // Lets Qt handle what is queued (paints, posted closes).
    void ProcessEvents();

    TestPhone phone;
    ScreenOverride screen;
    std::unique_ptr<kit::Application> app;
};

// Types text into an edit as key presses (each one a change the edit's filters see).
void TypeInto(kit::Edit& edit, const std::u16string& text);
// Every visible child of the form lies inside the form's client area and its text, if
// any, fits its width; empty when all is well, else the names of the offenders.
std::string ClippedControls(kit::Form& form);

}  // namespace viewstest
