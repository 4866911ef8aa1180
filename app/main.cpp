// zelvanet: the windowed program on the simulated phone ($ZELVANET_PHONE or the default
// phone). One instance per user and phone; SIGTERM and SIGINT close it like the Exit
// command, through the normal shut-down.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/PhoneFilesInstall.h"
#include "core/Logger.h"
#include "core/ThreadHandles.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "kit/Application.h"
#include "kit/Form.h"
#include "kit/SingleInstance.h"
#include "platform/sim/PhoneFiles.h"
#include "platform/sim/SimPhone.h"

namespace {

int gSignalPipe[2] = {-1, -1};

// Async-signal-safe: one byte into the pipe; the GUI thread does the rest.
void OnTerminateSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

// A signal becomes a close request to the main window, as the Exit command posts one.
std::unique_ptr<QSocketNotifier> WatchTerminateSignals() {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [] {
        char buffer[16];
        while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (TZLVNMainWindow* window = MainWindow()) window->Form().PostClose();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return notifier;
}

std::filesystem::path StagedPhoneFiles() {
    const std::filesystem::path built = ZLVN_PHONE_FILES_DIR;
    std::error_code ec;
    if (std::filesystem::is_directory(built, ec)) return built;
    // A build tree moved elsewhere: the staging folder lies beside the program's folder.
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." /
           "phone-files";
}

}  // namespace

int main(int argc, char** argv) {
    kit::Application app(argc, argv);

    // Another instance on this phone: bring it to the front and end before anything is
    // logged or the registry is touched.
    const std::filesystem::path root = platform::sim::SimPhone::ChosenRoot();
    kit::SingleInstance instance(u"Form", u"Zelvanet", std::filesystem::absolute(root).string());
    if (instance.ActivateRunning()) return 0;
    instance.Serve();

    std::string error;
    auto phone = platform::sim::SimPhone::Open(root, platform::sim::SimPhone::Options{}, &error);
    if (!phone) {
        std::fprintf(stderr, "zelvanet: cannot open the phone %s: %s\n", root.c_str(), error.c_str());
        return 1;
    }
    error.clear();
    InstallPhoneFiles(StagedPhoneFiles(), phone->Root(), &error);
    if (!error.empty()) std::fprintf(stderr, "zelvanet: %s\n", error.c_str());
    phone->Install();
    app.InstallServices();

    // Module initialisations.
    InstallExceptionReport();
    CreateThreadHandles();
    InitMainModule();
    if (auto host = phone->Files().HostPath(Logger()->FileName)) SetSignalReportHostPath(host->string());

    auto signalWatch = WatchTerminateSignals();
    const bool running = BuildMainWindow();
    if (running) {
        MainWindow()->Form().Show();
        kit::StartupFinished(MainWindow()->Form());
    }
    const int exitCode = app.Run();

    // Module finalisations, in reverse.
    FreeMainWindow();
    signalWatch.reset();
    SetSignalReportHostPath({});
    DestroyThreadHandles();
    return exitCode;
}
