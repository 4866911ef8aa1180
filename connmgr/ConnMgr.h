#pragma once
// The phone's data connections as the connection manager defines them: which one to use,
// bringing it up and taking it down. A worker thread holds the requested connection,
// follows its status and, with AutoReconnect on, asks for it again after a drop.
//
// Threads: everything here runs on the main thread except the worker. The worker touches
// only ConnectionInfo and AutoReconnect (written before it starts), ConnectionHandle (its
// own) and what StateLock guards; it never calls a window or the logger. What it has to
// say reaches the log through the main thread's watch timer. The main thread owns the
// worker's handle and closes it only after the thread has ended, and never starts a
// second worker, nor lets this object go, while one runs.
//
// Status messages: the connection manager posts message 44440 (first parameter: the
// status code) to NotifyWindow; the window hands the code to OnStatusChanged.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connmgr/ConnMgrDestination.h"
#include "connmgr/ConnMgrState.h"
#include "core/Object.h"
#include "platform/ConnMgr.h"

class TZLVNRegistryRecorder;

// Told about every status message: destination name, state, translated status word.
using TZLVNCellularStatusProc =
    std::function<void(const std::string& name, CellularState state, const std::u16string& text)>;

inline constexpr const char* kConnMgrConnectionsKey =
    "HKLM\\Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections\\";
inline constexpr const char* kConnMgrPrefConnKey = "HKLM\\Comm\\ConnMgr\\Planner\\Settings\\PrefConn";
inline constexpr const char* kPhoneAppRegistrationKey = "HKLM\\Software\\Microsoft\\Shell\\Rai\\:MSCprog";
inline constexpr const char* kPhoneStatusPath = "HKLM\\System\\State\\Phone\\Status";
// What the companion's registration writes there (and the companion itself, when it runs).
inline constexpr uint32_t kCompanionPhoneStatus = 160;
inline constexpr const char16_t* kConnMgrBackupFile = u"registry_connmgr.backup";

class TZLVNConnMgr : public TZLVNObject {
  public:
    // Names the object, creates the events and the private recorder (which loads what an
    // earlier run left in its backup file) and declares CellConn and AutoReconnect.
    TZLVNConnMgr();
    // Stops the worker (waiting as long as it takes), then saves and rolls back the
    // private recorder.
    ~TZLVNConnMgr() override;
    TZLVNConnMgr(const TZLVNConnMgr&) = delete;
    TZLVNConnMgr& operator=(const TZLVNConnMgr&) = delete;

    // EnumerateConnections; always succeeds.
    void Init() override;

    virtual void EnumerateConnections();
    // Main thread, from the window's message 44440: logs the status and tells
    // OnCellularStatus. Does not change State; only the worker does.
    virtual void OnStatusChanged(platform::DWORD status);
    // Stops a previous worker, then starts one for the selected destination. False, and
    // no worker, when there is no usable destination, the previous worker is still
    // running, or the thread cannot be created.
    virtual bool Connect();
    // Stops the worker (waiting up to StopWaitMs) and, once it has ended, undoes the
    // phone-application registration.
    // Ends the data connection of that destination a killed run opened and nobody holds
    // now (start-up's recovery). False when the request could not be made.
    bool EndLeftConnection(const std::string& connectionGuid);
    // The SHARP phones' state value as it was before the companion's registration wrote
    // it, given back unless the OS changed it since; at each stop and at start-up after a
    // crash. True when one was kept.
    bool GiveBackPhoneStatus();
    virtual void Disconnect();

    int DestinationCount() const;
    // nullptr outside 0 .. count - 1.
    const TZLVNConnMgrDestination* GetDestination(int index) const;
    // The destination CellConn names, or nullptr.
    const TZLVNConnMgrDestination* SelectedDestination() const;
    void SelectDestination(const TZLVNConnMgrDestination* destination);
    // Any thread.
    CellularState GetState() const;
    platform::DWORD GetRawStatus() const;
    // Whether a worker thread exists (started and not yet seen ended).
    bool HasWorker() const { return WorkerThread != 0; }
    // Whether the worker waits out a retry pause.
    bool RetryPendingForTesting() const;

    std::vector<std::unique_ptr<TZLVNConnMgrDestination>> Destinations;
    int32_t PreferredIndex = -1;
    platform::HWND NotifyWindow = 0;
    TZLVNCellularStatusProc OnCellularStatus;
    std::unique_ptr<TZLVNRegistryRecorder> Recorder;

    // How long Disconnect waits for the worker to end (real time, as thread waits are).
    uint32_t StopWaitMs = 3000;
    // The pause before asking again after a round that never got connected (phone clock).
    uint32_t RetryPauseMs = 10000;
    // Period of the main thread's watch over the worker (phone clock).
    static constexpr uint32_t kWatchPeriodMs = 1000;

  private:
    platform::DWORD RunWorker();
    // Worker: false when a stop ended the pause.
    bool PauseBeforeRetry();
    // Worker: true when the new state is Disconnected.
    bool SetStatus(platform::DWORD status);
    // Main thread, on a timer while a worker exists: lets a due retry go ahead, logs the
    // refusals the worker met and closes the handle of a worker that has ended.
    void Watch();
    // Waits up to `ms` for the worker; on its end closes the handle.
    bool JoinWorker(uint32_t ms);
    void ForgetEndedWorker();
    void LogFailedRounds();
    void RegisterCompanion();
    void LogConnectResult(const std::u16string& name, bool ok, const std::u16string& why);

    CellularState State = CellularState::Disconnecting;
    platform::DWORD RawStatus = 0;
    platform::HANDLE ConnectionHandle = 0;  // the worker's own
    platform::HANDLE StopEvent = 0;
    platform::HANDLE StartEvent = 0;  // holds a new worker until its handle is stored
    platform::HANDLE RetryEvent = 0;
    platform::HANDLE WorkerThread = 0;
    platform::TimerId WatchTimer = 0;
    platform::CONNMGR_CONNECTIONINFO ConnectionInfo{};
    bool AutoReconnect = true;
    std::u16string WorkerName;  // the destination the worker serves, for the log

    // Guards State, RawStatus and the worker's retry bookkeeping below.
    mutable std::mutex StateLock;
    bool RetryWaiting = false;
    platform::DWORD RetryAskedAt = 0;
    uint32_t FailedRounds = 0;  // rounds since Connect that never got connected
    uint32_t Refusals = 0;      // of those, requests refused outright
    // Main thread only: what Watch has already reported.
    uint32_t FailedRoundsLogged = 0;
    bool RefusalShown = false;
};

// The program-wide instance; nullptr before creation and after destruction.
TZLVNConnMgr* ConnMgr();
void CreateConnMgr();
void DestroyConnMgr();
extern const TZLVNObjectInfo ConnMgrInfo;
