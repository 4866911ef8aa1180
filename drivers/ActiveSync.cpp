/*
 * Reads the synchronising flag from the registry and asks the shell to stop a running
 * synchronisation. When waiting, it polls every 250 ms while pumping messages until the flag
 * clears or the limit passes.
 */
#include "drivers/ActiveSync.h"

#include "core/RegistryHelpers.h"
#include "drivers/ProvisioningXml.h"
#include "platform/Platform.h"
#include "platform/Shell.h"

using platform::DWORD;

namespace {
constexpr DWORD kPollMs = 250;
}

bool IsActiveSyncSynchronizing() {
    return RegReadDWord("HKLM\\System\\State\\ActiveSync\\Synchronizing", 0) == 1;
}

bool StopActiveSync(bool wait, DWORD limitMs) {
    // Nothing synchronising counts as stopped, and the shell is not asked.
    if (!IsActiveSyncSynchronizing()) return true;
    platform::Shell* shell = platform::IsInstalled() ? platform::Sys().shell : nullptr;
    const bool accepted = shell && shell->ActiveSyncStop() == platform::S_OK;
    if (!wait || !accepted) return accepted;
    const DWORD start = platform::GetTickCount();
    while (IsActiveSyncSynchronizing()) {
        DelayWithMessages(kPollMs);
        // Checked again after the delay, so an end that comes during the last poll wins over the
        // limit.
        if (!IsActiveSyncSynchronizing()) return true;
        // Unsigned difference, so a tick count that wraps during the wait still counts.
        if (limitMs != 0 && platform::GetTickCount() - start > limitMs) return false;
    }
    return true;
}
