#pragma once
// The phone's file system. Paths are phone paths ("\Program Files\Zelvanet\log.txt");
// they always begin with a backslash. No call throws; failures are false/empty.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file opened read-only that others may read too; kept open for seek + read.
class FileReader {
public:
    virtual ~FileReader() = default;
    virtual uint64_t Size() = 0;
    // Reads up to `count` bytes at `offset`; returns how many were read.
    virtual size_t ReadAt(uint64_t offset, void* buffer, size_t count) = 0;
};

class Files {
public:
    virtual ~Files() = default;

    // The folder of the running program's file, ending in one backslash.
    virtual std::u16string ProgramFolder() = 0;

    virtual bool ReadFile(std::u16string_view path, std::string* bytes) = 0;
    // Creates or replaces the file with `bytes`.
    virtual bool WriteFile(std::u16string_view path, std::string_view bytes) = 0;
    // Writes the bytes to a temporary file beside `path`, flushes it to disk and renames
    // it over `path`, so readers see the old or the new file, never a torn one.
    virtual bool ReplaceFile(std::u16string_view path, std::string_view bytes) = 0;
    // Opens (creating if missing), appends at the end and closes.
    virtual bool AppendFile(std::u16string_view path, std::string_view bytes) = 0;
    // As AppendFile, but the bytes are on disk when it returns true; a file it creates
    // has its folder entry made durable as well. A file service that cannot promise that
    // refuses, and the caller falls back to ReplaceFile.
    virtual bool AppendFileSynced(std::u16string_view, std::string_view) { return false; }
    virtual bool DeleteFile(std::u16string_view path) = 0;
    virtual bool FileExists(std::u16string_view path) = 0;
    virtual bool DirectoryExists(std::u16string_view path) = 0;
    virtual bool CreateDirectory(std::u16string_view path) = 0;
    // Names (not paths) of the entries of a folder, without "." and "..".
    virtual std::vector<std::u16string> ListDirectories(std::u16string_view folder) = 0;
    // Names of the files of a folder matching a wildcard pattern such as "*.lang".
    virtual std::vector<std::u16string> ListFiles(std::u16string_view folder,
                                                  std::u16string_view pattern) = 0;
    virtual std::unique_ptr<FileReader> OpenForRead(std::u16string_view path) = 0;
};

}  // namespace platform
