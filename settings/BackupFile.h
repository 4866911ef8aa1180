#pragma once
// The registry recorder's two file formats and how a damaged file is read.
//
// Backup file, little-endian: u32 count, then per entry u32 path length, path bytes,
// u32 type, u32 data size, data bytes, u32 existed. Since the check trailer was added,
// entries are followed by u32 CRC-32 of each entry's bytes, u32 count again and the tag
// "ZRC1" (none after a count of 0). A file without it (an older build's) reads as before.
//
// Journal: per record u32 entry length, the entry as above, u32 CRC-32 of both. It is
// created whole with its first records and appended to after that, so only its tail can
// be left short, and then only as zeros (a power loss): anything else is damage.
//
// A damaged file gives every record that is whole: past a bad one the reader looks for
// the next whole record, so damage costs only the records it touches.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TZLVNRegistryEntry {
    std::string Path;
    uint32_t ValueType = 0;      // 0 when the value did not exist
    std::vector<uint8_t> Data;   // the bytes before the change
    uint32_t Size = 0;           // == Data.size()
    uint32_t Existed = 0;        // 0 or 1
};

struct TZLVNBackupRead {
    std::vector<TZLVNRegistryEntry> Entries;  // the whole records, in file order
    // Bytes that are neither whole records nor what a crash leaves behind.
    bool Damaged = false;
    // Journal only: whole records end in zeros, the room a power loss leaves for an
    // append whose change never happened.
    bool ZeroTail = false;
    // Backup file with checks only: damaged, yet every entry it held was found whole.
    bool NothingLost = false;
    // Value paths still legible in the parts that could not be read: what may not have
    // been put back.
    std::vector<std::string> LostPaths;
};

uint32_t BackupCrc32(std::string_view bytes);
// The backup file image of these entries, check trailer included.
std::string SerializeBackup(const std::vector<TZLVNRegistryEntry>& entries);
void AppendJournalRecord(std::string* out, const TZLVNRegistryEntry& entry);
TZLVNBackupRead ReadBackupImage(std::string_view bytes);
TZLVNBackupRead ReadJournalImage(std::string_view bytes);
