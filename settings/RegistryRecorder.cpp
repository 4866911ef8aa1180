#include "settings/RegistryRecorder.h"

#include <algorithm>
#include <memory>
#include <span>

#include "core/RegistryHelpers.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"

using platform::DWORD;
using platform::HKEY;
using platform::Registry;

namespace {

constexpr std::string_view kOwnRootMachine = "HKLM\\Software\\Quarnel\\Zelvanet";
constexpr std::string_view kOwnRootUser = "HKCU\\Software\\Quarnel\\Zelvanet";
constexpr uint32_t kEnumDataBufferBytes = 16384;

std::unique_ptr<TZLVNRegistryRecorder> gRecorder;

std::string UpperTrimmed(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    std::string out(text.substr(first, last - first));
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool StartsWithRoot(std::string_view path, std::string_view root) {
    return UpperTrimmed(path).substr(0, root.size()) == Upper(root);
}

platform::Files* FilesOrNull() {
    return platform::IsInstalled() ? platform::Sys().files : nullptr;
}

std::u16string InProgramFolder(const std::u16string& name) {
    platform::Files* files = FilesOrNull();
    return files ? files->ProgramFolder() + name : name;
}

// Older builds staged each save in this file before rewriting the backup file in place;
// one left by a crash may still hold the newest state.
std::u16string PendingName(const std::u16string& fileName) { return fileName + u".tmp"; }

// Values recorded inside a batch since the backup file was last saved whole.
std::u16string JournalName(const std::u16string& fileName) { return fileName + u".journal"; }

// Where a damaged file is kept: the first "<name>.damaged-<n>" not taken, so that an
// earlier kept file is never overwritten. Empty when it could not be kept.
std::u16string KeepAside(platform::Files* files, const std::u16string& name, const std::string& bytes) {
    for (int n = 1; n < 1000; ++n) {
        const std::u16string kept = name + u".damaged-" + platform::Widen(std::to_string(n));
        if (files->FileExists(kept) || files->DirectoryExists(kept)) continue;
        if (!files->ReplaceFile(kept, bytes)) return u"";
        // A copy that stays in place as well costs nothing: the next save replaces it.
        files->DeleteFile(name);
        return kept;
    }
    return u"";
}

// Removals still owed, one key path a line.
std::u16string OwedName(const std::u16string& fileName) { return fileName + u".owed"; }

std::u16string Count16(size_t n) { return platform::Widen(std::to_string(n)); }

std::string RootText(HKEY root) {
    switch (root) {
        case Registry::HKEY_LOCAL_MACHINE:
            return "HKLM\\";
        case Registry::HKEY_CURRENT_USER:
            return "HKCU\\";
        case Registry::HKEY_CLASSES_ROOT:
            return "HKCR\\";
        default:
            return "?";
    }
}

}  // namespace

bool IsOwnSettingsPath(std::string_view path) {
    return StartsWithRoot(path, kOwnRootMachine) || StartsWithRoot(path, kOwnRootUser);
}

bool TZLVNRegistryRecorder::Covers(std::string_view path) const {
    return IsOwnSettingsPath(path) || IndexOf(path) != -1;
}

TZLVNRegistryRecorder::TZLVNRegistryRecorder() {
    Name = "RegistryRecorder";
    DisplayName = "Registry Recorder";
    FileName = InProgramFolder(u"registry.backup");
}

TZLVNRegistryRecorder::~TZLVNRegistryRecorder() {
    UpdateDepth = 0;
    Clear();
}

void TZLVNRegistryRecorder::Init() { LoadFromFile(); }

int TZLVNRegistryRecorder::Count() const { return static_cast<int>(Entries.size()); }

const TZLVNRegistryEntry* TZLVNRegistryRecorder::Item(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &Entries[index];
}

void TZLVNRegistryRecorder::SetFileName(const std::u16string& name) {
    FileName = InProgramFolder(name);
    LoadFromFile();
}

int TZLVNRegistryRecorder::IndexOf(std::string_view path) const {
    const std::string wanted = UpperTrimmed(path);
    for (size_t i = 0; i < Entries.size(); ++i)
        if (UpperTrimmed(Entries[i].Path) == wanted) return static_cast<int>(i);
    return -1;
}

void TZLVNRegistryRecorder::Clear() {
    if (!Entries.empty()) DroppedSinceSave = true;
    Entries.clear();
    Modified = true;
}

void TZLVNRegistryRecorder::LoadFromFile() {
    if (UpdateDepth > 0) return;
    if (Verbose) LogInfo(u"Loading from file: " + FileName, 3);
    Clear();
    bool saveWhole = false;
    if (platform::Files* files = FilesOrNull()) {
        std::string bytes;
        bool complete = false;
        // A whole staged copy is the newest state: the crash came while the backup file
        // itself was being rewritten.
        const std::u16string pending = PendingName(FileName);
        const bool staged = files->FileExists(pending);
        if (staged && files->ReadFile(pending, &bytes)) {
            TZLVNBackupRead read = ReadBackupImage(bytes);
            complete = !read.Damaged;
            if (complete) Entries = std::move(read.Entries);
        }
        const bool fromStaged = complete;
        BackupFileEmpty = false;
        if (!complete && !files->FileExists(FileName) && files->DirectoryExists(FileName)) {
            NoteDamage(FileName, "", TZLVNBackupRead{}, true);
        } else if (!complete && files->FileExists(FileName)) {
            if (files->ReadFile(FileName, &bytes)) {
                TZLVNBackupRead read = ReadBackupImage(bytes);
                Entries = read.Entries;
                complete = !read.Damaged;
                BackupFileEmpty = !staged && complete && Entries.empty();
                if (read.Damaged) {
                    LogInfo(u"Backup file is damaged; kept the whole entries: " + Count16(Entries.size()), 0);
                    NoteDamage(FileName, bytes, read, false);
                    saveWhole = true;
                }
            } else {
                LogInfo(u"Could not read the backup file " + FileName, 0);
            }
        }
        // Saves no longer stage: a whole staged copy moves into place, and one that lost
        // to a whole backup file goes; anything else stays for the next load.
        if (staged && Persist && complete &&
            (!fromStaged || files->ReplaceFile(FileName, bytes)))
            files->DeleteFile(pending);

        Journal = JournalState::None;
        const std::u16string journal = JournalName(FileName);
        if (!files->FileExists(journal) && files->DirectoryExists(journal)) {
            // Appends fail on it, so every batch falls back to whole saves.
            NoteDamage(journal, "", TZLVNBackupRead{}, true);
        } else if (files->FileExists(journal)) {
            Journal = JournalState::Unreadable;
            if (files->ReadFile(journal, &bytes)) {
                Journal = JournalState::Stale;
                TZLVNBackupRead read = ReadJournalImage(bytes);
                for (const TZLVNRegistryEntry& entry : read.Entries)
                    if (IndexOf(entry.Path) == -1) Entries.push_back(entry);
                if (read.Damaged) {
                    LogInfo(u"Journal file is damaged; kept the whole records: " +
                                Count16(read.Entries.size()),
                            0);
                    NoteDamage(journal, bytes, read, false);
                    // Not kept aside: it stays where it is rather than go with the fold.
                    if (Damage.back().KeptAs.empty()) Journal = JournalState::Unreadable;
                } else if (read.ZeroTail && Verbose) {
                    LogInfo(u"Journal ends in room a crash left unwritten; dropped it", 3);
                }
            } else {
                LogInfo(u"Could not read the journal file " + journal, 0);
            }
        }
    }
    LoadOwed();
    DroppedSinceSave = false;
    Modified = false;
    // A journal left by a crash is folded into the backup file at once, so that appends
    // never follow a record cut short; what a damaged backup file still held is saved
    // whole in its place.
    if ((Journal == JournalState::Stale || saveWhole) && Persist) {
        Modified = true;
        SaveToFile();
    }
}

void TZLVNRegistryRecorder::NoteDamage(const std::u16string& file, const std::string& bytes,
                                       const TZLVNBackupRead& read, bool folder) {
    TZLVNBackupDamage damage;
    damage.File = file;
    damage.Used = read.Entries.size();
    damage.LostPaths = read.LostPaths;
    damage.NothingLost = read.NothingLost;
    platform::Files* files = FilesOrNull();
    damage.Folder = folder;
    if (damage.Folder)
        LogInfo(u"Damaged: a folder stands in place of " + file + u"; nothing could be read from it", 0);
    // A reader that only looks (Persist off) leaves the file where it is.
    else if (Persist && files)
        damage.KeptAs = KeepAside(files, file, bytes);
    if (!damage.KeptAs.empty()) LogInfo(u"Damaged file kept as " + damage.KeptAs, 0);
    for (const std::string& path : damage.LostPaths)
        LogInfo(u"Maybe not put back: " + platform::Widen(path), 0);
    Damage.push_back(std::move(damage));
}

void TZLVNRegistryRecorder::LoadOwed() {
    OwedKeys.clear();
    platform::Files* files = FilesOrNull();
    std::string text;
    if (!files || !files->FileExists(OwedName(FileName)) || !files->ReadFile(OwedName(FileName), &text))
        return;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line cut short by a crash names no key the program removes: skipped.
        if (line.size() > 5 && line[4] == '\\' && std::find(OwedKeys.begin(), OwedKeys.end(), line) == OwedKeys.end())
            OwedKeys.push_back(line);
    }
}

