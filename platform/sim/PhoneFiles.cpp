/*
 * Maps the phone's backslash paths onto a folder tree on the host and implements the file calls on
 * top of it with the C library, POSIX and std::filesystem. Every call resolves its path through
 * HostPath, which matches each component case-insensitively against existing entries and refuses
 * paths that could leave the root. Calls that read or change data first ask the optional Faults
 * whether to fail, by call name; the existence checks and listings never ask. ReplaceFile and
 * AppendFileSynced add fsync and folder syncs; the plain write calls do not.
 */
#include "platform/sim/PhoneFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/Text.h"
#include "platform/sim/Faults.h"
#include "platform/sim/SqliteRegistry.h"

namespace platform::sim {
namespace {

namespace fs = std::filesystem;

// The length test is a cheap early exit before both names are folded.
bool SameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && FoldRegistryName(a) == FoldRegistryName(b);
}

class HostFileReader : public FileReader {
public:
    // Takes ownership of f and closes it in the destructor.
    explicit HostFileReader(FILE* f) : f_(f) {}
    ~HostFileReader() override { std::fclose(f_); }
    // Seeks to the end and reports that position, or 0 when either call fails; ReadAt seeks again,
    // so the moved position does not matter.
    uint64_t Size() override {
        if (std::fseek(f_, 0, SEEK_END) != 0) return 0;
        long n = std::ftell(f_);
        return n < 0 ? 0 : static_cast<uint64_t>(n);
    }
    // Returns the number of bytes read, which is short at end of file and 0 when the seek fails.
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
        if (std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
        return std::fread(buffer, 1, count, f_);
    }

private:
    FILE* f_;
};

// Loops because write may take only part of the bytes. EINTR retries, and a zero result or any
// other failure gives up.
bool WriteAll(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

// Makes a rename or a new name in the folder durable.
bool SyncFolder(const fs::path& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool ok = ::fsync(dir) == 0;
    // The folder is closed even when fsync failed, and the result reports failure if either step
    // failed.
    return ::close(dir) == 0 && ok;
}

}  // namespace

// Greedy matching with one backtrack point: star remembers the last '*' and mark how much of the
// name that star covers. On a mismatch the '*' takes one more character and matching resumes right
// after it. Example: "a*c" against "abc": 'a' matches, '*' sets star = 1 and mark = 1, 'c' misses
// 'b', so ni becomes 2, 'c' matches 'c', and pi ends at 3, the pattern's size.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
    std::u16string p = FoldRegistryName(pattern), n = FoldRegistryName(name);
    size_t pi = 0, ni = 0, star = std::u16string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == u'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == u'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u16string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == u'*') ++pi;
    return pi == p.size();
}

PhoneFiles::PhoneFiles(fs::path root, Faults* faults) : root_(std::move(root)), faults_(faults) {}

// With no Faults attached, no call is made to fail.
bool PhoneFiles::Failing(const char* call) { return faults_ && faults_->ShouldFail(call); }

std::optional<fs::path> PhoneFiles::HostPath(std::u16string_view phonePath) const {
    // Only absolute phone paths, those starting with '\', are accepted.
    if (phonePath.empty() || phonePath[0] != u'\\') return std::nullopt;
    fs::path host = root_;
    bool exists = true;
    size_t start = 1;
    while (start <= phonePath.size()) {
        size_t bs = phonePath.find(u'\\', start);
        if (bs == std::u16string_view::npos) bs = phonePath.size();
        std::u16string_view part = phonePath.substr(start, bs - start);
        start = bs + 1;
        // Empty components from doubled or trailing backslashes, and "." components, are skipped,
        // so "\a\\b\" maps to <root>/a/b.
        if (part.empty() || part == u".") continue;
        if (part == u".." || part.find(u'/') != std::u16string_view::npos ||
            part.find(u'\0') != std::u16string_view::npos)
            return std::nullopt;
        std::string name = ToUtf8(part);
        // Once a component is found neither exactly nor by case, nothing below it can exist, so
        // the later names are appended as given without scanning folders.
        if (exists) {
            std::error_code ec;
            if (!fs::exists(host / name, ec)) {
                // Phone paths ignore case: reuse an entry that differs only in case.
                bool found = false;
                // When several entries differ only in case, the first one the listing yields is
                // used.
                for (const auto& entry : fs::directory_iterator(host, ec)) {
                    if (SameName(FromUtf8(entry.path().filename().string()), part)) {
                        name = entry.path().filename().string();
                        found = true;
                        break;
                    }
                }
                exists = found;
            }
        }
        host /= name;
    }
    return host;
}

std::u16string PhoneFiles::ProgramFolder() { return kProgramFolder; }

