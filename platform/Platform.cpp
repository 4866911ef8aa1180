/*
 * Keeps a file-local copy of the installed service pointers, which the caller still owns; Sys()
 * stops the process if it is called before Install, and Uninstall resets every pointer to null.
 */
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"

namespace platform {
namespace {
Services gServices;
bool gInstalled = false;
}  // namespace

Services& Sys() {
    if (!gInstalled) {
        std::fputs("platform services used before installation\n", stderr);
        std::abort();
    }
    return gServices;
}

void Install(const Services& services) {
    gServices = services;
    gInstalled = true;
}

void Uninstall() {
    gServices = Services{};
    gInstalled = false;
}

bool IsInstalled() { return gInstalled; }

// Like any Sys() call, this aborts when no services are installed.
DWORD GetTickCount() { return Sys().clock->GetTickCount(); }

}  // namespace platform