bool TZLVNRegistryRecorder::SaveOwed() {
    platform::Files* files = Persist ? FilesOrNull() : nullptr;
    if (!files) return true;
    const std::u16string name = OwedName(FileName);
    if (OwedKeys.empty()) return !files->FileExists(name) || files->DeleteFile(name);
    std::string text;
    for (const std::string& key : OwedKeys) text += key + "\n";
    if (files->ReplaceFile(name, text)) return true;
    LogInfo(u"Could not write the list of owed key removals " + name, 0);
    return false;
}

bool TZLVNRegistryRecorder::RemoveKeyForGood(const std::string& keyPath) {
    if (::RegDeleteKey(keyPath)) return true;
    if (std::find(OwedKeys.begin(), OwedKeys.end(), keyPath) == OwedKeys.end()) {
        OwedKeys.push_back(keyPath);
        SaveOwed();
    }
    LogInfo(u"Could not remove the key " + platform::Widen(keyPath) +
                u"; its removal is still owed and tried again at the next stop or start",
            0);
    return false;
}

bool TZLVNRegistryRecorder::RemoveOwedKeys() {
    if (OwedKeys.empty()) return true;
    std::vector<std::string> still;
    for (const std::string& key : OwedKeys) {
        if (::RegDeleteKey(key)) {
            LogInfo(u"Owed key removal done: " + platform::Widen(key), 0);
        } else {
            LogInfo(u"Key removal still owed: " + platform::Widen(key), 0);
            still.push_back(key);
        }
    }
    if (still.size() != OwedKeys.size()) {
        OwedKeys = std::move(still);
        SaveOwed();
    }
    return OwedKeys.empty();
}

