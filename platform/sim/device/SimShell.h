#pragma once
// Shell services of the simulated phone: ActiveSync's stop request and process start.
// The only program this phone can run by itself is the cabinet installer
// "\Windows\WCELoad.exe", which installs the cabinet named on its command line; other
// services add programs with AddProgram.
//
// Faults: "ActiveSyncStop" (E_FAIL), "CreateProcess" (the program does not start).
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/Shell.h"

namespace platform {
class Threads;
class Files;
}  // namespace platform

namespace platform::sim::device {

class DeviceWorld;

class SimShell : public Shell {
public:
    // Runs a program: (command line) → exit code.
    using Program = std::function<DWORD(std::u16string_view commandLine)>;

    SimShell(DeviceWorld& world, Files& files, Threads& threads);

    HRESULT ActiveSyncStop() override;
    bool RunProcess(std::u16string_view path, std::u16string_view commandLine, DWORD* exitCode) override;

    // `path` is a phone path; compared without regard to letter case.
    void AddProgram(std::u16string path, Program program);

    static constexpr DWORD kInstallFailed = 1;

private:
    DWORD RunCabinetInstaller(std::u16string_view commandLine);

    DeviceWorld& world_;
    Files& files_;
    Threads& threads_;
    std::mutex mutex_;
    std::map<std::string, Program> programs_;  // lower-case UTF-8 path → program
};

}  // namespace platform::sim::device
