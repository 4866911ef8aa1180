#pragma once
// Power management for the whole run of the program: unattended mode (the phone keeps
// working with the screen off), the shell's idle timers reset every half second, and a
// listener thread that follows the power manager's transitions and slows the statistics
// refresh down while the phone is unattended (message 1147 to the main window). During a
// sharing session the session's adapters are held in full power (D0).
//
// Main thread only, except the listener, which shares nothing with the object but its
// stop event and reaches the main thread only through LogFromThread and message 1147.
#include <memory>
#include <string>
#include <vector>

#include "core/Object.h"
#include "platform/Types.h"

// The three names of one adapter as the power manager may know it (an interface's
// ShortName, FullName and BusName).
struct TPowerDeviceNames {
    std::string ShortName;
    std::string FullName;
    std::string BusName;
};

// Power-requirement handles, owned by the caller until ReleasePowerRequirements.
using THandleList = std::vector<platform::HANDLE>;

class TZLVNPowerListener;

class TZLVNPower : public TZLVNObject {
  public:
    // Enters unattended mode, starts the idle timer and the listener thread.
    TZLVNPower();
    // Stops the idle timer, tells the listener to end (without waiting for it) and leaves
    // unattended mode.
    ~TZLVNPower() override;
    // The settings are loaded now: the awake policy applies from here on.
    void Init() override;

    // One D0 requirement per distinct name (BusName, FullName, ShortName) the power
    // manager knows; "- Fail" for an adapter none of whose names worked.
    THandleList SetPowerRequirements(const std::vector<TPowerDeviceNames>& interfaces);
    // Releases every handle in order and empties the list.
    void ReleasePowerRequirements(THandleList& handles);

    // With the setting PowerAwakeOnlyWhileSharing on, the phone is kept awake (unattended
    // mode and the idle resets) only while a session runs: the session calls this with
    // true before its start and false after its stop; start-up calls it with false once
    // the settings are loaded. With the setting off (the default) the program keeps the
    // phone awake for its whole run and this does nothing.
    void SessionAwake(bool sessionRunning);
    // Whether unattended mode and the idle resets are held now.
    bool KeepsAwake() const { return IdleTimer != 0 || Awake; }

    platform::TimerId IdleTimer = 0;
    // The listener's thread handle, also in the thread-handle list (not owned here);
    // 0 when it could not be started.
    platform::HANDLE ListenerThread = 0;

  private:
    // Enters or leaves unattended mode and starts or stops the idle resets.
    void StayAwake(bool awake);

    bool Awake = false;
    std::shared_ptr<TZLVNPowerListener> Listener;
    // True when no thread-handle list took the listener's handle at creation.
    bool OwnsListenerThread = false;
};

inline constexpr platform::DWORD kIdleResetIntervalMs = 500;
inline constexpr platform::DWORD kIdleResetFlags = 0x0F;

// The program-wide power object; nullptr before CreatePower and after DestroyPower.
TZLVNPower* Power();
void CreatePower();
void DestroyPower();
// Its row in the start-up table.
extern const TZLVNObjectInfo PowerInfo;
