/*
 * Manages the connection manager's destinations and one worker thread that holds the selected
 * connection. EnumerateConnections reads the destinations and the preferred one from the registry
 * into Destinations and the CellConn option. Connect fills ConnectionInfo, resets the events and
 * creates the worker, which blocks on StartEvent until WorkerThread is stored; Disconnect and the
 * destructor set StopEvent and join it. The worker and the main thread share only the
 * StateLock-guarded status and retry counters. The main thread's Watch timer releases due retries,
 * logs failures and closes the handle of a worker that has ended. On the listed SHARP models,
 * Connect also registers the companion, and Disconnect undoes that.
 */
#include "connmgr/ConnMgr.h"

#include <array>

#include "connmgr/ConnMgrGuid.h"
#include "core/RegistryHelpers.h"
#include "core/Translator.h"
#include "drivers/LiveStateRecord.h"
#include "drivers/ProvisioningXml.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"

using platform::DWORD;
using platform::HANDLE;

namespace {

// Holds the single instance: CreateConnMgr makes it at most once, and DestroyConnMgr runs its
// destructor, which stops the worker and rolls back.
std::unique_ptr<TZLVNConnMgr> gConnMgr;

// These are matched as substrings of the OEM text, so "SHARP S01SH" also matches a "SHARP S01SH2"
// device; the first hit is enough.
constexpr const char16_t* kSharpModels[] = {u"SHARP S01SH", u"SHARP S01SH2", u"SHARP WS011SH",
                                            u"SHARP WS020HT"};

platform::Threads& Threads() { return *platform::Sys().threads; }

TZLVNOption* Option(const TZLVNOptionDef& row) {
    TZLVNOptions* options = Options();
    return options ? options->GetOption(row) : nullptr;
}

// Falls back to the option definition's default when there is no Options object or it has no
// CellConn option.
int32_t CellConn() {
    TZLVNOption* option = Option(OptCellConn);
    return option ? option->AsInteger : OptCellConn.DefaultInt;
}

std::u16string Number(int64_t value) { return platform::Widen(std::to_string(value)); }

}  // namespace

TZLVNConnMgr::TZLVNConnMgr() {
    Name = "ConnMgr";
    DisplayName = "Connection Manager";
    StopEvent = Threads().CreateEvent(false, false, u"");
    StartEvent = Threads().CreateEvent(false, false, u"");
    RetryEvent = Threads().CreateEvent(false, false, u"");
    Recorder = std::make_unique<TZLVNRegistryRecorder>();
    Recorder->SetFileName(kConnMgrBackupFile);
    if (TZLVNOptions* options = Options()) {
        options->AddOption(OptCellConn);
        options->AddOption(OptAutoReconnect);
    }
}

TZLVNConnMgr::~TZLVNConnMgr() {
    // Disconnect waits only StopWaitMs; if the worker outlives that, the code below waits with no
    // limit.
    Disconnect();
    if (WorkerThread != 0) {
        // Nothing the worker uses may go away under it: wait for as long as it takes.
        LogInfo(u"Waiting for the connection worker to end", 0);
        Threads().SetEvent(StopEvent);
        JoinWorker(platform::INFINITE);
    }
    // The Watch lambda captures this, so the timer must not fire once the object is gone.
    if (WatchTimer != 0) platform::Sys().loop->KillTimer(WatchTimer);
    Recorder->SaveToFile();
    Recorder->Rollback();
    for (HANDLE event : {StopEvent, StartEvent, RetryEvent})
        if (event != 0) Threads().CloseHandle(event);
}

void TZLVNConnMgr::Init() { EnumerateConnections(); }