void TZLVNRegistryRecorder::SaveToFile() {
    if (!Persist) {
        Modified = false;
        return;
    }
    if (UpdateDepth > 0 || !Modified) return;
    if (Verbose) LogInfo(u"Saving to file: " + FileName, 3);
    platform::Files* files = FilesOrNull();
    if (!files) return;
    // Emptied, with a backup file that holds nothing already (the entries were all in
    // the journal, as after a start and a closing rollback): the journal goes, and the
    // two files say what a whole save would.
    if (Entries.empty() && BackupFileEmpty) {
        RemoveJournal();
        if (Journal == JournalState::None) {
            DroppedSinceSave = false;
            Modified = false;
            return;
        }
    }
    // Replaced whole, so a crash mid-save leaves the previous backup as it was.
    if (!files->ReplaceFile(FileName, SerializeBackup(Entries))) {
        BackupFileEmpty = false;
        LogInfo(u"Could not write the backup file " + FileName, 0);
        return;
    }
    BackupFileEmpty = Entries.empty();
    // A staged copy an older build left behind must never win over this save.
    const std::u16string pending = PendingName(FileName);
    if (files->FileExists(pending)) files->DeleteFile(pending);
    DroppedSinceSave = false;
    Modified = false;
    RemoveJournal();
}

void TZLVNRegistryRecorder::RemoveJournal() {
    if (Journal != JournalState::Appending && Journal != JournalState::Stale) return;
    platform::Files* files = FilesOrNull();
    const std::u16string journal = JournalName(FileName);
    if (!files->FileExists(journal) || files->DeleteFile(journal)) {
        Journal = JournalState::None;
        return;
    }
    // Left behind it could bring back an entry dropped later: the next save tries again.
    Journal = JournalState::Stale;
    LogInfo(u"Could not remove the journal file " + journal, 0);
}

