#include "platform/sim/SqliteRegistry.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/Text.h"
#include "platform/sim/Faults.h"
#include "platform/sim/RegPath.h"
#include "platform/sim/SqliteVfs.h"

namespace platform::sim {
namespace {

constexpr int64_t kRootIds[] = {1, 2, 3};  // classes root, current user, local machine
constexpr const char* kRootPaths[] = {"hkcr", "hkcu", "hklm"};

char16_t FoldUnit(char16_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x178) return 0xFF;
        bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (evenUpper && c % 2 == 0) return c + 1;
        if (oddUpper && c % 2 == 1) return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// Non-empty components of a key path; empty ones ("a\\b", a leading or trailing
// backslash) are skipped, so "Comm\X\\Parms" names the same key as "Comm\X\Parms".
std::vector<std::u16string_view> SplitKeyPath(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    parts.reserve(8);  // deeper than most paths: one allocation
    size_t start = 0;
    while (start <= path.size()) {
        size_t bs = path.find(u'\\', start);
        if (bs == std::u16string_view::npos) bs = path.size();
        if (bs > start) parts.push_back(path.substr(start, bs - start));
        start = bs + 1;
    }
    return parts;
}

void AppendFoldedUtf8(std::string* out, std::u16string_view name) {
    // Nearly every name is ASCII: folded and written in place, without temporaries.
    if (std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; })) {
        for (char16_t c : name) out->push_back(static_cast<char>(FoldUnit(c)));
        return;
    }
    out->append(ToUtf8(FoldRegistryName(name)));
}

std::string FoldedUtf8(std::u16string_view name) {
    std::string out;
    AppendFoldedUtf8(&out, name);
    return out;
}

void AppendPart(std::string* path, std::u16string_view part) {
    path->push_back('\\');
    AppendFoldedUtf8(path, part);
}

std::u16string ColumnText16(sqlite3_stmt* st, int col) {
    const unsigned char* text = sqlite3_column_text(st, col);
    int n = sqlite3_column_bytes(st, col);
    return text ? FromUtf8(std::string_view(reinterpret_cast<const char*>(text), n)) : u"";
}

// Resets a cached statement when the call that used it ends.
class Use {
public:
    explicit Use(sqlite3_stmt* st) : st_(st) {}
    ~Use() {
        if (!st_) return;
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    sqlite3_stmt* operator->() const { return st_; }
    operator sqlite3_stmt*() const { return st_; }

private:
    sqlite3_stmt* st_;
};

void BindText(sqlite3_stmt* st, int i, const std::string& s) {
    sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Copies a stored value out under the size contract of QueryValue/EnumValue.
LONG CopyValue(sqlite3_stmt* st, int typeCol, int dataCol, DWORD* type, BYTE* data, DWORD* size) {
    const void* blob = sqlite3_column_blob(st, dataCol);
    int64_t bytes = sqlite3_column_bytes(st, dataCol);
    if (type) *type = static_cast<DWORD>(sqlite3_column_int64(st, typeCol));
    if (!data) {
        if (size) *size = static_cast<DWORD>(bytes);
        return ERROR_SUCCESS;
    }
    if (!size) return ERROR_INVALID_PARAMETER;
    DWORD capacity = *size;
    *size = static_cast<DWORD>(bytes);
    // Never write past the caller's buffer: a short buffer leaves it untouched.
    if (static_cast<uint64_t>(bytes) > capacity) return ERROR_MORE_DATA;
    if (bytes > 0 && blob) std::memcpy(data, blob, static_cast<size_t>(bytes));
    return ERROR_SUCCESS;
}

}  // namespace

std::u16string FoldRegistryName(std::u16string_view name) {
    std::u16string out(name);
    for (auto& c : out) c = FoldUnit(c);
    return out;
}

// Statements are prepared when first used: a run uses about half of them, and each
// prepare parses its SQL. The ones named in kCheckedAtOpen are prepared at once; their
// failure tells that the file is not a registry database.
struct SqliteRegistry::Statements {
    enum Id {
        findKey,           // path → id
        keyExists,         // id → 1
        insertKey,         // parent, name, path
        queryValue,        // key, folded → type, data
        setValue,          // key, name, folded, type, data
        deleteValue,       // key, folded
        deleteTreeValues,  // path
        deleteTreeKeys,    // path
        enumKey,           // parent, offset → id, name
        enumKeyAfter,      // parent, id → id, name
        enumValue,         // key, offset → id, name, type, data
        enumValueAfter,    // key, id → id, name, type, data
        begin,
        commit,
        rollback,
        kCount
    };
    static constexpr Id kCheckedAtOpen[] = {findKey, queryValue};