// Each key under kConnMgrConnectionsKey that has a DestId value becomes one destination, indexed
// in the order found. Example: "…Connections\Work\DestId" becomes the key "…Connections\Work\"
// with the name "Work".
void TZLVNConnMgr::EnumerateConnections() {
    LogInfo(u"Enumerating connections", 2);
    Destinations.clear();
    const std::string prefix = kConnMgrConnectionsKey;
    const std::vector<std::string> paths = RegFindKeys(prefix + "*\\DestId");
    for (const std::string& path : paths) {
        auto destination = std::make_unique<TZLVNConnMgrDestination>();
        destination->Index = static_cast<int32_t>(Destinations.size());
        // Strips the 6 characters of "DestId" and keeps the trailing backslash, so key +
        // "ConnectionGUID" reads the sibling value.
        const std::string key = path.substr(0, path.size() - std::string_view("DestId").size());
        destination->ConnectionGUID = RegReadString(key + "ConnectionGUID", "");
        destination->DestId = RegReadString(path, "");
        std::string name = path.size() > prefix.size() ? path.substr(prefix.size()) : "";
        destination->Name = name.substr(0, name.find('\\'));
        LogInfo(platform::Widen(destination->Name), 0);
        LogInfo(u"- Conn: " + platform::Widen(destination->ConnectionGUID), 0);
        LogInfo(u"- Dest: " + platform::Widen(destination->DestId), 0);
        Destinations.push_back(std::move(destination));
    }

    LogInfo(u"Finding preferred connection", 2);
    PreferredIndex = -1;
    // Only the first non-empty PrefConn value counts: the outer break ends the loop whether or not
    // a destination's name matched it.
    for (const std::u16string& value : RegListValuesW(platform::Widen(kConnMgrPrefConnKey))) {
        const std::string data = platform::Narrow(RegReadStringW(value, u""));
        if (data.empty()) continue;
        // With no backslash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is
        // taken.
        const std::u16string valueName = value.substr(value.rfind(u'\\') + 1);
        LogInfo(platform::Widen(data) + u" " + valueName, 3);
        for (const auto& destination : Destinations) {
            if (destination->Name != data) continue;
            LogInfo(u"--> " + Number(destination->Index) + u": " + platform::Widen(data), 3);
            PreferredIndex = destination->Index;
            break;
        }
        break;
    }

    // CellConn -1 means "use the preferred connection". The matched index, or 0 when none matched,
    // is stored, so later reads name a concrete destination.
    if (CellConn() == -1) {
        LogInfo(u"Using preferred connection", 2);
        if (PreferredIndex == -1) PreferredIndex = 0;
        if (TZLVNOption* option = Option(OptCellConn)) option->SetInteger(PreferredIndex);
    }
    // Clears PreferredIndex whenever CellConn names no destination. Example: with no destinations,
    // -1 becomes 0 above, and 0 is still out of range here.
    if (!SelectedDestination()) PreferredIndex = -1;
}

int TZLVNConnMgr::DestinationCount() const { return static_cast<int>(Destinations.size()); }

const TZLVNConnMgrDestination* TZLVNConnMgr::GetDestination(int index) const {
    if (index < 0 || index >= DestinationCount()) return nullptr;
    return Destinations[static_cast<size_t>(index)].get();
}

const TZLVNConnMgrDestination* TZLVNConnMgr::SelectedDestination() const {
    return GetDestination(CellConn());
}

void TZLVNConnMgr::SelectDestination(const TZLVNConnMgrDestination* destination) {
    if (!destination) return;
    if (TZLVNOption* option = Option(OptCellConn)) option->SetInteger(destination->Index);
}

CellularState TZLVNConnMgr::GetState() const {
    std::lock_guard lock(StateLock);
    return State;
}

DWORD TZLVNConnMgr::GetRawStatus() const {
    std::lock_guard lock(StateLock);
    return RawStatus;
}

bool TZLVNConnMgr::RetryPendingForTesting() const {
    std::lock_guard lock(StateLock);
    return RetryWaiting;
}

