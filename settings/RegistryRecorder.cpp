#include "settings/RegistryRecorder.h"

#include <memory>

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

void PutU32(std::string* out, uint32_t value) {
    out->push_back(static_cast<char>(value));
    out->push_back(static_cast<char>(value >> 8));
    out->push_back(static_cast<char>(value >> 16));
    out->push_back(static_cast<char>(value >> 24));
}

std::string Serialize(const std::vector<TZLVNRegistryEntry>& entries) {
    std::string out;
    PutU32(&out, static_cast<uint32_t>(entries.size()));
    for (const TZLVNRegistryEntry& entry : entries) {
        PutU32(&out, static_cast<uint32_t>(entry.Path.size()));
        out += entry.Path;
        PutU32(&out, entry.ValueType);
        PutU32(&out, static_cast<uint32_t>(entry.Data.size()));
        out.append(entry.Data.begin(), entry.Data.end());
        PutU32(&out, entry.Existed);
    }
    return out;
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

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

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
        uint32_t pathLength = 0;
        uint32_t size = 0;
        std::string_view path;
        std::string_view data;
        TZLVNRegistryEntry entry;
        if (!in.U32(&pathLength) || !in.Bytes(pathLength, &path) || !in.U32(&entry.ValueType) ||
            !in.U32(&size) || !in.Bytes(size, &data) || !in.U32(&entry.Existed))
            return entries;
        entry.Path.assign(path);
        entry.Data.assign(data.begin(), data.end());
        entry.Size = size;
        entries.push_back(std::move(entry));
    }
    *complete = in.AtEnd();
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
        if (!complete && files->FileExists(FileName) && files->ReadFile(FileName, &bytes)) {
            Entries = Parse(bytes, &complete);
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
    }
    Modified = false;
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
    // Replaced whole, so a crash mid-save leaves the previous backup as it was.
    if (!files->ReplaceFile(FileName, Serialize(Entries))) {
        LogInfo(u"Could not write the backup file " + FileName, 0);
        return;
    }
    // A staged copy an older build left behind must never win over this save.
    const std::u16string pending = PendingName(FileName);
    if (files->FileExists(pending)) files->DeleteFile(pending);
    Modified = false;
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
    } catch (...) {
        ResumeRegFlush();
        throw;
    }
    ResumeRegFlush();
    ::RegWriteDWord("HKLM\\Comm\\Tcpip\\parms\\IPInitializeRouter", 1);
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
    if (IsOwnSettingsPath(path)) return;
    Modified = true;
    if (IndexOf(path) == -1) {
        TZLVNRegistryEntry entry;
        entry.Path = path;
        DWORD type = 0;
        const RegValueState state = RegReadState(path, &type, &entry.Data);
        if (state == RegValueState::Unknown) {
            // Recorded as absent, a rollback would delete it: not recorded, and the
            // recorded change leaves it alone.
            LogInfo(u"Could not read " + platform::Widen(path) + u"; left unchanged", 0);
        } else {
            if (state == RegValueState::Read) {
                entry.Existed = 1;
                entry.ValueType = type;
                entry.Size = static_cast<uint32_t>(entry.Data.size());
            } else {
                entry.Data.clear();
            }
            Entries.push_back(std::move(entry));
            // Written ahead even inside a batch: a kill after the change must find the
            // value before it in the file.
            if (UpdateDepth > 0) WriteAhead();
        }
    }
    SaveToFile();
}

void TZLVNRegistryRecorder::RecordKey(const std::string& keyPath) {
    if (IsOwnSettingsPath(keyPath)) return;
    Modified = true;
    BeginUpdate();
    TRegPath parsed = ParseRegPath(keyPath + "\\Dummy");
    try {
        RecordTree(parsed.Root, RootText(parsed.Root), parsed.KeyPath);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    if (UpdateDepth > 0) WriteAhead();
}

void TZLVNRegistryRecorder::WriteAhead() {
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