    explicit Statements(sqlite3* db) : db_(db) {}
    ~Statements() {
        for (auto* st : stmts_) sqlite3_finalize(st);
    }
    // Null when the statement cannot be prepared; SQLite answers calls on null with
    // SQLITE_MISUSE, which the callers report as a failure.
    sqlite3_stmt* operator[](Id id) {
        if (!stmts_[id] &&
            sqlite3_prepare_v3(db_, Sql(id), -1, SQLITE_PREPARE_PERSISTENT, &stmts_[id],
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmts_[id]);
            stmts_[id] = nullptr;
        }
        return stmts_[id];
    }

private:
    static const char* Sql(Id id) {
        switch (id) {
            case findKey: return "SELECT id FROM keys WHERE path = ?1";
            case keyExists: return "SELECT 1 FROM keys WHERE id = ?1";
            case insertKey: return "INSERT INTO keys(parent, name, path) VALUES (?1, ?2, ?3)";
            case queryValue: return "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2";
            case setValue:
                return "INSERT INTO vals(key, name, folded, type, data) SELECT ?1, ?2, ?3, ?4, ?5 "
                       "WHERE EXISTS (SELECT 1 FROM keys WHERE id = ?1) "
                       "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, "
                       "data = excluded.data";
            case deleteValue: return "DELETE FROM vals WHERE key = ?1 AND folded = ?2";
            case deleteTreeValues:
                return "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE path = ?1 OR "
                       "(path >= ?1 || '\\' AND path < ?1 || ']'))";
            case deleteTreeKeys:
                return "DELETE FROM keys WHERE path = ?1 OR (path >= ?1 || '\\' AND path < ?1 "
                       "|| ']')";
            case enumKey:
                return "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2";
            case enumKeyAfter:
                return "SELECT id, name FROM keys WHERE parent = ?1 AND id > ?2 ORDER BY id "
                       "LIMIT 1";
            case enumValue:
                return "SELECT id, name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 "
                       "OFFSET ?2";
            case enumValueAfter:
                return "SELECT id, name, type, data FROM vals WHERE key = ?1 AND id > ?2 ORDER "
                       "BY id LIMIT 1";
            case begin: return "BEGIN IMMEDIATE";
            case commit: return "COMMIT";
            case rollback: return "ROLLBACK";
            case kCount: break;
        }
        return "";
    }

    sqlite3* db_;
    sqlite3_stmt* stmts_[kCount] = {};
};

namespace {

constexpr char kSqliteHeader[] = "SQLite format 3";  // with its NUL: the file's first 16 bytes

// What an open that went wrong says about the file.
std::string Unusable(sqlite3* db) {
    const int code = sqlite3_errcode(db) & 0xFF;
    const std::string message = sqlite3_errmsg(db);
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) return "damaged (" + message + ")";
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return "locked by another program (" + message + ")";
    return "not usable (" + message + ")";
}

const char* ProgramName() {
    return program_invocation_short_name && *program_invocation_short_name
               ? program_invocation_short_name
               : "zelvanet";
}

}  // namespace

