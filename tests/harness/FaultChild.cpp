// A program run as a child by the fault sweep: it opens a durable simulated phone, starts
// the engine objects up as the program does, runs one session and shuts down, with one
// simulated call made to fail.
//
//   zlvn_fault_child PHONE TARGET record           no fault; prints "call NAME" for every
//                                                  call the run asked the phone about
//   zlvn_fault_child PHONE TARGET CALL once|always CALL fails the first time, or every time
//   zlvn_fault_child PHONE TARGET recover          start-up and shut-down only
//
// TARGET is the adapter the session shares to, the source being the cellular line, or
// "profile:NAME" for a profile the phone's settings hold (a quick-start profile). After a
// session the child prints "state N" (the session state once Disconnect returned: 3 is
// idle) and "connected 0|1". Exit 0 when the run ended; anything else is a crash.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "core/ThreadHandles.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/sim/Faults.h"
#include "platform/sim/SimPhone.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualMessageLoop.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "sharing/TCPIP.h"
#include "tests/session/EngineStart.h"
#include "tests/support/ChildPhone.h"

namespace {

platform::sim::SimPhone* g_phone = nullptr;
platform::HWND g_window = 0;
const bool g_showLog = std::getenv("ZLVN_CHILD_LOG") != nullptr;  // for a person reading a run

void Pump() { g_phone->GetVirtualLoop()->ProcessMessages(); }

// Time moves in steps, so that the statistics timer and the keep-alive run as they would.
void Run(int ms) {
    for (int done = 0; done < ms; done += 500) {
        g_phone->GetVirtualClock()->AdvanceBy(500);
        Pump();
    }
}

void StartUp() {
    g_window = StartSessionObjects(*g_phone->GetVirtualLoop(),
                                   [](const std::u16string& text, const std::u16string&, uint8_t, int32_t) {
                                       if (g_showLog) std::fprintf(stderr, "%s\n", platform::Narrow(text).c_str());
                                   });
}

void ShutDown() { StopSessionObjects(*g_phone->GetVirtualLoop(), g_window); }

void Session(const std::string& target) {
    std::string name = "P";
    if (target.starts_with("profile:")) {
        name = target.substr(8);
    } else {
        TZLVNProfile* profile = Options()->NewProfile();
        profile->SetProfileName(name);
        profile->GetOption(OptIntfPublic)->SetString("Cellular Line");
        profile->GetOption(OptIntfPrivate)->SetString(target);
        Options()->Save();
    }
    const bool connected = TCPIP()->Connect(name);
    Run(15000);
    TCPIP()->Disconnect();
    std::printf("connected %d\nstate %d\n", connected ? 1 : 0, TCPIP()->SessionState);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 3 ? argv[3] : "";
    const bool armed = argc == 5 && (std::string(argv[4]) == "once" || std::string(argv[4]) == "always");
    if (!(argc == 4 && (mode == "record" || mode == "recover")) && !armed) {
        std::fprintf(stderr, "usage: %s PHONE TARGET record|recover|CALL once|always\n", argv[0]);
        return 2;
    }

    std::unique_ptr<ChildPhone> child = ChildPhone::Open(argv[1]);
    if (!child) return 2;
    g_phone = &child->Phone();

    platform::sim::Faults& faults = g_phone->Faults();
    if (mode == "record") faults.RecordCalls(true);
    if (armed) faults.Set(mode, std::string(argv[4]) == "once" ? 1 : platform::sim::Faults::kAlways);

    StartUp();
    if (mode != "recover") Session(argv[2]);
    ShutDown();
    // The radio drivers act on the power events the stop set.
    Run(1000);
    faults.Clear();
    if (mode == "record")
        for (const std::string& call : faults.Asked()) std::printf("call %s\n", call.c_str());
    std::fflush(stdout);
    child.reset();
    return 0;
}