void TZLVNConnMgr::LogConnectResult(const std::u16string& name, bool ok,
                                    const std::u16string& why) {
    // Example: "Connecting to: Work - Fail (no such connection)".
    std::u16string line = u"Connecting to: " + name + (ok ? u" - Success" : u" - Fail");
    if (!why.empty()) line += u" (" + why + u")";
    LogInfo(line, 0);
}

bool TZLVNConnMgr::Connect() {
    // This returns before Disconnect, so with no destinations a running worker is left alone.
    if (Destinations.empty()) return false;
    Disconnect();

    const TZLVNConnMgrDestination* destination = SelectedDestination();
    if (!destination) {
        LogConnectResult(u"connection " + Number(CellConn()), false, u"no such connection");
        return false;
    }
    const std::u16string name = platform::Widen(destination->Name);
    // Disconnect keeps the handle of a worker that outlived StopWaitMs; starting a second worker
    // beside it is refused here.
    if (WorkerThread != 0) {
        LogConnectResult(name, false, u"the previous connection worker is still running");
        return false;
    }
    const std::optional<platform::GUID> guid = ParseConnectionGuid(destination->ConnectionGUID);
    if (!guid) {
        LogConnectResult(name, false,
                         u"ConnectionGUID is not a braced GUID: " +
                             platform::Widen(destination->ConnectionGUID));
        return false;
    }

    ConnectionInfo = {};
    ConnectionInfo.cbSize = sizeof(ConnectionInfo);
    ConnectionInfo.dwParams = platform::CONNMGR_PARAM_GUIDDESTNET;
    ConnectionInfo.dwFlags = platform::CONNMGR_FLAG_SUSPEND_AWARE;
    ConnectionInfo.dwPriority = platform::CONNMGR_PRIORITY_USERINTERACTIVE;
    ConnectionInfo.guidDestNet = *guid;
    ConnectionInfo.hWnd = static_cast<DWORD>(NotifyWindow);
    ConnectionInfo.uMsg = platform::kConnMgrStatusMessage;
    ConnectionInfo.lParam = platform::kConnMgrStatusMessage;

    TZLVNOption* autoReconnect = Option(OptAutoReconnect);
    // Read once per Connect, before the worker exists, so a change to the option takes effect only
    // at the next Connect.
    AutoReconnect = autoReconnect ? autoReconnect->AsBool : OptAutoReconnect.DefaultBool != 0;

    const std::u16string oem = GetOEMInfo();
    for (const char16_t* model : kSharpModels) {
        if (oem.find(model) == std::u16string::npos) continue;
        RegisterCompanion();
        break;
    }

    WorkerName = name;
    {
        // Each new worker starts with zero failed rounds and refusals; the main-thread marks below
        // are reset too, so Watch reports this worker's failures afresh.
        std::lock_guard lock(StateLock);
        RetryWaiting = false;
        FailedRounds = 0;
        Refusals = 0;
    }
    FailedRoundsLogged = 0;
    RefusalShown = false;
    // A stop meant for an earlier worker must not end this one.
    Threads().ResetEvent(StopEvent);
    Threads().ResetEvent(StartEvent);
    Threads().ResetEvent(RetryEvent);

    // The worker waits for StartEvent, so its handle is stored before it runs.
    const HANDLE thread = Threads().CreateThread([this] { return RunWorker(); }, 0);
    if (thread == 0) {
        LogConnectResult(name, false, u"the connection worker could not be started");
        // Undoes the registry values the companion registration above recorded, since no worker
        // will hold the line.
        if (Recorder->Count() > 0) Recorder->Rollback();
        return false;
    }
    WorkerThread = thread;
    // The timer outlives individual rounds; ForgetEndedWorker kills it, so it is created again
    // here when absent.
    if (WatchTimer == 0) {
        WatchTimer = platform::Sys().loop->SetTimer(kWatchPeriodMs, [this] { Watch(); });
        // Without it a refused request is not asked again until the next Connect.
        if (WatchTimer == 0) LogInfo(u"Connection watch timer - Fail", 0);
    }
    Threads().SetEvent(StartEvent);
    LogConnectResult(name, true, u"");
    return true;
}