SqliteRegistry::SqliteRegistry(const std::string& hostPath, Faults* faults, bool durable,
                               Mode mode)
    : hostPath_(hostPath), faults_(faults), durable_(durable) {
    std::error_code ec;
    const bool hasData = std::filesystem::file_size(hostPath, ec) > 0 && !ec;
    bool ok = false;
    if (mode == Mode::Existing || (mode == Mode::OpenOrCreate && hasData))
        ok = OpenExisting(hostPath);
    else
        ok = CreateSchema(hostPath, mode == Mode::CreateNew);
    if (!ok) {
        stmts_.reset();
        SqliteVfs::Close(db_);
        db_ = nullptr;
        if (openError_.empty()) openError_ = "cannot be opened";
    }
}

bool SqliteRegistry::OpenExisting(const std::string& hostPath) {
    // SQLite opens nearly any file and fails only later: look at the header first.
    bool inWal = false;
    {
        std::FILE* f = std::fopen(hostPath.c_str(), "rb");
        if (!f) {
            openError_ = std::filesystem::exists(hostPath) ? "cannot be read" : "missing";
            return false;
        }
        // The magic string, then page size (2 bytes) and the write and read format
        // versions, which are 2 in WAL mode.
        unsigned char header[sizeof kSqliteHeader + 4] = {};
        size_t got = std::fread(header, 1, sizeof header, f);
        std::fclose(f);
        if (got == 0) {
            openError_ = "empty file";
            return false;
        }
        if (got != sizeof header ||
            std::memcmp(header, kSqliteHeader, sizeof kSqliteHeader) != 0) {
            openError_ = "not an SQLite database (bad header)";
            return false;
        }
        inWal = header[sizeof kSqliteHeader + 2] == 2 && header[sizeof kSqliteHeader + 3] == 2;
    }
    if (sqlite3_open_v2(hostPath.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        SqliteVfs::Name()) != SQLITE_OK) {
        openError_ = std::string("cannot be opened: ") + sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    SqliteVfs::KeepWalFile(db_);
    if (!Exec(durable_ ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF")) {
        openError_ = Unusable(db_);
        return false;
    }
    // A quick check reads every page once: truncation and overwritten pages show here,
    // not later as values that silently went missing.
    {
        sqlite3_stmt* check = nullptr;
        std::string verdict;
        if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &check, nullptr) == SQLITE_OK) {
            int rc = sqlite3_step(check);
            if (rc == SQLITE_ROW) {
                auto* text = sqlite3_column_text(check, 0);
                verdict = text ? reinterpret_cast<const char*>(text) : "";
            } else {
                verdict = sqlite3_errmsg(db_);
            }
        } else {
            verdict = sqlite3_errmsg(db_);
        }
        sqlite3_finalize(check);
        for (char& c : verdict)
            if (c == '\n') c = ' ';
        if (verdict != "ok") {
            openError_ = "damaged (" + verdict + ")";
            return false;
        }
    }
    if (!Prepare()) {
        openError_ = std::string("not a registry database (") + sqlite3_errmsg(db_) + ")";
        return false;
    }
    sqlite3_stmt* roots = nullptr;
    bool haveRoots =
        sqlite3_prepare_v2(db_, "SELECT count(*) FROM keys WHERE id IN (1, 2, 3) AND parent = 0",
                           -1, &roots, nullptr) == SQLITE_OK &&
        sqlite3_step(roots) == SQLITE_ROW && sqlite3_column_int(roots, 0) == 3;
    sqlite3_finalize(roots);
    if (!haveRoots) {
        openError_ = "not a registry database (its root keys are missing)";
        return false;
    }
    // Registries are made in WAL mode and stay in it; only a sound one is switched back.
    if (!inWal && !Exec("PRAGMA journal_mode=WAL")) {
        openError_ = Unusable(db_);
        return false;
    }
    // The check left every page in the cache; the calls read a few again when they need them.
    sqlite3_db_release_memory(db_);
    return true;
}

