#pragma once
// A phone folder's files byte for byte, and what "nothing in the folder changed" compares.
#include <filesystem>
#include <map>
#include <string>

namespace folderfiles {

std::string Slurp(const std::filesystem::path& path);  // empty when unreadable
void Put(const std::filesystem::path& path, const std::string& bytes);  // replaces the file

// Every file and folder below `root` with its bytes and modification time, by relative
// name. The registry's shared-memory index (-shm) counts by name only: SQLite builds it
// anew from the database whenever a first connection opens it, so it holds nothing of
// the phone's.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);

}  // namespace folderfiles
