#include "kit/Application.h"

#include <QApplication>

#include "kit/Form.h"
#include "kit/GuiSystemInfo.h"
#include "kit/QtMessageLoop.h"
#include "kit/ScreenStyle.h"

namespace kit {

Application::Application(int& argc, char** argv) {
    if (!QApplication::instance()) {
        // Layouts are scaled by the program from the phone's DPI; Qt must not scale again.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::Floor);
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // Arrows, check boxes and scroll bars follow the phone screen's DPI.
    QApplication::setStyle(new ScreenStyle);  // the application owns it
    // Windows close through the program's shut-down, never by Qt on its own.
    QApplication::setQuitOnLastWindowClosed(false);
    loop_ = std::make_unique<QtMessageLoop>();
}

Application::~Application() {
    if (installed_) platform::Install(previous_);
    system_.reset();
    loop_.reset();
    app_.reset();
}

void Application::InstallServices() {
    if (installed_) return;
    previous_ = platform::IsInstalled() ? platform::Sys() : platform::Services{};
    platform::Services services = previous_;
    system_ = std::make_unique<GuiSystemInfo>(previous_.system);
    services.loop = loop_.get();
    services.system = system_.get();
    platform::Install(services);
    installed_ = true;
}

int Application::Run() { return loop_->Run(); }

void StartupFinished(Form& mainForm) {
    if (qEnvironmentVariable("ZELVANET_QUIT_AFTER_STARTUP") != QLatin1String("1")) return;
    if (mainForm.isVisible()) mainForm.PostClose();
    else mainForm.closeAfterShow_ = true;
}

}  // namespace kit
