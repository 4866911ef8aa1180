#pragma once
// Remembers the state of every system registry value before the engine first changes
// it, keeps that memory in a backup file next to the program, and writes it all back on
// Rollback. Because the file survives a crash, the next run loads it at start-up and
// its first rollback restores what the crashed run changed. The program's own settings
// keys are never recorded.
//
// The backup file (formats in BackupFile.h) is replaced whole and durably. Older builds
// staged a save in FileName + ".tmp"; a load still prefers a complete staged copy left by
// a crash.
//
// Inside a batch a value recorded for the first time must be on disk before its change,
// without a whole save per value. So it is written ahead into FileName + ".journal", one
// checksummed record per value appended with one data sync. The journal stays until the
// next whole save, which removes it (a batch that only added journaled entries has
// nothing left to save at its end). A load adds the whole journal records whose path it
// lacks to the backup file's entries and folds them into the backup file.
//
// A damaged backup file or journal is never deleted: it is kept aside as
// "<name>.damaged-<n>", every whole record in it is used, and Damage says what could not
// be read until start-up tells the user.
//
// A key removed for good (not given back by a rollback) that could not be removed is
// owed: listed in FileName + ".owed" and tried again by every rollback and at start-up.
//
// Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ChangeRecorder.h"
#include "core/Object.h"
#include "settings/BackupFile.h"

// What one load found damaged.
struct TZLVNBackupDamage {
    std::u16string File;
    std::u16string KeptAs;  // where it was put aside; empty when it could not be moved
    bool Folder = false;    // a folder stands where the file should be
    size_t Used = 0;        // whole records taken from it
    bool NothingLost = false;  // its checks show every record was among them
    std::vector<std::string> LostPaths;  // value paths legible in the parts not read
};

class TZLVNRegistryRecorder : public TZLVNObject, public TZLVNChangeRecorder {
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
    // Takes every whole record of a damaged file, keeps the file aside and notes it in
    // Damage.
    virtual void LoadFromFile();
    virtual void SaveToFile();
    // Writes every recorded value back (or deletes what did not exist), then sets
    // kRollbackRouterSwitch to 1 and tries the owed key removals. Entries stay.
    virtual void Rollback();
    void BeginUpdate() override;
    void EndUpdate() override;
    // Record into this recorder (not the program-wide one).
    void RecordValue(const std::string& path) override;
    // Records every path not yet recorded and makes them durable at once: one journal
    // append inside a batch, where recording them one by one would sync once each.
    void RecordValues(std::span<const std::string> paths) override;
    // False when some value below the key could not be read: its backup is not whole.
    bool RecordKey(const std::string& keyPath) override;
    virtual void Forget(std::string_view path);
    // Removes a key that no rollback is to give back. One that cannot be removed now is
    // owed. True when the key is gone.
    bool RemoveKeyForGood(const std::string& keyPath) override;
    // One of the program's own settings, or recorded.
    bool Covers(std::string_view path) const override;
    // Tries every owed removal again; true when nothing is owed any more.
    virtual bool RemoveOwedKeys();

    bool Verbose = true;
    bool Persist = true;
    std::u16string FileName;
    std::vector<TZLVNRegistryEntry> Entries;
    int32_t UpdateDepth = 0;
    // The backup file and the journal together lack something Entries hold (or hold an
    // entry Entries dropped).
    bool Modified = false;
    // Damaged files met by loads since the last report; start-up reports and empties it.
    std::vector<TZLVNBackupDamage> Damage;
    // Key removals still owed, in the order they failed.
    std::vector<std::string> OwedKeys;

private:
    enum class JournalState {
        None,        // no journal file
        Appending,   // whole records, each of a value also in Entries
        Stale,       // already in Entries, or maybe cut short: removed at the next save
        Unreadable,  // kept for a later load
    };

    // False when the tree could not be read whole.
    bool RecordTree(platform::HKEY root, const std::string& rootText, const std::string& keyPath);
    // Keeps a damaged file aside and notes it in Damage.
    void NoteDamage(const std::u16string& file, const std::string& bytes,
                    const TZLVNBackupRead& read, bool folder);
    void LoadOwed();
    bool SaveOwed();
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

// The program-wide recorder ("registry.backup"), installed as the objects' change
// recorder while it exists; nullptr before creation and after destruction.
TZLVNRegistryRecorder* RegistryRecorder();
void CreateRegistryRecorder();
void DestroyRegistryRecorder();
extern const TZLVNObjectInfo RegistryRecorderInfo;
