/*
 * Maps phone paths, compared without regard to letter case, to in-process callables that stand in
 * for programs, and runs one when asked. A run first passes a fault-table check and a check that
 * the file exists on the phone's file system. The constructor registers the cabinet installer,
 * which reads the cabinet named first on its command line and hands its bytes to the world to
 * install. One mutex guards the program table. The program is copied out before it runs, so it may
 * itself call AddProgram or RunProcess without blocking on that mutex.
 */
#include "platform/sim/device/SimShell.h"

#include <cctype>

#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/device/DeviceWorld.h"

namespace platform::sim::device {
namespace {

// Lower-cases byte by byte after the UTF-8 conversion, so u"\\Windows\\WCELoad.exe" and
// u"\\WINDOWS\\wceload.EXE" give the same key "\\windows\\wceload.exe".
std::string Key(std::u16string_view path) {
    std::string key = ToUtf8(path);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// The first argument of a command line, with surrounding quotes removed.
std::u16string FirstArgument(std::u16string_view line) {
    size_t start = 0;
    while (start < line.size() && line[start] == u' ') ++start;
    // A quoted argument ends at the next quote, or at the end of the line if none follows; e.g.
    // `"\My Cab.cab" /q` gives `\My Cab.cab`.
    if (start < line.size() && line[start] == u'"') {
        const size_t end = line.find(u'"', start + 1);
        return std::u16string(line.substr(start + 1, end == std::u16string_view::npos ? std::u16string_view::npos : end - start - 1));
    }
    // An unquoted argument runs up to the first space; e.g. `a.cab /x` gives `a.cab`, and an empty
    // or all-space line gives an empty string.
    const size_t end = line.find(u' ', start);
    return std::u16string(line.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
}

}  // namespace

SimShell::SimShell(DeviceWorld& world, Files& files, Threads& threads)
    : world_(world), files_(files), threads_(threads) {
    AddProgram(u"\\Windows\\WCELoad.exe", [this](std::u16string_view line) { return RunCabinetInstaller(line); });
}

HRESULT SimShell::ActiveSyncStop() {
    if (world_.FaultTable().ShouldFail("ActiveSyncStop")) {
        threads_.SetLastError(ERROR_GEN_FAILURE);
        return E_FAIL;
    }
    return world_.RequestActiveSyncStop();
}

void SimShell::AddProgram(std::u16string path, Program program) {
    std::lock_guard lock(mutex_);
    programs_[Key(path)] = std::move(program);
}

bool SimShell::RunProcess(std::u16string_view path, std::u16string_view commandLine, DWORD* exitCode) {
    if (world_.FaultTable().ShouldFail("CreateProcess")) {
        threads_.SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    Program program;
    {
        std::lock_guard lock(mutex_);
        auto it = programs_.find(Key(path));
        // Both the registration and the file are required, so a registered program whose file is
        // absent fails with ERROR_FILE_NOT_FOUND.
        if (it == programs_.end() || !files_.FileExists(path)) {
            threads_.SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        program = it->second;
    }
    // Runs outside the lock; the exit code is stored only when the caller passed a place for it.
    const DWORD code = program(commandLine);
    if (exitCode) *exitCode = code;
    return true;
}

DWORD SimShell::RunCabinetInstaller(std::u16string_view commandLine) {
    const std::u16string cabinet = FirstArgument(commandLine);
    std::string bytes;
    // An empty first argument or an unreadable file returns kInstallFailed (1) without touching
    // the world.
    if (cabinet.empty() || !files_.ReadFile(cabinet, &bytes)) return kInstallFailed;
    return world_.InstallCabinet(cabinet, bytes) ? 0 : kInstallFailed;
}

}  // namespace platform::sim::device