void TZLVNRegistryRecorder::Rollback() {
    if (Verbose) LogInfo(u"Rollback", 3);
    SuspendRegFlush();
    try {
        for (const TZLVNRegistryEntry& entry : Entries) {
            if (entry.Existed)
                ::RegWriteRaw(entry.Path, entry.ValueType, entry.Data.data(),
                              static_cast<uint32_t>(entry.Data.size()));
            else
                ::RegDeleteValue(entry.Path);
        }
        // Inside the suspension: one flush makes the values and the switch durable. A
        // switch already on (an earlier rollback's) is not written again for nothing.
        DWORD type = 0;
        std::vector<uint8_t> data;
        if (!RegReadRaw(kRollbackRouterSwitch, &type, &data) || type != platform::REG_DWORD ||
            data != std::vector<uint8_t>{1, 0, 0, 0})
            ::RegWriteDWord(kRollbackRouterSwitch, 1);
        RemoveOwedKeys();
    } catch (...) {
        ResumeRegFlush();
        throw;
    }
    ResumeRegFlush();
}

void TZLVNRegistryRecorder::BeginUpdate() {
    ++UpdateDepth;
    SuspendRegFlush();
}

void TZLVNRegistryRecorder::EndUpdate() {
    if (UpdateDepth > 0) --UpdateDepth;
    if (UpdateDepth == 0) SaveToFile();
    ResumeRegFlush();
}

void TZLVNRegistryRecorder::RecordValue(const std::string& path) {
    RecordValues(std::span<const std::string>(&path, 1));
}

void TZLVNRegistryRecorder::RecordValues(std::span<const std::string> paths) {
    const size_t first = Entries.size();
    for (const std::string& path : paths) {
        if (IsOwnSettingsPath(path) || IndexOf(path) != -1) continue;
        TZLVNRegistryEntry entry;
        entry.Path = path;
        DWORD type = 0;
        const RegValueState state = RegReadState(path, &type, &entry.Data);
        if (state == RegValueState::Unknown) {
            // Recorded as absent, a rollback would delete it: not recorded, and the
            // recorded change leaves it alone.
            LogInfo(u"Could not read " + platform::Widen(path) + u"; left unchanged", 0);
            continue;
        }
        if (state == RegValueState::Read) {
            entry.Existed = 1;
            entry.ValueType = type;
            entry.Size = static_cast<uint32_t>(entry.Data.size());
        } else {
            entry.Data.clear();
        }
        Entries.push_back(std::move(entry));
    }
    Added(first);
    SaveToFile();
}

