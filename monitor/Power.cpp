/*
 * Keeps the phone awake and holds network adapters at full power for the program. The constructor
 * registers the object's options, enters unattended mode at once and starts the listener thread;
 * Init then applies the awake policy through SessionAwake, which calls StayAwake only when the
 * wanted state differs from Awake. StayAwake pairs unattended mode with a half-second loop timer
 * that resets the idle timers. The destructor kills that timer, stops the listener and waits for
 * it while pumping messages, then leaves unattended mode. One instance lives in gPower between
 * CreatePower and DestroyPower.
 */
#include "monitor/Power.h"

#include "core/ThreadHandles.h"
#include "monitor/PowerListener.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Power.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "settings/Option.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"

namespace {

// The single instance; a second CreatePower keeps the existing object.
std::unique_ptr<TZLVNPower> gPower;

constexpr platform::DWORD kListenerStackSize = 0x20000;

// nullptr when no platform is installed; each caller checks it, so without one the power steps log
// "- Fail" and do nothing else.
platform::Power* PowerManager() {
    return platform::IsInstalled() ? platform::Sys().power : nullptr;
}

// INVALID_HANDLE_VALUE becomes 0, so callers test one "no handle" value.
platform::HANDLE Require(platform::Power& power, const std::string& device) {
    const platform::HANDLE handle = power.SetPowerRequirement(
        platform::Widen(device), platform::D0, platform::POWER_NAME | platform::POWER_FORCE, u"", 0);
    return handle == platform::INVALID_HANDLE_VALUE ? 0 : handle;
}

}  // namespace

TZLVNPower::TZLVNPower() {
    Name = "Power";
    DisplayName = "Power Management";
    platform::Power* power = PowerManager();
    if (TZLVNOptions* options = Options())
        for (const TZLVNOptionDef* row : OptionsDeclaredBy(Name)) options->AddOption(*row);
    // Awake from construction on, before the settings are loaded; Init may release it again.
    StayAwake(true);

    if (power) {
        Listener = std::make_shared<TZLVNPowerListener>(Name);
        ListenerThread = TZLVNPowerListener::Start(Listener, kListenerStackSize);
        // The thread-handle list takes the handle when there is one; otherwise this object closes
        // it in its destructor.
        if (ListenerThread != 0) {
            if (TZLVNThreadHandles* handles = ThreadHandles())
                handles->Add(ListenerThread);
            else
                OwnsListenerThread = true;
        }
    }
}

TZLVNPower::~TZLVNPower() {
    if (IdleTimer != 0 && platform::IsInstalled() && platform::Sys().loop)
        platform::Sys().loop->KillTimer(IdleTimer);
    // Zeroed so that the StayAwake(false) below does not kill the timer a second time.
    IdleTimer = 0;
    if (Listener) Listener->Stop();
    // The listener calls the phone's services, which may go soon after this object: let it
    // end first. It may be blocked in a send to this very thread, so messages are pumped
    // meanwhile; the wait is bounded.
    if (ListenerThread != 0 && platform::IsInstalled() && platform::Sys().threads) {
        // At most 300 waits of 10 ms, about 3 s plus the pumping; any answer other than
        // WAIT_TIMEOUT, a failed wait included, ends it.
        for (int round = 0; round < 300; ++round) {
            if (platform::Sys().threads->WaitForSingleObject(ListenerThread, 10) != platform::WAIT_TIMEOUT)
                break;
            if (platform::Sys().loop) platform::Sys().loop->ProcessMessages();
            if (round == 299) LogInfo(u"The power notification listener did not end - Fail", 0);
        }
    }
    if (OwnsListenerThread && platform::IsInstalled())
        platform::Sys().threads->CloseHandle(ListenerThread);
    // Leaves unattended mode only if it is held.
    if (Awake) StayAwake(false);
}

void TZLVNPower::Init() {
    TZLVNObject::Init();
    // With the setting off, wanted stays true and nothing changes; with it on, the phone is
    // released until a session starts.
    SessionAwake(false);
}

void TZLVNPower::StayAwake(bool awake) {
    platform::Power* power = PowerManager();
    // Recorded before the calls, so Awake follows the request even when the power manager refuses.
    Awake = awake;
    if (awake) {
        LogInfo(u"Setting unattended mode", 0);
        const bool unattended = power && power->PowerPolicyNotify(platform::PPN_UNATTENDEDMODE, 1);
        LogInfo(unattended ? u"- Success" : u"- Fail", 0);
        // The zero test keeps a repeated call from starting a second timer.
        if (IdleTimer == 0 && platform::IsInstalled() && platform::Sys().loop) {
            // The handler captures nothing and looks the manager up at each tick, so a tick
            // without a platform does nothing.
            IdleTimer = platform::Sys().loop->SetTimer(kIdleResetIntervalMs, [] {
                if (platform::Power* manager = PowerManager()) {
                    manager->SHIdleTimerResetEx(kIdleResetFlags);
                    manager->SystemIdleTimerReset();
                }
            });
        }
        return;
    }
    if (IdleTimer != 0 && platform::IsInstalled() && platform::Sys().loop)
        platform::Sys().loop->KillTimer(IdleTimer);
    IdleTimer = 0;
    LogInfo(u"Releasing unattended mode", 0);
    const bool released = power && power->PowerPolicyNotify(platform::PPN_UNATTENDEDMODE, 0);
    LogInfo(released ? u"- Success" : u"- Fail", 0);
}

void TZLVNPower::SessionAwake(bool sessionRunning) {
    TZLVNOptions* options = Options();
    TZLVNOption* option = options ? options->GetOption(OptPowerAwakeOnlyWhileSharing) : nullptr;
    // Off: awake for the whole run, whatever the sessions do.
    const bool wanted = !(option && option->AsBool) || sessionRunning;
    if (wanted != Awake) StayAwake(wanted);
}

THandleList TZLVNPower::SetPowerRequirements(const std::vector<TPowerDeviceNames>& interfaces) {
    LogInfo(u"Setting power requirements", 0);
    THandleList handles;
    platform::Power* power = PowerManager();
    for (const TPowerDeviceNames& names : interfaces) {
        LogInfo(platform::Widen(names.ShortName) + u" --> D0", 0);
        bool ok = false;
        const auto request = [&](const std::string& device) {
            if (!power) return;
            if (const platform::HANDLE handle = Require(*power, device)) {
                handles.push_back(handle);
                ok = true;
            }
        };
        // Each distinct name is asked once: BusName = FullName = "X" and ShortName "Y" give two
        // requests. Every name that works adds a handle, so one adapter can give up to three.
        request(names.BusName);
        if (names.FullName != names.BusName) request(names.FullName);
        if (names.ShortName != names.BusName && names.ShortName != names.FullName)
            request(names.ShortName);
        LogInfo(ok ? u"- Success" : u"- Fail", 0);
    }
    return handles;
}

void TZLVNPower::ReleasePowerRequirements(THandleList& handles) {
    LogInfo(u"Releasing power requirements", 0);
    if (platform::Power* power = PowerManager()) {
        for (platform::HANDLE handle : handles) power->ReleasePowerRequirement(handle);
    }
    handles.clear();
}

TZLVNPower* Power() { return gPower.get(); }

void CreatePower() {
    if (!gPower) gPower = std::make_unique<TZLVNPower>();
}

void DestroyPower() { gPower.reset(); }

const TZLVNObjectInfo PowerInfo{"Power", "Power Management", CreatePower, DestroyPower};
