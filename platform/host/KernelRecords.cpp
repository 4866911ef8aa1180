/*
 * Turns the records of host changes into text, one line each, and back, and keeps them in a file
 * that is replaced whole on every change. KernelRecordFile holds the list in memory. Load fills it
 * from disk, and Add, Remove and Clear change the list and then call Save. Save writes a sibling
 * ".new" file, syncs it, renames it over the path and syncs the directory. Parsing drops lines it
 * cannot read instead of failing.
 */
#include "platform/host/KernelRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/host/NftRules.h"

namespace platform::host {
namespace {

// Loops because write may take fewer bytes than asked. EINTR retries; any other error, or a write
// of zero bytes, returns false.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string KernelRecordsText(const std::vector<KernelRecord>& records) {
    std::string text;
    for (const KernelRecord& r : records) {
        switch (r.kind) {
            // A Table record ignores its fields and always prints the program's own family and
            // table name.
            case KernelRecord::Kind::Table: text += std::string("table ") + kTableFamily + " " + kTableName; break;
            case KernelRecord::Kind::Forwarding: text += "forwarding " + r.link + " " + r.value; break;
            case KernelRecord::Kind::Address: text += "address " + r.link + " " + r.value; break;
            case KernelRecord::Kind::Allocator:
                text += "allocator " + std::to_string(r.pid) + " " + std::to_string(r.startTime);
                break;
        }
        text += "\n";
    }
    return text;
}

// Each line is split into at most three words. The KernelRecord starts as the default kind Table,
// so a valid table line equals TableRecord() and the == comparisons in Add and Remove match it.
std::vector<KernelRecord> ParseKernelRecords(std::string_view text, int* skipped) {
    std::vector<KernelRecord> records;
    int bad = 0;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string kind, a, b, rest;
        words >> kind >> a >> b;
        const bool extra = static_cast<bool>(words >> rest);
        KernelRecord r;
        bool ok = !extra;
        if (kind == "table") {
            ok = ok && a == kTableFamily && b == kTableName;
        } else if (kind == "forwarding") {
            r.kind = KernelRecord::Kind::Forwarding;
            r.link = a;
            r.value = b;
            ok = ok && IsPlainLinkName(a) && (b == "0" || b == "1");
        } else if (kind == "address") {
            r.kind = KernelRecord::Kind::Address;
            r.link = a;
            r.value = b;
            ok = ok && IsPlainLinkName(a) && !b.empty();
        } else if (kind == "allocator") {
            r.kind = KernelRecord::Kind::Allocator;
            // stoll and stoull throw on text that is not a number or is out of range; the catch
            // turns that into a bad line.
            try {
                r.pid = std::stoll(a);
                r.startTime = std::stoull(b);
            } catch (...) {
                ok = false;
            }
            // Rejects pid 0, pid 1 and negative pids.
            ok = ok && r.pid > 1;
        } else {
            ok = false;
        }
        if (ok)
            records.push_back(r);
        else
            ++bad;
    }
    if (skipped) *skipped = bad;
    return records;
}

// Clearing first means a missing file leaves an empty list and succeeds. A file that exists but
// cannot be opened fails. Bad lines are dropped silently because no skipped counter is passed.
bool KernelRecordFile::Load(std::string* error) {
    records_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return true;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        if (error) *error = path_.string() + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    records_ = ParseKernelRecords(text.str());
    return true;
}

bool KernelRecordFile::Add(const KernelRecord& record, std::string* error) {
    // A duplicate succeeds without writing, so a record enters the list at most once through Add.
    if (std::find(records_.begin(), records_.end(), record) != records_.end()) return true;
    records_.push_back(record);
    return Save(error);
}

bool KernelRecordFile::Remove(const KernelRecord& record, std::string* error) {
    auto it = std::find(records_.begin(), records_.end(), record);
    // An absent record succeeds without writing. Only the first equal record is erased.
    if (it == records_.end()) return true;
    records_.erase(it);
    return Save(error);
}

// Saves an empty file; the file is not deleted.
bool KernelRecordFile::Clear(std::string* error) {
    records_.clear();
    return Save(error);
}

// Add and Remove change records_ before calling this, so the in-memory list keeps the change even
// when Save returns false.
bool KernelRecordFile::Save(std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = path_.string() + ": " + what + " (" + std::strerror(errno) + ")";
        return false;
    };
    // The temporary file sits in the same directory, so the rename replaces the file in one step
    // on the same filesystem.
    const std::filesystem::path temp = path_.string() + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot be written");
    // The data is synced before the rename, so the name never points at contents that are not yet
    // on disk.
    const bool written = WriteAll(fd, KernelRecordsText(records_)) && fsync(fd) == 0;
    close(fd);
    if (!written) return fail("cannot be written");
    if (rename(temp.c_str(), path_.c_str()) != 0) return fail("cannot be replaced");
    // A failure to open or sync the directory is ignored, because the rename has already taken
    // effect.
    const int dir = open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace platform::host
