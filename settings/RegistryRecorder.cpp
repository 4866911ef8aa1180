#include "settings/RegistryRecorder.h"

#include <array>
#include <memory>
#include <span>

#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "settings/RegistryHelpers.h"

using platform::DWORD;
using platform::HKEY;
using platform::Registry;

namespace {

constexpr std::string_view kOwnRootMachine = "HKLM\\Software\\Quarnel\\Zelvanet";
constexpr std::string_view kOwnRootUser = "HKCU\\Software\\Quarnel\\Zelvanet";
constexpr uint32_t kEnumNameBufferBytes = 4096;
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

void PutU32(std::string* out, uint32_t value) {
    out->push_back(static_cast<char>(value));
    out->push_back(static_cast<char>(value >> 8));
    out->push_back(static_cast<char>(value >> 16));
    out->push_back(static_cast<char>(value >> 24));
}

void PutEntry(std::string* out, const TZLVNRegistryEntry& entry) {
    PutU32(out, static_cast<uint32_t>(entry.Path.size()));
    *out += entry.Path;
    PutU32(out, entry.ValueType);
    PutU32(out, static_cast<uint32_t>(entry.Data.size()));
    out->append(entry.Data.begin(), entry.Data.end());
    PutU32(out, entry.Existed);
}

std::string Serialize(const std::vector<TZLVNRegistryEntry>& entries) {
    std::string out;
    PutU32(&out, static_cast<uint32_t>(entries.size()));
    for (const TZLVNRegistryEntry& entry : entries) PutEntry(&out, entry);
    return out;
}

// CRC-32 (the zlib polynomial).
uint32_t Crc32(std::string_view bytes) {
    static constexpr std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (char b : bytes) crc = kTable[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// One journal record: u32 length of the entry, the entry as in the backup file, u32
// CRC-32 of the length and the entry. The checksum tells a record cut short by a crash,
// or left as zeros or garbage by a power loss, from a whole one.
void PutJournalRecord(std::string* out, const TZLVNRegistryEntry& entry) {
    std::string record;
    PutU32(&record, 0);
    PutEntry(&record, entry);
    const uint32_t length = static_cast<uint32_t>(record.size() - 4);
    for (int i = 0; i < 4; ++i) record[i] = static_cast<char>(length >> (8 * i));
    PutU32(&record, Crc32(record));
    *out += record;
}

// Reads fields from a file image, checking each length against what is left.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool U32(uint32_t* value) {
        if (bytes_.size() - pos_ < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
        *value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24;
        pos_ += 4;
        return true;
    }
    bool Bytes(uint32_t count, std::string_view* out) {
        if (bytes_.size() - pos_ < count) return false;
        *out = bytes_.substr(pos_, count);
        pos_ += count;
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }
    size_t Left() const { return bytes_.size() - pos_; }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

bool ReadEntry(Reader* in, TZLVNRegistryEntry* entry) {
    uint32_t pathLength = 0;
    uint32_t size = 0;
    std::string_view path;
    std::string_view data;
    if (!in->U32(&pathLength) || !in->Bytes(pathLength, &path) || !in->U32(&entry->ValueType) ||
        !in->U32(&size) || !in->Bytes(size, &data) || !in->U32(&entry->Existed))
        return false;
    entry->Path.assign(path);
    entry->Data.assign(data.begin(), data.end());
    entry->Size = size;
    return true;
}

// The entries read completely; `complete` tells whether the image held exactly what its
// count announced. A count, length or size running past the end drops that entry and
// all after it.
std::vector<TZLVNRegistryEntry> Parse(std::string_view bytes, bool* complete) {
    std::vector<TZLVNRegistryEntry> entries;
    Reader in(bytes);
    uint32_t count = 0;
    *complete = false;
    if (!in.U32(&count)) return entries;
    for (uint32_t i = 0; i < count; ++i) {
        TZLVNRegistryEntry entry;
        if (!ReadEntry(&in, &entry)) return entries;
        entries.push_back(std::move(entry));
    }
    *complete = in.AtEnd();
    return entries;
}

enum class JournalEnd { Whole, Torn, Damaged };

// The journal's records up to the first one that is not whole. A bad record that ends
// the file, or zeros to its end, is an append cut short by a crash or a power loss (its
// change never happened); one with more after it is damage.
std::vector<TZLVNRegistryEntry> ParseJournal(std::string_view bytes, JournalEnd* end) {
    std::vector<TZLVNRegistryEntry> entries;
    Reader in(bytes);
    *end = JournalEnd::Whole;
    while (!in.AtEnd()) {
        const size_t start = bytes.size() - in.Left();
        uint32_t length = 0;
        uint32_t crc = 0;
        std::string_view body;
        if (!in.U32(&length) || !in.Bytes(length, &body) || !in.U32(&crc)) {
            *end = JournalEnd::Torn;
            break;
        }
        TZLVNRegistryEntry entry;
        Reader fields(body);
        if (crc != Crc32(bytes.substr(start, 4 + size_t(length))) ||
            !ReadEntry(&fields, &entry) || !fields.AtEnd()) {
            const bool zeros = bytes.find_first_not_of('\0', start) == std::string_view::npos;
            *end = in.AtEnd() || zeros ? JournalEnd::Torn : JournalEnd::Damaged;
            break;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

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
    if (platform::Files* files = FilesOrNull()) {
        std::string bytes;
        bool complete = false;
        // A whole staged copy is the newest state: the crash came while the backup file
        // itself was being rewritten.
        const std::u16string pending = PendingName(FileName);
        const bool staged = files->FileExists(pending);
        if (staged && files->ReadFile(pending, &bytes)) Entries = Parse(bytes, &complete);
        const bool fromStaged = complete;
        BackupFileEmpty = false;
        if (!complete && files->FileExists(FileName) && files->ReadFile(FileName, &bytes)) {
            Entries = Parse(bytes, &complete);
            BackupFileEmpty = !staged && bytes.size() == 4 && Entries.empty();
            if (!complete)
                LogInfo(u"Backup file is damaged; kept the entries read completely: " +
                            platform::Widen(std::to_string(Entries.size())),
                        0);
        }
        // Saves no longer stage: a whole staged copy moves into place, and one that lost
        // to a whole backup file goes; anything else stays for the next load.
        if (staged && Persist && complete &&
            (!fromStaged || files->ReplaceFile(FileName, bytes)))
            files->DeleteFile(pending);

        Journal = JournalState::None;
        const std::u16string journal = JournalName(FileName);
        if (files->FileExists(journal)) {
            Journal = JournalState::Unreadable;
            if (files->ReadFile(journal, &bytes)) {
                Journal = JournalState::Stale;
                JournalEnd end = JournalEnd::Whole;
                std::vector<TZLVNRegistryEntry> logged = ParseJournal(bytes, &end);
                const size_t whole = logged.size();
                for (TZLVNRegistryEntry& entry : logged)
                    if (IndexOf(entry.Path) == -1) Entries.push_back(std::move(entry));
                if (end == JournalEnd::Damaged)
                    LogInfo(u"Journal file is damaged; kept the entries before the damage: " +
                                platform::Widen(std::to_string(whole)),
                            0);
                else if (end == JournalEnd::Torn && Verbose)
                    LogInfo(u"Journal ends in a record cut short; dropped it", 3);
            } else {
                LogInfo(u"Could not read the journal file " + journal, 0);
            }
        }
    }
    DroppedSinceSave = false;
    Modified = false;
    // A journal left by a crash is folded into the backup file at once, so that appends
    // never follow a record cut short.
    if (Journal == JournalState::Stale && Persist) {
        Modified = true;
        SaveToFile();
    }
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
    if (!files->ReplaceFile(FileName, Serialize(Entries))) {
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

void TZLVNRegistryRecorder::RecordKey(const std::string& keyPath) {
    if (IsOwnSettingsPath(keyPath)) return;
    const size_t first = Entries.size();
    BeginUpdate();
    TRegPath parsed = ParseRegPath(keyPath + "\\Dummy");
    try {
        RecordTree(parsed.Root, RootText(parsed.Root), parsed.KeyPath);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    Added(first);
    SaveToFile();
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
        for (size_t i = first; i < Entries.size(); ++i) PutJournalRecord(&records, Entries[i]);
        if (files->AppendFileSynced(JournalName(FileName), records)) {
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

void TZLVNRegistryRecorder::RecordTree(HKEY root, const std::string& rootText,
                                       const std::string& keyPath) {
    Registry* reg = platform::IsInstalled() ? platform::Sys().registry : nullptr;
    if (!reg) return;
    HKEY key = 0;
    if (reg->OpenKey(root, platform::Widen(keyPath),
                     Registry::KEY_QUERY_VALUE | Registry::KEY_ENUMERATE_SUB_KEYS,
                     &key) != platform::ERROR_SUCCESS)
        return;
    std::vector<uint8_t> buffer(kEnumDataBufferBytes);
    std::u16string name;
    for (DWORD i = 0;; ++i) {
        DWORD type = 0;
        DWORD size = kEnumDataBufferBytes;
        if (reg->EnumValue(key, i, &name, &type, buffer.data(), &size) !=
                platform::ERROR_SUCCESS ||
            size > kEnumDataBufferBytes || name.size() * 2 > kEnumNameBufferBytes)
            break;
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
    for (DWORD i = 0; reg->EnumKey(key, i, &name) == platform::ERROR_SUCCESS; ++i)
        subkeys.push_back(name);
    reg->CloseKey(key);
    for (const std::u16string& subkey : subkeys)
        RecordTree(root, rootText, keyPath + "\\" + platform::Narrow(subkey));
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
    if (!gRecorder) gRecorder = std::make_unique<TZLVNRegistryRecorder>();
}

void DestroyRegistryRecorder() { gRecorder.reset(); }

const TZLVNObjectInfo RegistryRecorderInfo = {"RegistryRecorder", "Registry Recorder",
                                              &CreateRegistryRecorder, &DestroyRegistryRecorder};
