// zelvanet: the windowed program on the simulated phone ($ZELVANET_PHONE or the default
// phone). One instance per user and phone; SIGTERM and SIGINT close it like a close of
// its window: an open question takes its default answer, then the normal shut-down runs.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "app/Automation.h"
#include "app/MainWindow.h"
#include "app/PhoneFilesInstall.h"
#include "app/Startup.h"
#include "core/Logger.h"
#include "core/ThreadHandles.h"
#include "kit/Application.h"
#include "kit/Form.h"
#include "kit/QtMessageLoop.h"
#include "kit/SingleInstance.h"
#include "platform/sim/PhoneFiles.h"
#include "platform/sim/SimPhone.h"
#include "ui/QuestionForm.h"
#ifdef ZLVN_HAVE_HOST
#include "app/HostStart.h"
#endif

namespace {

namespace fs = std::filesystem;
using platform::sim::SimPhone;

int gSignalPipe[2] = {-1, -1};
bool gCloseRequested = false;

// Async-signal-safe: one byte into the pipe; the GUI thread does the rest.
void OnTerminateSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

// First of all, so that a signal never ends the process the hard way once it could leave
// something half done. Until the GUI thread reads the pipe, the request waits in it.
void CatchTerminateSignals() {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// A close from outside: the main window's close request (which answers open questions
// with their default), or, before there is a main window, the open message box.
void CloseFromOutside() {
    gCloseRequested = true;
    // Nothing from here to the end waits for an answer: shut-down's own boxes included.
    if (TZLVNQuestionDialog* questions = QuestionDialog()) questions->AnswerAllByDefault();
    if (TZLVNMainWindow* window = MainWindow()) {
        window->Form().PostClose();
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
    }
}

std::unique_ptr<QSocketNotifier> WatchTerminateSignals() {
    if (gSignalPipe[0] < 0) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [] {
        char buffer[16];
        while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        CloseFromOutside();
    });
    return notifier;
}

fs::path StagedPhoneFiles() {
    const fs::path built = ZLVN_PHONE_FILES_DIR;
    std::error_code ec;
    if (fs::is_directory(built, ec)) return built;
    // A build tree moved elsewhere: the staging folder lies beside the program's folder.
    return fs::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "phone-files";
}

// Opening reports a folder it cannot use either by its result or by an exception.
std::unique_ptr<SimPhone> OpenPhone(const fs::path& root, const SimPhone::Options& options,
                                    std::string* error) {
    try {
        auto phone = SimPhone::Open(root, options, error);
        if (!phone && error->empty()) *error = "cannot open the phone";
        return phone;
    } catch (const std::exception& e) {
        *error = e.what();
        return nullptr;
    }
}

// No language files without a phone: the message is the English one. An unattended run
// or a close request does not wait for a hand on the key.
int CannotOpenPhone(const fs::path& root, const std::string& error) {
    // The error names the file and what is wrong with it.
    const std::string message = error.find(root.string()) == std::string::npos
                                    ? "cannot open the phone " + root.string() + ": " + error
                                    : error;
    std::fprintf(stderr, "zelvanet: %s\n", message.c_str());
    if (!gCloseRequested) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Zelvanet"),
                        QString::fromStdString(message), QMessageBox::Ok);
        if (qEnvironmentVariable("ZELVANET_QUIT_AFTER_STARTUP") == QLatin1String("1"))
            QTimer::singleShot(0, &box, [&box] { box.close(); });
        box.exec();
    }
    return 1;
}

constexpr const char* kUsage =
    "Usage: zelvanet [Qt options] [--host [FOLDER]]\n"
    "Shares one of the simulated phone's interfaces to another, in a window.\n"
    "\n"
    "  --host [FOLDER]  share this Linux machine's own interfaces instead (needs\n"
    "                   CAP_NET_ADMIN); its settings live in FOLDER (default\n"
    "                   $ZELVANET_HOST, else ~/.local/share/zelvanet/host)\n"
    "\n"
    "Environment:\n"
    "  ZELVANET_PHONE               the phone folder (default: the per-user phone)\n"
    "  ZELVANET_QUIT_AFTER_STARTUP  1: end after start-up, answering questions by default\n"
    "  ZELVANET_SNAPSHOT_DIR        folder for pictures of the windows\n"
    "  ZELVANET_AUTOMATE            tour | session: run a script of steps after start-up\n"
    "  ZELVANET_AUTOMATE_HOLD_MS    how long the session script keeps the session (ms)\n"
    "  ZELVANET_AUTOMATE_PROFILE    the profile slot (1-5) the session script starts\n";