bool SqliteRegistry::CreateSchema(const std::string& hostPath, bool mustBeNew) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (mustBeNew && std::filesystem::exists(hostPath)) {
        openError_ = "already exists";
        return false;
    }
    if (sqlite3_open_v2(hostPath.c_str(), &db_, flags, SqliteVfs::Name()) != SQLITE_OK) {
        openError_ = std::string("cannot be created: ") + sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    SqliteVfs::KeepWalFile(db_);
    // Several processes may make the same new registry at once: every step tolerates the
    // others' work, and the whole schema appears in one transaction.
    bool ok = Exec(durable_ ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF") &&
              Exec("PRAGMA journal_mode=WAL") && Exec("BEGIN IMMEDIATE");
    ok = ok &&
         Exec("CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT "
              "NULL, name TEXT NOT NULL, path TEXT NOT NULL UNIQUE)") &&
         Exec("CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, id)") &&
         Exec("CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT "
              "NULL, name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, "
              "data BLOB NOT NULL, UNIQUE(key, folded))") &&
         Exec("CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key, id)") &&
         Exec("CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v INTEGER NOT NULL)") &&
         Exec("INSERT OR IGNORE INTO keys VALUES (1, 0, 'HKEY_CLASSES_ROOT', 'hkcr'), "
              "(2, 0, 'HKEY_CURRENT_USER', 'hkcu'), (3, 0, 'HKEY_LOCAL_MACHINE', 'hklm')") &&
         Exec("COMMIT");
    if (!ok) {
        openError_ = std::string("cannot be created: ") + sqlite3_errmsg(db_);
        Exec("ROLLBACK");
        return false;
    }
    if (!Prepare()) {
        openError_ = std::string("not a registry database (") + sqlite3_errmsg(db_) + ")";
        return false;
    }
    return true;
}

bool SqliteRegistry::Prepare() {
    stmts_ = std::make_unique<Statements>(db_);
    for (auto id : Statements::kCheckedAtOpen)
        if (!(*stmts_)[id]) return false;
    return true;
}

sqlite3_stmt* SqliteRegistry::Stmt(int id) { return (*stmts_)[static_cast<Statements::Id>(id)]; }

SqliteRegistry::~SqliteRegistry() {
    if (db_ && stmts_) EndRead();
    stmts_.reset();
    SqliteVfs::Close(db_);
}

bool SqliteRegistry::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqliteRegistry::SetBusyWaitForTesting(int ms) {
    busyWaitMs_ = ms;
    if (db_) sqlite3_busy_timeout(db_, ms);
}

void SqliteRegistry::EndRead() {
    if (!readOpen_) return;
    readOpen_ = false;
    sqlite3_reset(Stmt(Statements::findKey));
    sqlite3_clear_bindings(Stmt(Statements::findKey));
}

LONG SqliteRegistry::StepFailure(int rc, const char* call) {
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
        std::fprintf(stderr, "%s: %s: locked by another program for over %d ms; %s not done\n",
                     ProgramName(), hostPath_.c_str(), busyWaitMs_, call);
        return kErrorBusy;
    }
    return ERROR_GEN_FAILURE;
}

