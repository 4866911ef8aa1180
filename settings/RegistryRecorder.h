#pragma once
// Remembers the state of every system registry value before the engine first changes
// it, keeps that memory in a backup file next to the program, and writes it all back on
// Rollback. Because the file survives a crash, the next run loads it at start-up and
// its first rollback restores what the crashed run changed. The program's own settings
// keys are never recorded.
//
// Backup file, little-endian, no header: u32 count, then per entry u32 path length,
// path bytes, u32 type, u32 data size, data bytes, u32 existed. A save replaces it whole
// and durably. Older builds staged a save in FileName + ".tmp"; a load still prefers a
// complete staged copy left by a crash.
//
// Inside a batch a value recorded for the first time must be on disk before its change,
// without a whole save per value. So it is written ahead into FileName + ".journal": per
// record u32 entry length, the entry as above, u32 CRC-32 of both, appended with one
// data sync. The journal stays until the next whole save, which removes it (a batch that
// only added journaled entries has nothing left to save at its end). A load adds the
// whole journal records whose path it lacks to the backup file's entries (a record cut
// short is dropped: its change never happened) and folds them into the backup file.
//
// Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Object.h"

struct TZLVNRegistryEntry {
    std::string Path;
    uint32_t ValueType = 0;      // 0 when the value did not exist
    std::vector<uint8_t> Data;   // the bytes before the change
    uint32_t Size = 0;           // == Data.size()
    uint32_t Existed = 0;        // 0 or 1
};

class TZLVNRegistryRecorder : public TZLVNObject {
public:
    TZLVNRegistryRecorder();
    ~TZLVNRegistryRecorder() override;

    // Loads the backup file.
    void Init() override;

    virtual int Count() const;
    virtual const TZLVNRegistryEntry* Item(int index) const;  // nullptr out of range
    // Program folder + name; then loads that file.
    virtual void SetFileName(const std::u16string& name);
    // Trimmed, case-insensitive path match; -1 when absent.
    virtual int IndexOf(std::string_view path) const;
    virtual void Clear();
    // Keeps the entries read completely from a damaged file and drops the rest.
    virtual void LoadFromFile();
    virtual void SaveToFile();
    // Writes every recorded value back (or deletes what did not exist), then sets
    // kRollbackRouterSwitch to 1. Entries stay.
    virtual void Rollback();
    virtual void BeginUpdate();
    virtual void EndUpdate();
    // Record into this recorder (not the program-wide one).
    void RecordValue(const std::string& path) override;
    // Records every path not yet recorded and makes them durable at once: one journal
    // append inside a batch, where recording them one by one would sync once each.
    void RecordValues(std::span<const std::string> paths) override;
    void RecordKey(const std::string& keyPath) override;
    virtual void Forget(std::string_view path);

    bool Verbose = true;
    bool Persist = true;
    std::u16string FileName;
    std::vector<TZLVNRegistryEntry> Entries;
    int32_t UpdateDepth = 0;
    // The backup file and the journal together lack something Entries hold (or hold an
    // entry Entries dropped).
    bool Modified = false;

private:
    enum class JournalState {
        None,        // no journal file
        Appending,   // whole records, each of a value also in Entries
        Stale,       // already in Entries, or maybe cut short: removed at the next save
        Unreadable,  // kept for a later load
    };

    void RecordTree(platform::HKEY root, const std::string& rootText, const std::string& keyPath);
    // Entries[first..] were just added: written ahead inside a batch, else marked for
    // the caller's save.
    void Added(size_t first);
    // Makes Entries[first..] durable now, whatever batch is open.
    void WriteAhead(size_t first);
    // After a whole save: the journal holds nothing the backup file lacks.
    void RemoveJournal();

    JournalState Journal = JournalState::None;
    // The backup file is known to hold the count 0 and nothing else: emptying the
    // recorder then only needs the journal removed, not a whole save.
    bool BackupFileEmpty = false;
    // An entry was dropped since the last whole save. A journal cannot say so, and the
    // next load would bring the entry back, so the next write-ahead saves whole.
    bool DroppedSinceSave = false;
};

// Whether a path lies below one of the program's own settings roots.
bool IsOwnSettingsPath(std::string_view path);

// Every rollback ends by setting this value to 1, recorded or not.
inline constexpr std::string_view kRollbackRouterSwitch =
    "HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter";

// The program-wide recorder ("registry.backup"); nullptr before creation and after
// destruction.
TZLVNRegistryRecorder* RegistryRecorder();
void CreateRegistryRecorder();
void DestroyRegistryRecorder();
extern const TZLVNObjectInfo RegistryRecorderInfo;
