// A program run as a child by the kill test: it opens a durable simulated phone, starts
// up as the program does and either runs one session, killing itself with SIGKILL at the
// N-th step boundary, or ("recover") only starts up and shuts down again.
//
//   zlvn_session_child PHONE N        exit 0 and prints the boundary count when N is past the last
//   zlvn_session_child PHONE recover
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

#include "core/Logger.h"
#include "core/ThreadHandles.h"
#include "core/Translator.h"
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
#include "sharing/ConnMgr.h"
#include "sharing/RegistryRecovery.h"
#include "sharing/TCPIP.h"
#include "tests/session/EngineStart.h"
#include "wifi/Wifi.h"

namespace {

class KeyTranslator : public TZLVNTranslator {
public:
    std::u16string Translate(const std::string& key, bool) override {
        std::u16string text = platform::Widen(key);
        if (key == "status.waiting_for") text += u" %s";
        return text;
    }
};

long g_killAt = -1;  // -1: never
long g_boundaries = 0;
bool g_counting = false;

void Boundary() {
    if (!g_counting) return;
    if (++g_boundaries == g_killAt) kill(getpid(), SIGKILL);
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PHONE N|recover\n", argv[0]);
        return 2;
    }
    const bool recover = std::string(argv[2]) == "recover";
    if (!recover) g_killAt = std::strtol(argv[2], nullptr, 10);

    platform::sim::SimPhone::Options options;
    options.virtualTime = true;
    options.durable = true;
    options.createIfMissing = false;
    options.startTick = 0x00010000;
    std::string error;
    std::unique_ptr<platform::sim::SimPhone> phone = platform::sim::SimPhone::Open(argv[1], options, &error);
    if (!phone) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    phone->Install();
    g_phone = phone.get();
    KeyTranslator translator;
    SetTranslator(&translator);

    StartUp();
    if (!recover) {
        TZLVNProfile* profile = Options()->NewProfile();
        profile->SetProfileName("P");
        profile->GetOption(OptIntfPublic)->SetString("Cellular Line");
        profile->GetOption(OptIntfPrivate)->SetString("TNETW12511");
        Options()->Save();
        g_counting = true;
        if (!TCPIP()->Connect("P")) {
            std::fprintf(stderr, "the session did not start\n");
            return 3;
        }
        g_phone->GetVirtualClock()->AdvanceBy(2000);
        TCPIP()->Disconnect();
        g_counting = false;
    }
    ShutDown();
    // The radio drivers act on the power events the stop or the recovery set.
    g_phone->GetVirtualClock()->AdvanceBy(1000);
    SetTranslator(nullptr);
    phone.reset();
    std::printf("%ld\n", g_boundaries);
    return 0;
}
