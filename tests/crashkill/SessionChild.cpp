// A program run as a child by the kill tests: it opens a durable simulated phone, starts
// up as the program does and runs one session, or ("recover") only starts up and shuts
// down again. The session is cut at its N-th step boundary: by SIGKILL, or ("term:N") by
// the close a SIGTERM asks the program for, which stops a start or a stop in progress
// once it returns and then shuts down as usual.
//
//   zlvn_session_child PHONE [--profile NAME] N|term:N|term:session|recover
//
// Without --profile the session shares the cellular line to TNETW12511 (profile "P");
// NAME is a profile the phone's settings already hold (a quick-start profile the first
// run made). A run that ends by itself prints one line:
//   boundaries T started A stopping B state S connected C
// T boundaries in all, A when Connect returned, B when Disconnect began (-1: it did not),
// S the session state at the end of the session (3: idle), C 1 when Connect said so.
//
// A step boundary is every log line and every session status report from Connect until
// Disconnect returns: each step of the start and the stop logs or reports.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connmgr/ConnMgr.h"
#include "core/Logger.h"
#include "core/ThreadHandles.h"
#include "interfaces/Interfaces.h"
#include "monitor/KeepAlive.h"
#include "monitor/Power.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualMessageLoop.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "sharing/RegistryRecovery.h"
#include "sharing/TCPIP.h"
#include "tests/session/EngineStart.h"
#include "tests/support/ChildPhone.h"
#include "wifi/Wifi.h"

namespace {

long g_cutAt = -1;  // -1: never
bool g_term = false;  // the cut is a close asked for, not SIGKILL
bool g_closeAsked = false;
long g_boundaries = 0;
bool g_counting = false;

void Boundary() {
    if (!g_counting) return;
    if (++g_boundaries != g_cutAt) return;
    if (!g_term) kill(getpid(), SIGKILL);
    // As the main window's close does it: a start or stop further down the stack is asked
    // to end, and the close follows once it has returned.
    g_closeAsked = true;
    if (TCPIP() && TCPIP()->IsBusy()) TCPIP()->ShutDown();
}

platform::sim::SimPhone* g_phone = nullptr;
platform::HWND g_window = 0;

void StartUp() {
    static const bool show = std::getenv("ZLVN_CHILD_LOG") != nullptr;  // for a person reading a run
    g_window = StartSessionObjects(*g_phone->GetVirtualLoop(),
                                   [](const std::u16string& text, const std::u16string&, uint8_t, int32_t) {
                                       if (show)
                                           std::fprintf(stderr, "%ld %s\n", g_boundaries,
                                                        platform::Narrow(text).c_str());
                                       Boundary();
                                   });
    TCPIP()->OnStatus = [](uint8_t, const std::u16string&, const std::u16string&, TZLVNInterface*,
                           const std::u16string&, const TZLVNTCPIPStatistics&, TZLVNInterface*,
                           const std::u16string&, const TZLVNTCPIPStatistics&) { Boundary(); };
}

// The close of the program; the objects go in reverse order once every worker ended.
void ShutDown() { StopSessionObjects(*g_phone->GetVirtualLoop(), g_window); }

}  // namespace

int main(int argc, char** argv) {
    std::string profileName;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[1] == "--profile") {
        profileName = args[2];
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s PHONE [--profile NAME] N|term:N|term:session|recover\n", argv[0]);
        return 2;
    }
    const std::string cut = args[1];
    const bool recover = cut == "recover";
    // "term:session": the close comes once the session runs, between two boundaries.
    const bool termInSession = cut == "term:session";
    if (!recover && !termInSession) {
        g_term = cut.starts_with("term:");
        g_cutAt = std::strtol(cut.c_str() + (g_term ? 5 : 0), nullptr, 10);
    }

    std::unique_ptr<ChildPhone> child = ChildPhone::Open(args[0]);
    if (!child) return 2;
    g_phone = &child->Phone();

    StartUp();
    if (!recover) {
        if (profileName.empty()) {
            static const std::string kOwnProfile = "P";
            TZLVNProfile* profile = Options()->NewProfile();
            profile->SetProfileName(kOwnProfile);
            profile->GetOption(OptIntfPublic)->SetString("Cellular Line");
            profile->GetOption(OptIntfPrivate)->SetString("TNETW12511");
            Options()->Save();
            profileName = kOwnProfile;
        }
        g_counting = true;
        const bool connected = TCPIP()->Connect(profileName);
        const long started = g_boundaries;
        if (termInSession) g_closeAsked = true;
        long stopping = -1;
        // Time moves in steps, so that the statistics timer and the keep-alive run.
        for (int i = 0; i < 4 && !g_closeAsked; ++i) g_phone->GetVirtualClock()->AdvanceBy(500);
        if (!g_closeAsked) {
            stopping = g_boundaries;
            TCPIP()->Disconnect();
        }
        const int state = TCPIP()->SessionState;
        g_counting = false;
        std::printf("boundaries %ld started %ld stopping %ld state %d connected %d\n", g_boundaries, started,
                    stopping, state, connected ? 1 : 0);
    }
    ShutDown();
    // The radio drivers act on the power events the stop or the recovery set.
    g_phone->GetVirtualClock()->AdvanceBy(1000);
    child.reset();
    if (recover) std::printf("recovered\n");
    return 0;
}