// Records the key and both values before overwriting them, and saves the recorder to its backup
// file, so the earlier values are on disk before they change.
void TZLVNConnMgr::RegisterCompanion() {
    LogInfo(u"SHARP S01SH/S01SH2/WS011SH/WS020HT detected", 0);
    const std::string key = kPhoneAppRegistrationKey;
    Recorder->RecordKey(key);
    Recorder->RecordValue(key + "\\0");
    Recorder->RecordValue(key + "\\1");
    Recorder->SaveToFile();
    // The phone's state bits are the OS's, changing on their own (roaming): what was there
    // is kept aside and given back only where the value is still the one written here.
    // Empty: there was no such value.
    LiveStateRecord::Keep(LiveStateRecord::kPhoneStatus,
                          RegValueExists(kPhoneStatusPath) ? std::to_string(RegReadDWord(kPhoneStatusPath, 0)) : "");
    ::RegWriteString(key + "\\0", "MSCprog");
    ::RegWriteString(key + "\\1", "zlvn_cprog.exe");
    ::RegWriteDWord(kPhoneStatusPath, kCompanionPhoneStatus);
}

// On a join timeout this returns early, leaving the recorder and the phone state as they are until
// a later Disconnect finds the worker ended.
void TZLVNConnMgr::Disconnect() {
    if (WorkerThread != 0) {
        LogInfo(u"Disconnecting", 1);
        Threads().SetEvent(StopEvent);
        if (!JoinWorker(StopWaitMs)) {
            // Kept, not forgotten: the object must not go, nor a second worker start,
            // while this one runs. Watch closes its handle once it has ended.
            LogInfo(u"The connection worker did not end within " + Number(StopWaitMs) +
                        u" ms - Fail",
                    0);
            return;
        }
        LogFailedRounds();
    } else {
        // With no worker, a stop left set from earlier is cleared.
        Threads().ResetEvent(StopEvent);
    }
    // Calls stay suppressed only while this program uses the line.
    if (Recorder->Count() > 0) Recorder->Rollback();
    GiveBackPhoneStatus();
}

// Parses the kept decimal text, skipping non-digits, so "1x6" gives 16. The value is restored, or
// deleted when it did not exist before, only while it still holds kCompanionPhoneStatus. The
// record is forgotten in every case; false means nothing was kept.
bool TZLVNConnMgr::GiveBackPhoneStatus() {
    const std::optional<std::string> kept = LiveStateRecord::Kept(LiveStateRecord::kPhoneStatus);
    if (!kept) return false;
    uint32_t status = 0;
    // Unsigned arithmetic, so text longer than a DWORD can hold wraps modulo 2^32 instead of
    // failing.
    for (char c : *kept) status = c >= '0' && c <= '9' ? status * 10 + static_cast<uint32_t>(c - '0') : status;
    if (RegValueExists(kPhoneStatusPath) && RegReadDWord(kPhoneStatusPath, 0) == kCompanionPhoneStatus) {
        if (kept->empty())
            ::RegDeleteValue(kPhoneStatusPath);
        else
            ::RegWriteDWord(kPhoneStatusPath, status);
    }
    LiveStateRecord::Forget(LiveStateRecord::kPhoneStatus);
    return true;
}

// True when there is no worker, or it ended within ms; false when the wait timed out or failed,
// and the handle is then kept.
bool TZLVNConnMgr::JoinWorker(uint32_t ms) {
    if (WorkerThread == 0) return true;
    if (Threads().WaitForSingleObject(WorkerThread, ms) != platform::WAIT_OBJECT_0) return false;
    ForgetEndedWorker();
    return true;
}

// The watch timer only serves a live worker, so it goes together with the handle.
void TZLVNConnMgr::ForgetEndedWorker() {
    Threads().CloseHandle(WorkerThread);
    WorkerThread = 0;
    if (WatchTimer != 0) platform::Sys().loop->KillTimer(WatchTimer);
    WatchTimer = 0;
}

