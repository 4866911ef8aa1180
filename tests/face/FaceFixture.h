#pragma once
// The basic face in a real main window over a throw-away phone: the build's language and
// skin files, a screen of the test's choosing, every engine object of the program's table
// created, loaded, recovered and initialised in start-up's order, and the session status
// linked to the face as start-up links it.
//
// The engine keeps the phone's virtual loop and clock (Qt only hosts the widgets), so a
// session starts, ticks its statistics and stops as virtual time runs: phone.AdvanceBy
// moves it on, phone.Pump handles what is posted. Questions are answered through their
// test seam; nothing waits on the wall clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Application.h"
#include "platform/SystemInfo.h"
#include "tests/support/TestPhone.h"

namespace kit {
class Control;
}
class TZLVNMainWindow;
class TZLVNProfile;
class TZLVNUIBasic;

namespace facetest {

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

class FaceTest : public ::testing::Test {
protected:
    FaceTest();
    ~FaceTest() override;

    // Before Start: the language ("english", "german") and the screen the window is built for.
    void SetLanguage(const std::string& name);
    void SetScreen(int width, int height, int dpi);
    // The line up and the Wi-Fi radio on with a stored ad-hoc network, as a Cellular to
    // Wifi session needs them on the generic phone. Before Start.
    void PrepareCellularToWifi();
    // Builds the window, creates and loads the engine objects, runs `profiles` (the
    // options exist then), initialises the objects and links them; shows the window.
    void Start(const std::function<void()>& profiles = {});
    // Creates a profile and puts it into slot 1..5 with the button picture set `kind`.
    // The session uses the stored ad-hoc network as it is.
    TZLVNProfile* AddProfile(int slot, const std::string& name, const std::string& source,
                             const std::string& target, const std::string& kind);
    // Writes <build>/screenshots/face-<name>.png of the main window as shown now.
    void Snapshot(const std::string& name);
    void ProcessEvents();
    // The phone's battery: charge and temperature in tenths of a degree Celsius.
    void SetBattery(double percent, double temperature = 280, bool present = true);

    TZLVNUIBasic& Face();
    TZLVNMainWindow& Window() { return *window; }
    std::vector<std::string> LogLines() const { return log; }

    TestPhone phone;
    ScreenOverride screen;
    std::unique_ptr<kit::Application> app;
    std::unique_ptr<TZLVNMainWindow> window;
    // Closes the window asked for (the Quit button) instead of running the shut-down.
    int closeRequests = 0;

private:
    void WaitForWorkers();
    std::vector<std::string> log;
    platform::HWND logWindow = 0;
    bool started = false;
};

// Every visible control of `root` lies inside its visible parent and no two visible
// siblings overlap; labels' texts fit their width. Empty when all is well.
std::string LayoutFaults(kit::Control& root);

}  // namespace facetest
