/*
 * Reads and writes whole files in binary mode, and lists a folder tree as relative name to
 * contents, so two snapshots compare as plain maps.
 */
#include "tests/support/FolderFiles.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace folderfiles {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // The time is the file clock's raw tick count: a file "a" holding "xy" with count 5 reads
        // "xy @5", so a rewrite that moves the time shows even with the same bytes.
        const std::string mtime =
            " @" + std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
        if (!entry.is_regular_file()) files[name] = "<folder>" + mtime;
        else if (name.ends_with("-shm")) files[name] = "<index>";
        else files[name] = Slurp(entry.path()) + mtime;
    }
    return files;
}

}  // namespace folderfiles