// Before any window or phone: a request for help, or an argument the program would
// otherwise silently ignore. Qt's own options were taken out by then; nullopt: go on.
// `host` is set for --host, to the folder given or empty.
std::optional<int> CheckArguments(int argc, char** argv, std::optional<std::string>* host) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--host" && !host->has_value()) {
            *host = std::string();
            if (i + 1 < argc && argv[i + 1][0] != '-') *host = argv[++i];
            continue;
        }
        std::fprintf(stderr, "zelvanet: unknown argument '%s' (see zelvanet --help)\n",
                     arg.c_str());
        return 2;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    CatchTerminateSignals();
#ifdef ZLVN_HAVE_HOST
    // Without the privilege nothing on the host may change, not even the earlier run's
    // leftovers: checked before anything else starts, so that the one line is all it says.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--host" && !HostStart::Allowed()) return HostStart::kNotAllowed;
#endif
    kit::Application app(argc, argv);
    std::optional<std::string> hostFolder;
    if (const std::optional<int> done = CheckArguments(argc, argv, &hostFolder)) return *done;
#ifndef ZLVN_HAVE_HOST
    if (hostFolder) {
        std::fprintf(stderr, "zelvanet: this build has no host backend (see scripts/setup.sh)\n");
        return 2;
    }
#endif
    auto signalWatch = WatchTerminateSignals();

    // The phone's services use the loop this program runs; the phone builds none of its own.
    SimPhone::Options options;
    options.loop = &app.Loop();
#ifdef ZLVN_HAVE_HOST
    std::unique_ptr<HostStart> host;
    if (hostFolder) host = std::make_unique<HostStart>(*hostFolder);
#endif

    // Another instance on this phone: bring it to the front and end before anything is
    // logged or the registry is touched. The phone is opened inside the claim, before its
    // lock file is written: simultaneous first starts make it once, and a folder it
    // refuses is left exactly as it was.
    fs::path chosen = SimPhone::ChosenRoot();
#ifdef ZLVN_HAVE_HOST
    if (host) chosen = host->Folder();
#endif
    kit::SingleInstance instance(u"Form", u"Zelvanet", chosen);
    const fs::path root = instance.Phone();
    std::unique_ptr<SimPhone> phone;
    SimPhone* opened = nullptr;
    std::string error;
    const auto claim = instance.ClaimPhone(
        [&](std::string* why) {
#ifdef ZLVN_HAVE_HOST
            if (host) return (opened = host->Open(root, options, why)) != nullptr;
#endif
            phone = OpenPhone(root, options, why);
            opened = phone.get();
            return phone != nullptr;
        },
        &error);
    if (claim == kit::SingleInstance::Claim::Running) {
        instance.ActivateRunning();
        return 0;
    }
    if (claim == kit::SingleInstance::Claim::Failed || !opened) return CannotOpenPhone(chosen, error);

    error.clear();
    InstallPhoneFiles(StagedPhoneFiles(), opened->Root(), &error);
    if (!error.empty()) std::fprintf(stderr, "zelvanet: %s\n", error.c_str());
    opened->Install();
    app.InstallServices();

    // Module initialisations.
    InstallExceptionReport();
    CreateThreadHandles();
    InitMainModule();
    if (auto path = opened->Files().HostPath(Logger()->FileName)) SetSignalReportHostPath(path->string());
#ifdef ZLVN_HAVE_HOST
    if (host) host->AttachLog();
#endif

    // A scripted run (ZELVANET_AUTOMATE, app/Automation.h) answers start-up's questions.
    std::unique_ptr<TAutomation> automation = TAutomation::FromEnvironment(*opened);
    if (automation) automation->BeforeStartup();
    const bool running = BuildMainWindow();
    if (running) {
        MainWindow()->Form().Show();
        kit::StartupFinished(MainWindow()->Form());
    }
    if (automation) automation->AfterStartup(running);
    int exitCode = app.Run();
    if (automation) exitCode = automation->Finish(exitCode);

    // Module finalisations, in reverse.
    FreeMainWindow();
    SetSignalReportHostPath({});
    DestroyThreadHandles();
    signalWatch.reset();
    automation.reset();
    phone.reset();  // its timers live on the application's loop
#ifdef ZLVN_HAVE_HOST
    host.reset();
#endif
    return exitCode;
}
