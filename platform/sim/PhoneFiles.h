#pragma once
// The phone's file system as folders below the phone's root on the host. A phone path
// "\Program Files\Zelvanet\log.txt" is <root>/Program Files/Zelvanet/log.txt; names
// match case-insensitively (an existing entry keeps its case), and a path with a ".."
// component, a '/' or a NUL is refused so that no phone path leaves the root.
#include <filesystem>
#include <optional>

#include "platform/Files.h"

namespace platform::sim {

class Faults;

class PhoneFiles : public Files {
public:
    static constexpr char16_t kProgramFolder[] = u"\\Program Files\\Zelvanet\\";

    explicit PhoneFiles(std::filesystem::path root, Faults* faults = nullptr);

    // The host path for a phone path, or nullopt when the path is refused.
    std::optional<std::filesystem::path> HostPath(std::u16string_view phonePath) const;

    std::u16string ProgramFolder() override;
    bool ReadFile(std::u16string_view path, std::string* bytes) override;
    bool WriteFile(std::u16string_view path, std::string_view bytes) override;
    bool ReplaceFile(std::u16string_view path, std::string_view bytes) override;
    bool AppendFile(std::u16string_view path, std::string_view bytes) override;
    bool AppendFileSynced(std::u16string_view path, std::string_view bytes) override;
    bool DeleteFile(std::u16string_view path) override;
    bool FileExists(std::u16string_view path) override;
    bool DirectoryExists(std::u16string_view path) override;
    bool CreateDirectory(std::u16string_view path) override;
    std::vector<std::u16string> ListDirectories(std::u16string_view folder) override;
    std::vector<std::u16string> ListFiles(std::u16string_view folder,
                                          std::u16string_view pattern) override;
    std::unique_ptr<FileReader> OpenForRead(std::u16string_view path) override;

private:
    bool Failing(const char* call);

    std::filesystem::path root_;
    Faults* faults_;
};

// "*" matches any run, "?" one character; letters compare ignoring case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);

}  // namespace platform::sim