// Goes through OpenForRead, so the call fails when either "ReadFile" or "OpenForRead" is set to
// fail. *bytes changes only after a full read.
bool PhoneFiles::ReadFile(std::u16string_view path, std::string* bytes) {
    if (Failing("ReadFile")) return false;
    auto reader = OpenForRead(path);
    if (!reader) return false;
    uint64_t size = reader->Size();
    std::string data(static_cast<size_t>(size), '\0');
    if (reader->ReadAt(0, data.data(), data.size()) != data.size()) return false;
    *bytes = std::move(data);
    return true;
}

bool PhoneFiles::WriteFile(std::u16string_view path, std::string_view bytes) {
    if (Failing("WriteFile")) return false;
    auto host = HostPath(path);
    if (!host) return false;
    // "wb" creates the file or truncates it in place, and the parent folder must already exist.
    FILE* f = std::fopen(host->c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool PhoneFiles::ReplaceFile(std::u16string_view path, std::string_view bytes) {
    if (Failing("ReplaceFile")) return false;
    auto host = HostPath(path);
    if (!host || !host->has_filename()) return false;
    // Same folder as the target, so the rename stays on one file system and is atomic.
    std::string temp = (host->parent_path() / (host->filename().string() + ".~XXXXXX")).string();
    // mkstemp replaces the XXXXXX in temp in place and creates the file exclusively.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // The data is flushed before the rename, so the target name never points at unwritten bytes.
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), host->c_str()) == 0;
    // On any failure the temporary file is removed and the target keeps its old content.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; the data is already on disk either way.
    SyncFolder(host->parent_path());
    return true;
}

bool PhoneFiles::AppendFile(std::u16string_view path, std::string_view bytes) {
    if (Failing("AppendFile")) return false;
    auto host = HostPath(path);
    if (!host) return false;
    FILE* f = std::fopen(host->c_str(), "ab");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool PhoneFiles::AppendFileSynced(std::u16string_view path, std::string_view bytes) {
    if (Failing("AppendFileSynced")) return false;
    auto host = HostPath(path);
    if (!host || !host->has_filename()) return false;
    // Only a file made here needs its folder synced; later appends sync the data alone.
    bool created = true;
    // O_EXCL makes the open report whether this call created the file; if the file already exists,
    // it is opened again without O_CREAT.
    int fd = ::open(host->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(host->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) return false;
    // fdatasync flushes the appended data and the new size, without other metadata.
    bool ok = WriteAll(fd, bytes) && ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok && (!created || SyncFolder(host->parent_path()));
}

bool PhoneFiles::DeleteFile(std::u16string_view path) {
    if (Failing("DeleteFile")) return false;
    auto host = HostPath(path);
    std::error_code ec;
    // Only regular files are removed; a folder path returns false.
    return host && fs::is_regular_file(*host, ec) && fs::remove(*host, ec);
}

bool PhoneFiles::FileExists(std::u16string_view path) {
    auto host = HostPath(path);
    std::error_code ec;
    return host && fs::is_regular_file(*host, ec);
}

bool PhoneFiles::DirectoryExists(std::u16string_view path) {
    auto host = HostPath(path);
    std::error_code ec;
    return host && fs::is_directory(*host, ec);
}

bool PhoneFiles::CreateDirectory(std::u16string_view path) {
    if (Failing("CreateDirectory")) return false;
    auto host = HostPath(path);
    std::error_code ec;
    // Creates one level only, and returns false when the folder already exists or its parent is
    // missing.
    return host && fs::create_directory(*host, ec);
}

std::vector<std::u16string> PhoneFiles::ListDirectories(std::u16string_view folder) {
    std::vector<std::u16string> names;
    auto host = HostPath(folder);
    if (!host) return names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*host, ec))
        if (entry.is_directory(ec)) names.push_back(FromUtf8(entry.path().filename().string()));
    // Sorted by UTF-16 code unit, so the order is case-sensitive: "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::u16string> PhoneFiles::ListFiles(std::u16string_view folder,
                                                  std::u16string_view pattern) {
    std::vector<std::u16string> names;
    auto host = HostPath(folder);
    if (!host) return names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*host, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::u16string name = FromUtf8(entry.path().filename().string());
        // The pattern is matched against the whole file name.
        if (WildcardMatch(pattern, name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<FileReader> PhoneFiles::OpenForRead(std::u16string_view path) {
    if (Failing("OpenForRead")) return nullptr;
    auto host = HostPath(path);
    std::error_code ec;
    // Directories and missing paths give nullptr.
    if (!host || !fs::is_regular_file(*host, ec)) return nullptr;
    FILE* f = std::fopen(host->c_str(), "rb");
    if (!f) return nullptr;
    return std::make_unique<HostFileReader>(f);
}

}  // namespace platform::sim