bool TZLVNRegistryRecorder::RecordKey(const std::string& keyPath) {
    if (IsOwnSettingsPath(keyPath)) return true;
    const size_t first = Entries.size();
    BeginUpdate();
    TRegPath parsed = ParseRegPath(keyPath + "\\Dummy");
    bool whole = false;
    try {
        whole = RecordTree(parsed.Root, RootText(parsed.Root), parsed.KeyPath);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    Added(first);
    SaveToFile();
    return whole;
}

void TZLVNRegistryRecorder::Added(size_t first) {
    if (first >= Entries.size()) return;
    // Written ahead even inside a batch: a kill after the change must find the value
    // before it on disk. Outside one the caller's save makes them durable.
    if (UpdateDepth > 0) WriteAhead(first);
    else Modified = true;
}

void TZLVNRegistryRecorder::WriteAhead(size_t first) {
    platform::Files* files = Persist ? FilesOrNull() : nullptr;
    if (files && (Journal == JournalState::None || Journal == JournalState::Appending) &&
        !DroppedSinceSave) {
        std::string records;
        for (size_t i = first; i < Entries.size(); ++i) AppendJournalRecord(&records, Entries[i]);
        // Created whole with its first records: a journal is never seen empty or torn at
        // its start, so either means damage.
        const std::u16string journal = JournalName(FileName);
        if (Journal == JournalState::None ? files->ReplaceFile(journal, records)
                                          : files->AppendFileSynced(journal, records)) {
            // The journal holds them: the batch's end has nothing to save for them.
            Journal = JournalState::Appending;
            return;
        }
        // Part of a record may have landed: nothing is appended after it, and the whole
        // save below makes the journal redundant.
        Journal = JournalState::Stale;
    }
    Modified = true;
    if (!files) return;
    const int depth = UpdateDepth;
    UpdateDepth = 0;
    SaveToFile();
    UpdateDepth = depth;
}

bool TZLVNRegistryRecorder::RecordTree(HKEY root, const std::string& rootText,
                                       const std::string& keyPath) {
    Registry* reg = platform::IsInstalled() ? platform::Sys().registry : nullptr;
    if (!reg) return false;
    HKEY key = 0;
    const platform::LONG opened = reg->OpenKey(
        root, platform::Widen(keyPath), Registry::KEY_QUERY_VALUE | Registry::KEY_ENUMERATE_SUB_KEYS, &key);
    // A key that is not there has nothing to lose.
    if (opened != platform::ERROR_SUCCESS) return opened == platform::ERROR_FILE_NOT_FOUND;
    bool whole = true;
    std::vector<uint8_t> buffer(kEnumDataBufferBytes);
    std::u16string name;
    for (DWORD i = 0;; ++i) {
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(buffer.size());
        platform::LONG rc = reg->EnumValue(key, i, &name, &type, buffer.data(), &size);
        // Every value whatever its size: a larger one is read again into a buffer of its size.
        for (int again = 0; rc == platform::ERROR_MORE_DATA && again < 3; ++again) {
            buffer.resize(size);
            size = static_cast<DWORD>(buffer.size());
            rc = reg->EnumValue(key, i, &name, &type, buffer.data(), &size);
        }
        if (rc == platform::ERROR_NO_MORE_ITEMS) break;
        if (rc != platform::ERROR_SUCCESS || size > buffer.size()) {
            whole = false;
            LogInfo(u"Could not read value " + platform::Widen(std::to_string(i)) + u" of " +
                        platform::Widen(rootText + keyPath),
                    0);
            break;
        }
        // The unnamed value is addressed as "Default" so that a rollback finds it again.
        const std::string valueName = name.empty() ? "Default" : platform::Narrow(name);
        const std::string path = rootText + keyPath + "\\" + valueName;
        if (StartsWithRoot(path, kOwnRootMachine) || IndexOf(path) != -1) continue;
        if (Verbose) LogInfo(u"- " + platform::Widen(path), 3);
        TZLVNRegistryEntry entry;
        entry.Path = path;
        entry.ValueType = type;
        entry.Data.assign(buffer.begin(), buffer.begin() + size);
        entry.Size = size;
        entry.Existed = 1;
        Entries.push_back(std::move(entry));
    }
    std::vector<std::u16string> subkeys;
    for (DWORD i = 0;; ++i) {
        const platform::LONG rc = reg->EnumKey(key, i, &name);
        if (rc == platform::ERROR_NO_MORE_ITEMS) break;
        if (rc != platform::ERROR_SUCCESS) {
            whole = false;
            break;
        }
        subkeys.push_back(name);
    }
    reg->CloseKey(key);
    for (const std::u16string& subkey : subkeys)
        whole = RecordTree(root, rootText, keyPath + "\\" + platform::Narrow(subkey)) && whole;
    return whole;
}

void TZLVNRegistryRecorder::Forget(std::string_view path) {
    const std::string wanted = Upper(path);
    for (size_t i = 0; i < Entries.size(); ++i) {
        if (Upper(Entries[i].Path) != wanted) continue;
        if (i + 1 != Entries.size()) Entries[i] = std::move(Entries.back());
        Entries.pop_back();
        DroppedSinceSave = true;
        Modified = true;
        return;
    }
}

TZLVNRegistryRecorder* RegistryRecorder() { return gRecorder.get(); }

void CreateRegistryRecorder() {
    if (gRecorder) return;
    gRecorder = std::make_unique<TZLVNRegistryRecorder>();
    SetChangeRecorder(gRecorder.get());
}

void DestroyRegistryRecorder() {
    if (ChangeRecorder() == gRecorder.get()) SetChangeRecorder(nullptr);
    gRecorder.reset();
}

const TZLVNObjectInfo RegistryRecorderInfo = {"RegistryRecorder", "Registry Recorder",
                                              &CreateRegistryRecorder, &DestroyRegistryRecorder};
