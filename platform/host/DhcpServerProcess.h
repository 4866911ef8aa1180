#pragma once
// The DHCP server as a child process: dnsmasq in the foreground with a generated
// configuration file, started by a small keeper process that ends it when the program
// ends, also when the program is killed (the keeper has the parent-death signal), and a stale one from a killed run is ended only when its command
// line and start time show it is the one this program started.
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace platform::host {

class DhcpServerProcess {
public:
    ~DhcpServerProcess() { Stop(); }

    // The server program: $ZELVANET_DHCP_SERVER, else dnsmasq from the usual places.
    // Empty when there is none.
    static std::string FindProgram();

    // Starts `program` with `configFile` and waits until it has bound its sockets (its
    // pid file appears) or ended. False with the server's own words in `error`.
    // Call from the thread that lives as long as the server (the main thread).
    bool Start(const std::string& program, const std::string& configFile, const std::string& pidFile,
               const std::string& errorFile, std::string* error);
    bool Running();
    void Stop();
    // The server's own process (not its keeper).
    pid_t Pid() const { return pid_; }
    uint64_t StartTime() const { return startTime_; }

    // Field 22 of /proc/PID/stat; 0 when there is no such process.
    static uint64_t ProcessStartTime(pid_t pid);
    // True when PID is alive, started at `startTime`, and its command line names
    // `configFile`: the server an earlier run of this program started.
    static bool IsOurs(pid_t pid, uint64_t startTime, const std::string& configFile);
    // Ends a process: SIGTERM, then SIGKILL after a second.
    static void End(pid_t pid, bool child);

private:
    pid_t keeper_ = 0;  // the child that starts the server and ends it with the program
    pid_t pid_ = 0;
    uint64_t startTime_ = 0;
};

}  // namespace platform::host
