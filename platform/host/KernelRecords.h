#pragma once
// What this program changed on the host outside its folder, written down before each
// change is made: the table, each link's forwarding value as it was, each address it
// added, the DHCP server it started. The file is replaced whole and synced for every
// record, as the recorder keeps registry values, so after a kill the next start finds
// exactly what to put back.
//
//   table inet zelvanet
//   forwarding LINK OLD          (OLD: "0" or "1", the value before)
//   address LINK A.B.C.D/N
//   allocator PID STARTTIME      (STARTTIME: field 22 of /proc/PID/stat)
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

struct KernelRecord {
    enum class Kind { Table, Forwarding, Address, Allocator };
    Kind kind = Kind::Table;
    std::string link;
    std::string value;  // forwarding: the old value; address: "A.B.C.D/N"
    int64_t pid = 0;
    uint64_t startTime = 0;
    bool operator==(const KernelRecord&) const = default;
};

// The record of the program's table (it has no other fields).
inline KernelRecord TableRecord() { return KernelRecord{}; }

std::string KernelRecordsText(const std::vector<KernelRecord>& records);
// Lines that are not records are skipped (a torn write cannot happen: the file is
// replaced by rename), and reported in `skipped`.
std::vector<KernelRecord> ParseKernelRecords(std::string_view text, int* skipped = nullptr);

class KernelRecordFile {
public:
    explicit KernelRecordFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::vector<KernelRecord>& Records() const { return records_; }
    // Reads what an earlier run left; no file: none.
    bool Load(std::string* error);
    // Each saves the whole file before returning; false with `error` when it could not.
    bool Add(const KernelRecord& record, std::string* error);
    bool Remove(const KernelRecord& record, std::string* error);
    bool Clear(std::string* error);
    const std::filesystem::path& Path() const { return path_; }

private:
    bool Save(std::string* error);
    std::filesystem::path path_;
    std::vector<KernelRecord> records_;
};

}  // namespace platform::host
