// libFuzzer target: the registry recorder's backup file as a start-up loads it. After two
// bytes that say where to cut, the input is a first part and the backup file itself. The
// first part is read twice: as the staged copy a save in progress leaves, and as the
// journal a batch killed part-way leaves.
// Whatever was loaded must save and load again unchanged, and a journal must be folded
// into the backup file by the load.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/Files.h"
#include "platform/Platform.h"
#include "settings/RegistryRecorder.h"

namespace {

// The program folder in memory.
class MemoryFiles : public platform::Files {
public:
    std::map<std::u16string, std::string, std::less<>> files;

    std::u16string ProgramFolder() override { return u"\\Program Files\\Zelvanet\\"; }
    bool ReadFile(std::u16string_view path, std::string* bytes) override {
        auto it = files.find(path);
        if (it == files.end()) return false;
        *bytes = it->second;
        return true;
    }
    bool WriteFile(std::u16string_view path, std::string_view bytes) override {
        files[std::u16string(path)] = std::string(bytes);
        return true;
    }
    bool ReplaceFile(std::u16string_view path, std::string_view bytes) override { return WriteFile(path, bytes); }
    bool AppendFile(std::u16string_view path, std::string_view bytes) override {
        files[std::u16string(path)] += bytes;
        return true;
    }
    bool AppendFileSynced(std::u16string_view path, std::string_view bytes) override {
        return AppendFile(path, bytes);
    }
    bool DeleteFile(std::u16string_view path) override { return files.erase(std::u16string(path)) > 0; }
    bool FileExists(std::u16string_view path) override { return files.contains(path); }
    // Only the program folder: a path the recorder asks about is a file or nothing.
    bool DirectoryExists(std::u16string_view path) override { return path.ends_with(u'\\'); }
    bool CreateDirectory(std::u16string_view) override { return true; }
    std::vector<std::u16string> ListDirectories(std::u16string_view) override { return {}; }
    std::vector<std::u16string> ListFiles(std::u16string_view, std::u16string_view) override { return {}; }
    std::unique_ptr<platform::FileReader> OpenForRead(std::u16string_view) override { return nullptr; }
};

const std::u16string kBackup = u"\\Program Files\\Zelvanet\\registry.backup";
const std::u16string kJournal = kBackup + u".journal";

bool SameEntries(const TZLVNRegistryRecorder& a, const TZLVNRegistryRecorder& b) {
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TZLVNRegistryEntry& x = *a.Item(i);
        const TZLVNRegistryEntry& y = *b.Item(i);
        if (x.Path != y.Path || x.ValueType != y.ValueType || x.Data != y.Data || x.Existed != y.Existed)
            return false;
    }
    return true;
}

}  // namespace

void LoadSaveLoad(MemoryFiles& files) {
    TZLVNRegistryRecorder loaded;
    loaded.SetFileName(u"registry.backup");
    for (int i = 0; i < loaded.Count(); ++i) {
        const TZLVNRegistryEntry* entry = loaded.Item(i);
        if (entry->Size != entry->Data.size() || loaded.IndexOf(entry->Path) < 0) __builtin_trap();
    }
    if (files.FileExists(kJournal)) __builtin_trap();
    if (loaded.Count() == 0) return;
    loaded.Modified = true;
    loaded.SaveToFile();
    TZLVNRegistryRecorder again;
    again.SetFileName(u"registry.backup");
    if (!SameEntries(loaded, again)) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFiles files;
    static const bool installed = [] {
        platform::Services services;
        services.files = &files;
        platform::Install(services);
        return true;
    }();
    (void)installed;
    files.files.clear();
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (size < 2) return 0;
    // Two bytes say how much of the rest is the staged copy (none when 0).
    const size_t cut = (data[0] | data[1] << 8) % (size - 1);
    if (cut > 0) files.files[kBackup + u".tmp"] = input.substr(2, cut);
    files.files[kBackup] = input.substr(2 + cut);
    LoadSaveLoad(files);

    files.files.clear();
    files.files[kJournal] = input.substr(2, cut);
    files.files[kBackup] = input.substr(2 + cut);
    LoadSaveLoad(files);
    return 0;
}
