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

    // Opens (creating when missing) the database at `hostPath`. `faults` may be null.
    // A registry that is not `durable` never syncs to disk (throw-away test phones):
    // it survives a killed process but not a lost machine.
    explicit SqliteRegistry(const std::string& hostPath, Faults* faults = nullptr,
                            bool durable = true);
    ~SqliteRegistry() override;
    SqliteRegistry(const SqliteRegistry&) = delete;
    SqliteRegistry& operator=(const SqliteRegistry&) = delete;

    bool IsOpen() const { return db_ != nullptr; }
    const std::string& HostPath() const { return hostPath_; }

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
    size_t OpenHandleCountForTesting() const;

private:
    struct KeyRef {
        int64_t id = 0;
        std::string path;  // folded, UTF-8, "hklm\comm\tcpip"
    };
    struct Statements;

    bool Resolve(HKEY key, KeyRef* out) const;
    HKEY AddHandle(const KeyRef& ref);
    bool Exec(const char* sql);
    LONG Fault(const char* call);

    std::string hostPath_;
    Faults* faults_;
    bool durable_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> stmts_;
    mutable std::mutex mutex_;
    std::map<HKEY, KeyRef> handles_;
    HKEY nextHandle_ = 0x1000;
    bool dirty_ = false;  // written since the last flush
    std::atomic<int> flushes_{0};
};

// Case folding used for key and value names: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals map to their small letters.
std::u16string FoldRegistryName(std::u16string_view name);

}  // namespace platform::sim
