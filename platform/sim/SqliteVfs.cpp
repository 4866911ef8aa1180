/*
 * Registers a VFS that forwards each call to SQLite's default VFS, except xOpen of WAL files. A
 * WAL open allowed to create the file first tries an existing regular file without the create
 * flag, and it syncs the folder only when it really makes the file. Name registers the VFS once
 * and caches the result. KeepWalFile, CheckpointAll and Close make connections keep the WAL file
 * and skip the checkpoint when they close.
 */
#include "platform/sim/SqliteVfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace platform::sim {
namespace {

constexpr const char* kName = "zlvn-unix";

// pAppData holds the default VFS that Register found.
sqlite3_vfs* Real(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// Folder of a path: "/a/b.db-wal" gives "/a", "/x" gives "/" and a bare name gives ".". If the
// folder cannot be opened, the sync is skipped without any report.
void SyncFolderOf(const char* file) {
    std::string folder(file);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* real = Real(vfs);
    // Only WAL opens that may create the file and have a name take the path below; every other
    // open goes straight to the default VFS.
    const bool wal = (flags & SQLITE_OPEN_WAL) && (flags & SQLITE_OPEN_CREATE) && name;
    if (!wal) return real->xOpen(real, name, file, flags, outFlags);
    struct stat st {};
    if (::stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
        // The existing file is opened without leave to create it. If this open fails, control goes
        // on to the creating open below.
        const int rc = real->xOpen(real, name, file, flags & ~SQLITE_OPEN_CREATE, outFlags);
        if (rc == SQLITE_OK) return rc;
        // Removed meanwhile: make it anew below.
    }
    const int rc = real->xOpen(real, name, file, flags, outFlags);
    // The folder is synced only after a successful creating open, and a failed fsync does not
    // change rc.
    if (rc == SQLITE_OK) SyncFolderOf(name);
    return rc;
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    return Real(vfs)->xDelete(Real(vfs), name, syncDir);
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return Real(vfs)->xAccess(Real(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return Real(vfs)->xFullPathname(Real(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return Real(vfs)->xDlOpen(Real(vfs), name); }
void DlError(sqlite3_vfs* vfs, int size, char* out) { Real(vfs)->xDlError(Real(vfs), size, out); }
void (*DlSym(sqlite3_vfs* vfs, void* lib, const char* symbol))(void) {
    return Real(vfs)->xDlSym(Real(vfs), lib, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* lib) { Real(vfs)->xDlClose(Real(vfs), lib); }
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
    return Real(vfs)->xRandomness(Real(vfs), size, out);
}
int Sleep(sqlite3_vfs* vfs, int micros) { return Real(vfs)->xSleep(Real(vfs), micros); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return Real(vfs)->xCurrentTime(Real(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return Real(vfs)->xGetLastError(Real(vfs), size, out);
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return Real(vfs)->xCurrentTimeInt64(Real(vfs), out);
}
int SetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
    return Real(vfs)->xSetSystemCall(Real(vfs), name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* vfs, const char* name) {
    return Real(vfs)->xGetSystemCall(Real(vfs), name);
}
const char* NextSystemCall(sqlite3_vfs* vfs, const char* name) {
    return Real(vfs)->xNextSystemCall(Real(vfs), name);
}

const char* Register() {
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    // Only a unix VFS of the version these forwarders know.
    if (!real || real->iVersion < 3 || !real->xCurrentTimeInt64 || !real->xNextSystemCall)
        return nullptr;
    // The table is static so it outlives every connection. Name's static local runs Register only
    // once, so these fields are written once.
    static sqlite3_vfs vfs{};
    vfs.iVersion = 3;
    // Size and path limits are copied because the default VFS fills each sqlite3_file and builds
    // the paths.
    vfs.szOsFile = real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = kName;
    vfs.pAppData = real;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    vfs.xSetSystemCall = SetSystemCall;
    vfs.xGetSystemCall = GetSystemCall;
    vfs.xNextSystemCall = NextSystemCall;
    // A second argument of 0 registers the VFS without making it the default, so only opens that
    // name it use it. On failure null is returned, which sqlite3_open_v2 takes as the default VFS.
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? kName : nullptr;
}

}  // namespace

const char* SqliteVfs::Name() {
    // The function-local static runs Register on the first call only, under C++'s rule for
    // thread-safe static initialization. A failed registration is cached as null too.
    static const char* const name = Register();
    return name;
}

void SqliteVfs::KeepWalFile(sqlite3* db) {
    if (!db) return;
    int keep = 1;
    // keep = 1 turns on keeping the WAL file of the main database.
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    // The next open reads the frames the file holds: a small limit keeps that quick.
    sqlite3_wal_autocheckpoint(db, kCheckpointFrames);
}

bool SqliteVfs::CheckpointAll(const char* path) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, the open fails when path does not exist.
    bool ok = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, Name()) ==
              SQLITE_OK;
    if (ok) {
        KeepWalFile(db);
        // A connection finds the WAL file at its first read.
        ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
                 SQLITE_OK &&
             sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
             SQLITE_OK;
    }
    // Close runs even after a failed open, because sqlite3_open_v2 can hand back a handle on
    // error. A null handle is ignored.
    Close(db);
    return ok;
}

void SqliteVfs::Close(sqlite3* db) {
    if (!db) return;
    // The frames stay in the WAL file for the next run; copying them into the database
    // file here would cost two disk syncs and a truncation at every exit.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
}

}  // namespace platform::sim
