#pragma once
// The phone's registry in one SQLite file, shared by every process that opens the same
// phone (the program, zlvn_cprog, zlvn-device).
//
// Durability: the database runs in WAL mode with synchronous=NORMAL and autocommit, so
// each write is visible to other connections as soon as the call returns and survives a
// killed process; FlushKey syncs the WAL to disk, so what was written before a flush
// also survives losing the machine.
//
// Keys are rows with a case-folded full path (unique) for single-lookup opens; values
// are rows keyed by (key, folded name). Row ids give creation order for enumeration.
//
// Locking: opening an existing database writes nothing, and reads never take the write
// lock. OpenKey begins a read transaction that the next call on this registry ends, so
// the usual open-read-close of one value costs one read transaction. A database that
// another connection keeps locked is waited for (kBusyWaitMs); a call that still finds
// it locked fails with kErrorBusy and a line on stderr, and the next call tries again.
//
// Names: CreateKey and SetValue refuse, with ERROR_INVALID_PARAMETER as the phone does, a
// key or value name the phone's registry does not take (RegNameProblem: over 255
// characters, or a control character). A name stored before that rule still opens,
// reads and deletes, so such a key can be cleaned away.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sim {

class Faults;

class SqliteRegistry : public Registry {
public:
    // The handle's key was deleted after it was opened.
    static constexpr LONG kErrorKeyDeleted = 1018;
    // Every call of a registry whose database could not be opened fails with this.
    static constexpr LONG kErrorUnavailable = ERROR_GEN_FAILURE;
    // Another connection held the database locked for longer than kBusyWaitMs.
    static constexpr LONG kErrorBusy = 170;
    static constexpr int kBusyWaitMs = 5000;

    enum class Mode {
        OpenOrCreate,  // an empty or missing file becomes a new registry
        Existing,      // the file must already be a sound registry database
        CreateNew,     // the file must not exist yet
    };

    // Opens the database at `hostPath`. `faults` may be null. A registry that is not
    // `durable` never syncs to disk (throw-away test phones): it survives a killed
    // process but not a lost machine. When the file cannot be used, IsOpen() is false,
    // OpenError() says why in a few words, and every call fails with kErrorUnavailable.
    explicit SqliteRegistry(const std::string& hostPath, Faults* faults = nullptr,
                            bool durable = true, Mode mode = Mode::OpenOrCreate);
    ~SqliteRegistry() override;
    SqliteRegistry(const SqliteRegistry&) = delete;
    SqliteRegistry& operator=(const SqliteRegistry&) = delete;

    bool IsOpen() const { return db_ != nullptr; }
    // Why the database could not be opened ("not an SQLite database", "damaged: …").
    const std::string& OpenError() const { return openError_; }
    const std::string& HostPath() const { return hostPath_; }
    // Faults injected by name from now on come from `faults` (may be null).
    void SetFaults(Faults* faults) { faults_ = faults; }

    LONG OpenKey(HKEY parent, std::u16string_view subKey, DWORD access, HKEY* result) override;
    LONG CreateKey(HKEY parent, std::u16string_view subKey, HKEY* result) override;
    LONG CloseKey(HKEY key) override;
    LONG QueryValue(HKEY key, std::u16string_view name, DWORD* type, BYTE* data,
                    DWORD* size) override;
    LONG SetValue(HKEY key, std::u16string_view name, DWORD type, const BYTE* data,
                  DWORD size) override;
    LONG DeleteValue(HKEY key, std::u16string_view name) override;
    LONG DeleteKey(HKEY parent, std::u16string_view subKey) override;
    LONG EnumKey(HKEY key, DWORD index, std::u16string* name) override;
    LONG EnumValue(HKEY key, DWORD index, std::u16string* name, DWORD* type, BYTE* data,
                   DWORD* size) override;
    LONG FlushKey(HKEY key) override;

    int FlushCountForTesting() const { return flushes_.load(); }
    // How often a flush synced the WAL file to disk.
    int SyncCountForTesting() const { return syncs_.load(); }
    // How long a locked database is waited for before a call gives up.
    void SetBusyWaitForTesting(int ms);
    size_t OpenHandleCountForTesting() const;

private:
    struct KeyRef {
        int64_t id = 0;
        std::string path;  // folded, UTF-8, "hklm\comm\tcpip"
    };
    struct Statements;
    // Where the last sequential enumeration of a handle stopped.
    struct Cursor {
        int64_t keyIndex = -1, keyId = 0;
        int64_t valueIndex = -1, valueId = 0;
    };

    bool OpenExisting(const std::string& hostPath);
    bool CreateSchema(const std::string& hostPath, bool mustBeNew);
    bool Prepare();
    // The statement with the given Statements::Id, prepared on first use; null if it cannot be.
    sqlite3_stmt* Stmt(int id);
    bool Resolve(HKEY key, KeyRef* out) const;
    HKEY AddHandle(const KeyRef& ref);
    bool Exec(const char* sql);
    LONG Fault(const char* call);
    void EndRead();
    // Syncs the WAL file, and with it every commit so far.
    bool SyncLog();
    // Maps a failed step to the call's result; a lock that outlasted the wait is reported.
    LONG StepFailure(int rc, const char* call);

    std::string hostPath_;
    Faults* faults_;
    bool durable_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> stmts_;
    mutable std::mutex mutex_;
    std::map<HKEY, KeyRef> handles_;
    std::map<HKEY, Cursor> cursors_;
    int busyWaitMs_ = kBusyWaitMs;
    bool readOpen_ = false;  // OpenKey's lookup left open, holding its read transaction
    std::string openError_;
    HKEY nextHandle_ = 0x1000;
    bool dirty_ = false;  // written since the last flush
    std::atomic<int> flushes_{0};
    std::atomic<int> syncs_{0};
};

// Case folding used for key and value names: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals map to their small letters.
std::u16string FoldRegistryName(std::u16string_view name);

}  // namespace platform::sim
