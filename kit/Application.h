#pragma once
// The GUI's start: the QApplication (with Qt's own high-DPI scaling off, since the
// program scales its layouts itself), the Qt message loop and the GUI's system
// services, installed into platform::Sys() so that window messages of workers and of
// the connection manager arrive on the GUI thread.
#include <memory>

#include "platform/Platform.h"

class QApplication;

namespace kit {

class Form;
class GuiSystemInfo;
class QtMessageLoop;

class Application {
public:
    // Creates the QApplication unless one exists (tests make their own).
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Replaces the loop and the system services of the installed set with the GUI's
    // (the wait cursor and the clipboard go through Qt, the rest to the phone's).
    // Call after the phone installed its services; the previous set comes back in the
    // destructor.
    void InstallServices();

    QtMessageLoop& Loop() { return *loop_; }
    // Runs the message loop until the main form closed (or Quit); its exit code.
    int Run();

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QtMessageLoop> loop_;
    std::unique_ptr<GuiSystemInfo> system_;
    platform::Services previous_;
    bool installed_ = false;
};

// Called by the program once start-up has finished. With ZELVANET_QUIT_AFTER_STARTUP=1
// in the environment it posts a close request to the main form (after the form was
// shown, so that its snapshot is written first): the normal shut-down then runs.
void StartupFinished(Form& mainForm);

}  // namespace kit
