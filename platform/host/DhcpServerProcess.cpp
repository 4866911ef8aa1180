/*
 * Runs the DHCP server as a grandchild process. Start forks a keeper, which forks and executes the
 * server and forwards SIGTERM to it; Start then polls until the server's pid file appears or the
 * keeper exits. The server's pid is kept with its start time from /proc, so Stop and IsOurs can
 * tell it apart from a later process that reuses the pid. Start calls Stop first, so one object
 * runs at most one server.
 */
#include "platform/host/DhcpServerProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace platform::host {
namespace {

namespace fs = std::filesystem;

// Start waits up to 3000 ms in 5 ms steps (600 polls); End gives a process 1000 ms after SIGTERM
// before it sends SIGKILL.
constexpr int kStartLimitMs = 3000;
constexpr int kEndLimitMs = 1000;
constexpr int kPollMs = 5;

void Nap(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Trailing newlines and spaces are dropped first, so this returns the last non-empty line.
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const size_t cut = text.rfind('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

std::string DhcpServerProcess::FindProgram() {
    // A set variable wins even when it names no executable: the result is then empty instead of
    // falling back to the usual paths.
    if (const char* given = std::getenv("ZELVANET_DHCP_SERVER"); given && *given)
        return access(given, X_OK) == 0 ? given : std::string();
    for (const char* path : {"/usr/sbin/dnsmasq", "/usr/bin/dnsmasq", "/sbin/dnsmasq", "/usr/local/sbin/dnsmasq"})
        if (access(path, X_OK) == 0) return path;
    return {};
}

namespace {

// The keeper: a child of the program that starts the server and ends it when the program
// ends. The server cannot be given the parent-death signal itself: dropping to its own
// user clears it.
volatile pid_t gServer = 0;

void ForwardTerm(int) {
    if (gServer > 0) kill(gServer, SIGTERM);
}

[[noreturn]] void RunKeeper(pid_t parent, char* const* argv, int errorFd) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the program died before prctl took effect, the keeper has already been reparented, so it
    // ends itself.
    if (getppid() != parent) _exit(1);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
    }
    // The copy made by dup2 on descriptor 2 has no close-on-exec flag, so the server's error
    // output still reaches the error file.
    if (errorFd >= 0) dup2(errorFd, 2);
    // Nothing of the program's stays open in the server: no lock, no socket, no database.
    close_range(3, ~0U, 0);
    sigset_t term, none;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigemptyset(&none);
    // SIGTERM stays blocked until gServer is set, so a request that arrives during the fork is
    // held and then forwarded instead of meeting no server.
    sigprocmask(SIG_BLOCK, &term, nullptr);
    struct sigaction action {};
    action.sa_handler = ForwardTerm;
    sigaction(SIGTERM, &action, nullptr);
    const pid_t server = fork();
    if (server < 0) _exit(1);
    if (server == 0) {
        signal(SIGTERM, SIG_DFL);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv);
        _exit(127);
    }
    gServer = server;
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(server, &status, 0);
        // Exits with the server's exit code (127 when execv failed) or 1 after a signal; EINTR
        // caused by the forwarding handler only restarts the wait.
        if (ended == server) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        if (ended < 0 && errno != EINTR) _exit(1);
    }
}

}  // namespace

bool DhcpServerProcess::Start(const std::string& program, const std::string& configFile,
                              const std::string& pidFile, const std::string& errorFile, std::string* error) {
    Stop();
    std::error_code ec;
    // A stale pid file would otherwise be read as a server that is ready at once.
    fs::remove(pidFile, ec);
    const std::string confArg = "--conf-file=" + configFile;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--keep-in-foreground"),
                               const_cast<char*>(confArg.c_str()), nullptr};
    const int errorFd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    const pid_t keeper = fork();
    if (keeper < 0) {
        if (errorFd >= 0) close(errorFd);
        if (error) *error = std::string("cannot start the DHCP server: ") + std::strerror(errno);
        return false;
    }
    if (keeper == 0) RunKeeper(parent, argv.data(), errorFd);
    if (errorFd >= 0) close(errorFd);
    keeper_ = keeper;
    for (int waited = 0; waited < kStartLimitMs; waited += kPollMs) {
        int status = 0;
        if (waitpid(keeper, &status, WNOHANG) == keeper) {
            keeper_ = 0;
            std::string said = LastLine(ReadText(errorFile));
            if (said.empty())
                said = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "it could not be run" : "it ended at once";
            if (error) *error = "the DHCP server " + program + " did not start: " + said;
            return false;
        }
        // An empty or partly written file reads as 0, and polling goes on.
        const pid_t server = static_cast<pid_t>(std::atoi(ReadText(pidFile).c_str()));
        if (server > 1) {
            pid_ = server;
            startTime_ = ProcessStartTime(server);
            return true;
        }
        Nap(kPollMs);
    }
    if (error) *error = "the DHCP server " + program + " did not get ready";
    Stop();
    return false;
}

bool DhcpServerProcess::Running() {
    if (keeper_ <= 0) return false;
    int status = 0;
    // Reaping here also clears keeper_, so a later Stop does not signal a pid that may have been
    // reused.
    if (waitpid(keeper_, &status, WNOHANG) == keeper_) {
        keeper_ = 0;
        return false;
    }
    return true;
}

void DhcpServerProcess::Stop() {
    if (keeper_ > 0) End(keeper_, true);
    // A keeper that could not pass the request on leaves its server: end it here.
    if (pid_ > 0 && ProcessStartTime(pid_) == startTime_ && startTime_ != 0) End(pid_, false);
    keeper_ = 0;
    pid_ = 0;
    startTime_ = 0;
}

void DhcpServerProcess::End(pid_t pid, bool child) {
    if (pid <= 1) return;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < kEndLimitMs; waited += kPollMs) {
        if (child ? waitpid(pid, nullptr, WNOHANG) == pid : kill(pid, 0) != 0) return;
        Nap(kPollMs);
    }
    kill(pid, SIGKILL);
    if (child) waitpid(pid, nullptr, 0);
}

uint64_t DhcpServerProcess::ProcessStartTime(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    // The command name may hold spaces and parentheses: fields count from the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // Skipping ") " puts the reader at field 3, the state. Field 22 is the start time in clock
    // ticks since boot, and 0 means the file could not be read.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
    return 0;
}

bool DhcpServerProcess::IsOurs(pid_t pid, uint64_t startTime, const std::string& configFile) {
    if (pid <= 1 || startTime == 0 || ProcessStartTime(pid) != startTime) return false;
    const std::string commandLine = ReadText("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    for (size_t start = 0; start < commandLine.size();) {
        const size_t end = commandLine.find('\0', start);
        args.push_back(commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    bool config = false;
    // Besides the pid and start time, the command line must contain exactly the --conf-file
    // argument that Start passes for this configuration.
    for (const std::string& arg : args) config = config || arg == "--conf-file=" + configFile;
    return config;
}

}  // namespace platform::host