LONG SqliteRegistry::Fault(const char* call) {
    if (!db_) return kErrorUnavailable;
    if (faults_ && faults_->ShouldFail(call)) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

size_t SqliteRegistry::OpenHandleCountForTesting() const {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

bool SqliteRegistry::Resolve(HKEY key, KeyRef* out) const {
    if (key >= HKEY_CLASSES_ROOT && key <= HKEY_LOCAL_MACHINE) {
        size_t i = key - HKEY_CLASSES_ROOT;
        *out = KeyRef{kRootIds[i], kRootPaths[i]};
        return true;
    }
    auto it = handles_.find(key);
    if (it == handles_.end()) return false;
    *out = it->second;
    return true;
}

HKEY SqliteRegistry::AddHandle(const KeyRef& ref) {
    HKEY h = nextHandle_;
    nextHandle_ += 4;
    handles_[h] = ref;
    return h;
}

LONG SqliteRegistry::OpenKey(HKEY parent, std::u16string_view subKey, DWORD, HKEY* result) {
    if (LONG f = Fault("RegOpenKey")) return f;
    if (!result) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    EndRead();
    KeyRef base;
    if (!Resolve(parent, &base)) return ERROR_INVALID_HANDLE;
    KeyRef ref = base;
    auto parts = SplitKeyPath(subKey);
    if (parts.empty()) {
        *result = AddHandle(ref);
        return ERROR_SUCCESS;
    }
    for (auto part : parts) AppendPart(&ref.path, part);
    // The lookup is left unfinished, which keeps its read transaction open for the call
    // that follows (usually the read of a value): the pair then reads one snapshot and
    // locks the database once. EndRead() finishes it.
    sqlite3_stmt* st = Stmt(Statements::findKey);
    BindText(st, 1, ref.path);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : StepFailure(rc, "RegOpenKey");
    }
    ref.id = sqlite3_column_int64(st, 0);
    readOpen_ = true;
    *result = AddHandle(ref);
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::CreateKey(HKEY parent, std::u16string_view subKey, HKEY* result) {
    if (LONG f = Fault("RegCreateKey")) return f;
    if (!result) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    EndRead();
    KeyRef ref;
    if (!Resolve(parent, &ref)) return ERROR_INVALID_HANDLE;
    auto parts = SplitKeyPath(subKey);
    for (auto part : parts)
        if (RegNameProblem(part)) return ERROR_INVALID_PARAMETER;
    {
        // Most creates find the key already there; answer those without a write lock.
        std::string full = ref.path;
        for (auto part : parts) AppendPart(&full, part);
        Use st(Stmt(Statements::findKey));
        BindText(st, 1, full);
        if (sqlite3_step(st) == SQLITE_ROW) {
            *result = AddHandle(KeyRef{sqlite3_column_int64(st, 0), full});
            return ERROR_SUCCESS;
        }
    }
    if (int rc = sqlite3_step(Stmt(Statements::begin)); rc != SQLITE_DONE) {
        sqlite3_reset(Stmt(Statements::begin));
        return StepFailure(rc, "RegCreateKey");
    }
    sqlite3_reset(Stmt(Statements::begin));
    auto abort = [&](LONG error) {
        sqlite3_step(Stmt(Statements::rollback));
        sqlite3_reset(Stmt(Statements::rollback));
        return error;
    };
    {
        Use st(Stmt(Statements::keyExists));
        sqlite3_bind_int64(st, 1, ref.id);
        if (sqlite3_step(st) != SQLITE_ROW) return abort(kErrorKeyDeleted);
    }
    for (auto part : parts) {
        std::string path = ref.path;
        AppendPart(&path, part);
        int64_t id = 0;
        {
            Use st(Stmt(Statements::findKey));
            BindText(st, 1, path);
            int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) id = sqlite3_column_int64(st, 0);
            else if (rc != SQLITE_DONE) return abort(StepFailure(rc, "RegCreateKey"));
        }
        if (id == 0) {
            Use st(Stmt(Statements::insertKey));
            sqlite3_bind_int64(st, 1, ref.id);
            BindText(st, 2, ToUtf8(part));
            BindText(st, 3, path);
            if (int rc = sqlite3_step(st); rc != SQLITE_DONE)
                return abort(StepFailure(rc, "RegCreateKey"));
            id = sqlite3_last_insert_rowid(db_);
            dirty_ = true;
        }
        ref = KeyRef{id, path};
    }
    int rc = sqlite3_step(Stmt(Statements::commit));
    sqlite3_reset(Stmt(Statements::commit));
    if (rc != SQLITE_DONE) return abort(StepFailure(rc, "RegCreateKey"));
    *result = AddHandle(ref);
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::CloseKey(HKEY key) {
    if (LONG f = Fault("RegCloseKey")) return f;
    std::lock_guard lock(mutex_);
    EndRead();
    cursors_.erase(key);
    if (key >= HKEY_CLASSES_ROOT && key <= HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    return handles_.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG SqliteRegistry::QueryValue(HKEY key, std::u16string_view name, DWORD* type, BYTE* data,
                                DWORD* size) {
    if (LONG f = Fault("RegQueryValue")) return f;
    std::lock_guard lock(mutex_);
    KeyRef ref;
    if (!Resolve(key, &ref)) {
        EndRead();
        return ERROR_INVALID_HANDLE;
    }
    LONG result = ERROR_SUCCESS;
    {
        Use st(Stmt(Statements::queryValue));
        sqlite3_bind_int64(st, 1, ref.id);
        BindText(st, 2, FoldedUtf8(name));
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) result = CopyValue(st, 0, 1, type, data, size);
        else result = rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : StepFailure(rc, "RegQueryValue");
    }
    EndRead();
    return result;
}

LONG SqliteRegistry::SetValue(HKEY key, std::u16string_view name, DWORD type, const BYTE* data,
                              DWORD size) {
    if (LONG f = Fault("RegSetValue")) return f;
    if ((!data && size) || size > 0x7FFFFFFF || RegNameProblem(name))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    EndRead();
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    Use st(Stmt(Statements::setValue));
    sqlite3_bind_int64(st, 1, ref.id);
    BindText(st, 2, ToUtf8(name));
    BindText(st, 3, FoldedUtf8(name));
    sqlite3_bind_int64(st, 4, type);
    // A zero-length blob must still be a blob, not NULL.
    if (size) sqlite3_bind_blob(st, 5, data, static_cast<int>(size), SQLITE_TRANSIENT);
    else sqlite3_bind_zeroblob(st, 5, 0);
    if (int rc = sqlite3_step(st); rc != SQLITE_DONE) return StepFailure(rc, "RegSetValue");
    if (!sqlite3_changes(db_)) return kErrorKeyDeleted;
    dirty_ = true;
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::DeleteValue(HKEY key, std::u16string_view name) {
    if (LONG f = Fault("RegDeleteValue")) return f;
    std::lock_guard lock(mutex_);
    EndRead();
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    Use st(Stmt(Statements::deleteValue));
    sqlite3_bind_int64(st, 1, ref.id);
    BindText(st, 2, FoldedUtf8(name));
    if (int rc = sqlite3_step(st); rc != SQLITE_DONE) return StepFailure(rc, "RegDeleteValue");
    if (!sqlite3_changes(db_)) return ERROR_FILE_NOT_FOUND;
    dirty_ = true;
    return ERROR_SUCCESS;
}

LONG SqliteRegistry::DeleteKey(HKEY parent, std::u16string_view subKey) {
    if (LONG f = Fault("RegDeleteKey")) return f;
    auto parts = SplitKeyPath(subKey);
    // Deleting through an empty name would remove the parent itself, or a root.
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    EndRead();
    KeyRef ref;
    if (!Resolve(parent, &ref)) return ERROR_INVALID_HANDLE;
    for (auto part : parts) AppendPart(&ref.path, part);
    {
        Use st(Stmt(Statements::findKey));
        BindText(st, 1, ref.path);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
        if (rc != SQLITE_ROW) return StepFailure(rc, "RegDeleteKey");
    }
    if (int rc = sqlite3_step(Stmt(Statements::begin)); rc != SQLITE_DONE) {
        sqlite3_reset(Stmt(Statements::begin));
        return StepFailure(rc, "RegDeleteKey");
    }
    sqlite3_reset(Stmt(Statements::begin));
    int failed = SQLITE_OK;
    for (sqlite3_stmt* del : {Stmt(Statements::deleteTreeValues), Stmt(Statements::deleteTreeKeys)}) {
        Use st(del);
        BindText(st, 1, ref.path);
        if (int rc = sqlite3_step(st); rc != SQLITE_DONE && failed == SQLITE_OK) failed = rc;
    }
    if (failed == SQLITE_OK) {
        failed = sqlite3_step(Stmt(Statements::commit));
        sqlite3_reset(Stmt(Statements::commit));
        if (failed == SQLITE_DONE) {
            dirty_ = true;
            return ERROR_SUCCESS;
        }
    }
    sqlite3_step(Stmt(Statements::rollback));
    sqlite3_reset(Stmt(Statements::rollback));
    return StepFailure(failed, "RegDeleteKey");
}

LONG SqliteRegistry::EnumKey(HKEY key, DWORD index, std::u16string* name) {
    if (LONG f = Fault("RegEnumKey")) return f;
    if (!name) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    KeyRef ref;
    if (!Resolve(key, &ref)) {
        EndRead();
        return ERROR_INVALID_HANDLE;
    }
    // Walking index 0, 1, 2 … continues after the last row seen instead of counting
    // rows from the start again each time.
    Cursor& at = cursors_[key];
    const bool next = index > 0 && at.keyIndex == static_cast<int64_t>(index) - 1;
    LONG result = ERROR_SUCCESS;
    {
        Use st(next ? Stmt(Statements::enumKeyAfter) : Stmt(Statements::enumKey));
        sqlite3_bind_int64(st, 1, ref.id);
        sqlite3_bind_int64(st, 2, next ? at.keyId : index);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            at.keyIndex = index;
            at.keyId = sqlite3_column_int64(st, 0);
            *name = ColumnText16(st, 1);
        } else {
            at.keyIndex = -1;
            result = rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : StepFailure(rc, "RegEnumKey");
        }
    }
    EndRead();
    return result;
}

LONG SqliteRegistry::EnumValue(HKEY key, DWORD index, std::u16string* name, DWORD* type,
                               BYTE* data, DWORD* size) {
    if (LONG f = Fault("RegEnumValue")) return f;
    std::lock_guard lock(mutex_);
    KeyRef ref;
    if (!Resolve(key, &ref)) {
        EndRead();
        return ERROR_INVALID_HANDLE;
    }
    Cursor& at = cursors_[key];
    const bool next = index > 0 && at.valueIndex == static_cast<int64_t>(index) - 1;
    LONG result = ERROR_SUCCESS;
    {
        Use st(next ? Stmt(Statements::enumValueAfter) : Stmt(Statements::enumValue));
        sqlite3_bind_int64(st, 1, ref.id);
        sqlite3_bind_int64(st, 2, next ? at.valueId : index);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            at.valueIndex = index;
            at.valueId = sqlite3_column_int64(st, 0);
            if (name) *name = ColumnText16(st, 1);
            result = CopyValue(st, 2, 3, type, data, size);
        } else {
            at.valueIndex = -1;
            result = rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : StepFailure(rc, "RegEnumValue");
        }
    }
    EndRead();
    return result;
}

bool SqliteRegistry::SyncLog() {
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK &&
        log && log->pMethods) {
        if (log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK) return false;
        ++syncs_;
        return true;
    }
    // No WAL file open (not seen in WAL mode): a checkpoint syncs the WAL, copies it into
    // the database file and syncs that.
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) !=
        SQLITE_OK)
        return false;
    ++syncs_;
    return true;
}

LONG SqliteRegistry::FlushKey(HKEY key) {
    if (LONG f = Fault("RegFlushKey")) return f;
    std::lock_guard lock(mutex_);
    EndRead();
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    // Syncing the WAL file makes every commit before it durable, of any connection: one
    // disk sync, where a checkpoint would take two. (A commit made under "PRAGMA
    // synchronous=FULL" would do the same, but a kept statement setting that pragma only
    // takes effect when it is compiled again, and running it expires every statement.)
    // Nothing written here since the last flush: nothing of ours to make durable. (The
    // program flushes the three roots in a row at the end of a batch.)
    if (!dirty_) {
        ++flushes_;
        return ERROR_SUCCESS;
    }
    if (durable_ && !SyncLog()) return ERROR_GEN_FAILURE;
    dirty_ = false;
    ++flushes_;
    return ERROR_SUCCESS;
}

}  // namespace platform::sim
