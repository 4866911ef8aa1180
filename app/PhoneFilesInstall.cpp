/*
 * Walks the staging tree and copies each regular, non-link file to the same relative place under
 * the phone root unless the phone's copy is at least as new, counting only the files actually
 * copied.
 */
#include "app/PhoneFilesInstall.h"

namespace fs = std::filesystem;

int InstallPhoneFiles(const fs::path& staging, const fs::path& phoneRoot, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(staging, ec)) return 0;
    int copied = 0;
    // Only the first error is kept; later failures leave the message unchanged.
    auto fail = [error](const std::string& what) {
        if (error && error->empty()) *error = what;
    };
    for (auto it = fs::recursive_directory_iterator(staging, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are not followed: only what the build wrote is installed.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const fs::path relative = fs::relative(it->path(), staging, ec);
        if (ec || relative.empty()) continue;
        const fs::path target = phoneRoot / relative;
        std::error_code tec;
        // Equal write times also skip, so a second run right after the first copies nothing.
        if (fs::exists(target, tec) &&
            fs::last_write_time(target, tec) >= fs::last_write_time(it->path(), tec) && !tec)
            continue;
        fs::create_directories(target.parent_path(), tec);
        if (!tec) fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, tec);
        if (tec) {
            fail("cannot install " + target.string() + ": " + tec.message());
            continue;
        }
        ++copied;
    }
    // A failed walk stops early but still returns the count of files already copied.
    if (ec) fail("cannot read " + staging.string() + ": " + ec.message());
    return copied;
}
