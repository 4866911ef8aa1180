#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "KitTestSupport.h"
#include "kit/Application.h"
#include "platform/Platform.h"

namespace kittest {
namespace {
FakeSystemInfo* gPhone = nullptr;
}

FakeSystemInfo& Phone() { return *gPhone; }

void SetScreen(int width, int height, int dpi, int menuBarHeight) {
    gPhone->metrics = platform::ScreenMetrics{width, height, menuBarHeight, dpi, dpi};
}

}  // namespace kittest

namespace {
// Every test starts on the standard phone screen.
class ScreenReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { kittest::SetScreen(240, 320, 96); }
};
}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless the caller picked a platform (e.g. xcb under Xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    kittest::FakeSystemInfo phone;
    kittest::gPhone = &phone;
    platform::Services services;
    services.system = &phone;
    platform::Install(services);
    kit::Application app(argc, argv);
    app.InstallServices();
    testing::UnitTest::GetInstance()->listeners().Append(new ScreenReset);  // gtest owns it
    return RUN_ALL_TESTS();
}
