/*
 * Runs the keep-alive timer on the main message loop and, on each tick, starts one detached worker
 * thread that carries out a keep-alive round and logs the result. StartKeepAlive reads the on/off
 * switch and interval, clamps the interval and logs when it was adjusted. Tick snapshots the
 * services, target list and mode so that the worker reads none of the object's state. Workers log
 * under a shared sender object that outlives this one.
 */
#include "monitor/KeepAlive.h"

#include <string>

#include "core/ThreadHandles.h"
#include "monitor/KeepAliveRound.h"
#include "monitor/KeepAliveTargets.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"

namespace {

std::unique_ptr<TZLVNKeepAlive> gKeepAlive;

platform::MessageLoop* Loop() {
    return platform::IsInstalled() ? platform::Sys().loop : nullptr;
}

}  // namespace

TZLVNKeepAlive::TZLVNKeepAlive() {
    Name = "KeepAlive";
    DisplayName = "Keep-Alive";
    WorkerSender = std::make_shared<TZLVNBase>();
    WorkerSender->Name = Name;
    WorkerSender->DisplayName = DisplayName;
    if (TZLVNOptions* options = Options()) {
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(Name)) options->AddOption(*row);
    }
}

TZLVNKeepAlive::~TZLVNKeepAlive() { StopKeepAlive(); }

void TZLVNKeepAlive::StartKeepAlive() {
    // Stopping first means that a repeated start replaces the timer instead of adding a second
    // one.
    StopKeepAlive();
    TZLVNOptions* options = Options();
    platform::MessageLoop* loop = Loop();
    if (!options || !loop || !options->GetOption(OptKeepAlive)->AsBool) return;
    const uint32_t seconds = options->GetOption(OptKeepAliveInterval)->AsDWord;
    const platform::DWORD period = KeepAliveIntervalMs(seconds);
    // The multiplication is done in 64 bits so that a huge setting cannot overflow and hide the
    // clamping. For example, a value the clamp changes differs here and is logged with the
    // interval actually used.
    if (period != seconds * uint64_t{1000}) {
        LogInfo(u"Keep-alive interval of " + platform::Widen(std::to_string(seconds)) +
                    u" s is out of range; using " + platform::Widen(std::to_string(period / 1000)) +
                    u" s",
                0);
    }
    // The callback captures `this`, which is why the destructor kills the timer.
    KeepAliveTimer = loop->SetTimer(period, [this] { Tick(); });
}

void TZLVNKeepAlive::StopKeepAlive() {
    if (KeepAliveTimer == 0) return;
    // The id is reset even when no loop is available, so a later stop does nothing.
    if (platform::MessageLoop* loop = Loop()) loop->KillTimer(KeepAliveTimer);
    KeepAliveTimer = 0;
}

void TZLVNKeepAlive::Tick() {
    TZLVNOptions* options = Options();
    if (!options || !platform::IsInstalled() || !platform::Sys().threads) return;
    const platform::Services& sys = platform::Sys();
    const TKeepAliveServices services{sys.icmp, sys.resolver, sys.internet, sys.threads};
    // The worker owns its copies of the two texts.
    std::string targets = options->GetOption(OptKeepAliveTarget)->AsString;
    std::string mode = options->GetOption(OptKeepAliveMode)->AsString;
    // The thread's copy of this pointer keeps the sender alive after this object is destroyed.
    std::shared_ptr<TZLVNBase> sender = WorkerSender;
    const platform::HANDLE thread = sys.threads->CreateThread(
        [services, targets = std::move(targets), mode = std::move(mode), sender] {
            // Capturing `sender` by reference is enough because the round finishes before the
            // outer lambda returns.
            RunKeepAliveRound(services, targets, mode, [&sender](const std::u16string& line) {
                LogFromThread(sender.get(), line, 0);
            });
            return platform::DWORD(0);
        },
        kKeepAliveStackSize);
    if (thread == 0) {
        LogInfo(u"Keep-alive: the worker thread could not be started", 0);
        return;
    }
    // The handle goes to the shared handle list, or is closed at once; the worker is never joined.
    if (TZLVNThreadHandles* handles = ThreadHandles())
        handles->Add(thread);
    else
        sys.threads->CloseHandle(thread);
}

TZLVNKeepAlive* KeepAlive() { return gKeepAlive.get(); }

void CreateKeepAlive() {
    if (!gKeepAlive) gKeepAlive = std::make_unique<TZLVNKeepAlive>();
}

void DestroyKeepAlive() { gKeepAlive.reset(); }