// Logs only when the count has grown since the last line, so repeated Watch ticks add nothing
// until a new failed round. Example: RetryPauseMs 10000 is shown as "every 10 s".
void TZLVNConnMgr::LogFailedRounds() {
    uint32_t failedRounds = 0;
    {
        std::lock_guard lock(StateLock);
        failedRounds = FailedRounds;
    }
    if (failedRounds <= FailedRoundsLogged) return;
    FailedRoundsLogged = failedRounds;
    LogInfo(u"Connection to " + WorkerName + u" not established (" + Number(failedRounds) +
                u" attempts); asking again every " + Number(RetryPauseMs / 1000) + u" s",
            1);
}

void TZLVNConnMgr::Watch() {
    uint32_t refusals = 0;
    {
        std::lock_guard lock(StateLock);
        // The unsigned tick difference stays correct across a tick-counter wrap. Clearing
        // RetryWaiting under the lock makes RetryEvent fire only once per pause.
        if (RetryWaiting && platform::GetTickCount() - RetryAskedAt >= RetryPauseMs) {
            RetryWaiting = false;
            Threads().SetEvent(RetryEvent);
        }
        refusals = Refusals;
    }
    LogFailedRounds();
    // A refused request produces no status message; show its failure once.
    if (refusals > 0 && !RefusalShown) {
        RefusalShown = true;
        // Goes through the same path as a posted status message; RefusalShown limits it to once
        // per Connect.
        OnStatusChanged(platform::CONNMGR_STATUS_CONNECTIONFAILED);
    }
    // A zero timeout only polls, so the main thread is never blocked here.
    if (WorkerThread != 0 && Threads().WaitForSingleObject(WorkerThread, 0) == platform::WAIT_OBJECT_0) {
        LogInfo(u"The connection worker has ended", 2);
        ForgetEndedWorker();
    }
}

// The translated word goes to OnCellularStatus; the log line uses CellularStateText instead. When
// CellConn names no destination, the name is empty.
void TZLVNConnMgr::OnStatusChanged(DWORD status) {
    const CellularState state = CellularStateOf(status);
    const std::u16string text = Translate(CellularStateKey(state));
    const TZLVNConnMgrDestination* destination = SelectedDestination();
    const std::string name = destination ? destination->Name : std::string();
    LogStatus(u"[" + platform::Widen(name) + u"] " + CellularStateText(state), 1);
    if (OnCellularStatus) OnCellularStatus(name, state, text);
}

bool TZLVNConnMgr::SetStatus(DWORD status) {
    std::lock_guard lock(StateLock);
    RawStatus = status;
    State = CellularStateOf(status);
    return State == CellularState::Disconnected;
}

// Counts the round and stamps its time, then blocks until Watch releases RetryEvent (true) or a
// stop arrives. Any other wait result returns false as well, ending the worker.
bool TZLVNConnMgr::PauseBeforeRetry() {
    {
        std::lock_guard lock(StateLock);
        ++FailedRounds;
        RetryAskedAt = platform::GetTickCount();
        RetryWaiting = true;
    }
    // The pause is measured on the phone clock by Watch, on the main thread.
    const std::array<HANDLE, 2> events{StopEvent, RetryEvent};
    return Threads().WaitForMultipleObjects(events, false, platform::INFINITE) ==
           platform::WAIT_OBJECT_0 + 1;
}

// Each outer pass is one round: request the connection, follow its status, release it and maybe
// pause. A failed wait on StartEvent ends the worker at once with (DWORD)-1.
DWORD TZLVNConnMgr::RunWorker() {
    if (Threads().WaitForSingleObject(StartEvent, platform::INFINITE) != platform::WAIT_OBJECT_0)
        return static_cast<DWORD>(-1);
    platform::ConnMgr& connMgr = *platform::Sys().connMgr;
    bool done = false;
    while (!done) {
        HANDLE connection = 0;
        // A failed request, or a success that yields no handle, counts as a refusal; State becomes
        // failed, and the round pauses before asking again.
        if (connMgr.ConnMgrEstablishConnection(&ConnectionInfo, &connection) != platform::S_OK ||
            connection == 0) {
            {
                std::lock_guard lock(StateLock);
                ++Refusals;
            }
            SetStatus(platform::CONNMGR_STATUS_CONNECTIONFAILED);
            done = !PauseBeforeRetry();
            continue;
        }
        ConnectionHandle = connection;
        bool reported = false;
        bool connected = false;
        // A stop that came while the request was made ends the worker now.
        done = Threads().WaitForSingleObject(StopEvent, 0) == platform::WAIT_OBJECT_0;
        while (!done) {
            const std::array<HANDLE, 2> handles{connection, StopEvent};
            // Wakes when the connection handle is signalled or on a stop. Any result other than
            // the connection (index 0) ends the worker.
            if (Threads().WaitForMultipleObjects(handles, false, platform::INFINITE) !=
                platform::WAIT_OBJECT_0) {
                done = true;
                break;
            }
            DWORD status = 0;
            // A failed status query ends only this round: the connection is released, and the next
            // request follows, after a pause if it never got connected.
            if (connMgr.ConnMgrConnectionStatus(connection, &status) != platform::S_OK) break;
            // A Disconnected status ends the worker unless AutoReconnect asks for another round.
            if (SetStatus(status)) {
                reported = true;
                done = !AutoReconnect;
                break;
            }
            if (CellularStateOf(status) == CellularState::Connected) connected = true;
        }
        // When the round ended without a Disconnected report (stop or query failure), State passes
        // through waiting-disconnection around the release and ends Disconnected.
        if (!reported) SetStatus(platform::CONNMGR_STATUS_WAITINGDISCONNECTION);
        connMgr.ConnMgrReleaseConnection(connection, 0);
        if (!reported) SetStatus(platform::CONNMGR_STATUS_DISCONNECTED);
        ConnectionHandle = 0;
        // Against a lasting failure (no coverage, refused log-in) asking again at once
        // would spin; a drop after a good connection is asked again at once.
        if (!done && !connected) done = !PauseBeforeRetry();
    }
    return 0;
}

TZLVNConnMgr* ConnMgr() { return gConnMgr.get(); }

void CreateConnMgr() {
    // Calling it again keeps the existing instance.
    if (!gConnMgr) gConnMgr = std::make_unique<TZLVNConnMgr>();
}

void DestroyConnMgr() { gConnMgr.reset(); }

const TZLVNObjectInfo ConnMgrInfo = {"ConnMgr", "Connection Manager", &CreateConnMgr,
                                     &DestroyConnMgr};

// False when the platform is not installed, the GUID text does not parse, or either call fails.
// The request carries no notify window and no suspend-aware flag.
bool TZLVNConnMgr::EndLeftConnection(const std::string& connectionGuid) {
    platform::ConnMgr* connMgr = platform::IsInstalled() ? platform::Sys().connMgr : nullptr;
    const std::optional<platform::GUID> guid = ParseConnectionGuid(connectionGuid);
    if (!connMgr || !guid) return false;
    // Nobody holds the line any more: one request let go at once, not cached, lets the
    // connection manager take it down.
    platform::CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof info;
    info.dwParams = platform::CONNMGR_PARAM_GUIDDESTNET;
    info.dwPriority = platform::CONNMGR_PRIORITY_USERINTERACTIVE;
    info.guidDestNet = *guid;
    platform::HANDLE connection = 0;
    if (connMgr->ConnMgrEstablishConnection(&info, &connection) != platform::S_OK) return false;
    return connMgr->ConnMgrReleaseConnection(connection, 0) == platform::S_OK;
}
