#include "settings/BackupFile.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace {

constexpr std::string_view kCheckTag = "ZRC1";
// Longer value paths than this are not the recorder's: a resynchronising reader skips them.
constexpr uint32_t kMaxPathLength = 65536;
constexpr uint32_t kMaxValueType = 11;  // REG_QWORD
// How many legible paths of a damaged part are worth naming.
constexpr size_t kMaxLostPaths = 20;

void PutU32(std::string* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

uint32_t U32At(std::string_view bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutEntry(std::string* out, const TZLVNRegistryEntry& entry) {
    PutU32(out, static_cast<uint32_t>(entry.Path.size()));
    *out += entry.Path;
    PutU32(out, entry.ValueType);
    PutU32(out, static_cast<uint32_t>(entry.Data.size()));
    out->append(entry.Data.begin(), entry.Data.end());
    PutU32(out, entry.Existed);
}

// Reads fields from a file image, checking each length against what is left.
class Reader {
public:
    Reader(std::string_view bytes, size_t pos = 0) : bytes_(bytes), pos_(pos) {}
    bool U32(uint32_t* value) {
        if (bytes_.size() - pos_ < 4) return false;
        *value = U32At(bytes_, pos_);
        pos_ += 4;
        return true;
    }
    bool Bytes(uint32_t count, std::string_view* out) {
        if (bytes_.size() - pos_ < count) return false;
        *out = bytes_.substr(pos_, count);
        pos_ += count;
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }
    size_t Pos() const { return pos_; }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

bool ReadEntry(Reader* in, TZLVNRegistryEntry* entry) {
    uint32_t pathLength = 0;
    uint32_t size = 0;
    std::string_view path;
    std::string_view data;
    if (!in->U32(&pathLength) || !in->Bytes(pathLength, &path) || !in->U32(&entry->ValueType) ||
        !in->U32(&size) || !in->Bytes(size, &data) || !in->U32(&entry->Existed))
        return false;
    entry->Path.assign(path);
    entry->Data.assign(data.begin(), data.end());
    entry->Size = size;
    return true;
}

bool Printable(unsigned char c) { return c >= 0x20 && c != 0x7F; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "HKLM\", "HKCU\" or "HKCR\" at the start of `text`, in any case: the roots the
// recorder writes.
bool StartsWithRoot(std::string_view text) {
    if (text.size() < 5 || text[4] != '\\') return false;
    std::string root;
    for (char c : text.substr(0, 4)) root.push_back(Upper(c));
    return root == "HKLM" || root == "HKCU" || root == "HKCR";
}

// An entry at `at` that looks like one the recorder writes: a printable value path
// below a root it writes and fields in range. A reader resynchronising after damage
// tries every offset, so the cheap checks come first.
bool PlausibleEntryAt(std::string_view bytes, size_t at, TZLVNRegistryEntry* entry, size_t* end) {
    if (bytes.size() - at < 4) return false;
    const uint32_t pathLength = U32At(bytes, at);
    if (pathLength < 6 || pathLength > kMaxPathLength || bytes.size() - at - 4 < pathLength)
        return false;
    const std::string_view path = bytes.substr(at + 4, pathLength);
    if (!StartsWithRoot(path) ||
        !std::all_of(path.begin(), path.end(), [](char c) { return Printable(c); }))
        return false;
    Reader in(bytes, at);
    if (!ReadEntry(&in, entry)) return false;
    if (entry->ValueType > kMaxValueType || entry->Existed > 1 ||
        (entry->Existed == 0 && !entry->Data.empty()))
        return false;
    *end = in.Pos();
    return true;
}

// A whole journal record at `at`: its checksum holds and its entry fills it exactly.
bool WholeRecordAt(std::string_view bytes, size_t at, TZLVNRegistryEntry* entry, size_t* end) {
    if (bytes.size() - at < 8) return false;
    const uint32_t length = U32At(bytes, at);
    if (length > bytes.size() - at - 8) return false;
    if (U32At(bytes, at + 4 + length) != BackupCrc32(bytes.substr(at, 4 + size_t(length))))
        return false;
    Reader fields(bytes.substr(at + 4, length));
    if (!ReadEntry(&fields, entry) || !fields.AtEnd()) return false;
    *end = at + 4 + length + 4;
    return true;
}

// Value paths still legible in a part that could not be read.
void Salvage(std::string_view part, std::vector<std::string>* paths) {
    for (size_t at = 0; at + 5 <= part.size() && paths->size() < kMaxLostPaths; ++at) {
        if (!StartsWithRoot(part.substr(at))) continue;
        size_t end = at;
        while (end < part.size() && end - at < 512 && Printable(static_cast<unsigned char>(part[end])) &&
               static_cast<unsigned char>(part[end]) < 0x80)
            ++end;
        std::string path(part.substr(at, end - at));
        if (path.size() > 5 && std::find(paths->begin(), paths->end(), path) == paths->end())
            paths->push_back(std::move(path));
        at = end;
    }
}

}  // namespace

uint32_t BackupCrc32(std::string_view bytes) {
    static constexpr std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (char b : bytes) crc = kTable[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string SerializeBackup(const std::vector<TZLVNRegistryEntry>& entries) {
    std::string out;
    PutU32(&out, static_cast<uint32_t>(entries.size()));
    // Nothing to check: an empty recorder's file stays the count 0 and nothing else.
    if (entries.empty()) return out;
    std::string checks;
    for (const TZLVNRegistryEntry& entry : entries) {
        const size_t start = out.size();
        PutEntry(&out, entry);
        PutU32(&checks, BackupCrc32(std::string_view(out).substr(start)));
    }
    out += checks;
    PutU32(&out, static_cast<uint32_t>(entries.size()));
    out += kCheckTag;
    return out;
}

// The checksum tells a record cut short by a crash, or left as zeros or garbage by a
// power loss, from a whole one.
void AppendJournalRecord(std::string* out, const TZLVNRegistryEntry& entry) {
    std::string record;
    PutU32(&record, 0);
    PutEntry(&record, entry);
    const uint32_t length = static_cast<uint32_t>(record.size() - 4);
    for (int i = 0; i < 4; ++i) record[i] = static_cast<char>(length >> (8 * i));
    PutU32(&record, BackupCrc32(record));
    *out += record;
}

TZLVNBackupRead ReadBackupImage(std::string_view bytes) {
    TZLVNBackupRead out;
    std::string_view body = bytes;
    std::vector<uint32_t> checks;
    bool checked = false;
    if (bytes.size() >= 12 && bytes.substr(bytes.size() - 4) == kCheckTag) {
        const uint32_t count = U32At(bytes, bytes.size() - 8);
        if (count <= (bytes.size() - 12) / 4) {
            const size_t start = bytes.size() - 8 - size_t(count) * 4;
            for (uint32_t i = 0; i < count; ++i) checks.push_back(U32At(bytes, start + 4 * size_t(i)));
            body = bytes.substr(0, start);
            checked = true;
        }
    }

    Reader in(body);
    uint32_t count = 0;
    bool whole = in.U32(&count) && (!checked || count == checks.size());
    for (uint32_t i = 0; whole && i < count; ++i) {
        const size_t start = in.Pos();
        TZLVNRegistryEntry entry;
        whole = ReadEntry(&in, &entry) &&
                (!checked || checks[i] == BackupCrc32(body.substr(start, in.Pos() - start)));
        if (whole) out.Entries.push_back(std::move(entry));
    }
    if (whole && in.AtEnd()) return out;

    // Damaged: every whole entry wherever it lies. With the trailer an entry counts only
    // when its checksum is one of those saved; an older file has only its shape to go by.
    out = TZLVNBackupRead{};
    out.Damaged = true;
    const std::unordered_set<uint32_t> saved(checks.begin(), checks.end());
    size_t pos = std::min<size_t>(4, body.size());
    size_t gap = pos;
    while (pos < body.size()) {
        TZLVNRegistryEntry entry;
        size_t end = 0;
        if (PlausibleEntryAt(body, pos, &entry, &end) &&
            (!checked || saved.contains(BackupCrc32(body.substr(pos, end - pos))))) {
            Salvage(body.substr(gap, pos - gap), &out.LostPaths);
            out.Entries.push_back(std::move(entry));
            pos = gap = end;
        } else {
            ++pos;
        }
    }
    Salvage(body.substr(gap), &out.LostPaths);
    if (checked) {
        std::unordered_multiset<uint32_t> missing(checks.begin(), checks.end());
        for (const TZLVNRegistryEntry& entry : out.Entries) {
            std::string image;
            PutEntry(&image, entry);
            if (auto it = missing.find(BackupCrc32(image)); it != missing.end()) missing.erase(it);
        }
        out.NothingLost = missing.empty();
        if (out.NothingLost) out.LostPaths.clear();
    }
    return out;
}

TZLVNBackupRead ReadJournalImage(std::string_view bytes) {
    TZLVNBackupRead out;
    // A journal is created whole with its first records, so an empty one is damage.
    out.Damaged = bytes.empty();
    size_t pos = 0;
    size_t gap = 0;
    while (pos < bytes.size()) {
        TZLVNRegistryEntry entry;
        size_t end = 0;
        if (WholeRecordAt(bytes, pos, &entry, &end)) {
            if (gap < pos) {
                out.Damaged = true;
                Salvage(bytes.substr(gap, pos - gap), &out.LostPaths);
            }
            out.Entries.push_back(std::move(entry));
            pos = gap = end;
            continue;
        }
        if (pos == gap && pos > 0 && bytes.find_first_not_of('\0', pos) == std::string_view::npos) {
            out.ZeroTail = true;
            return out;
        }
        ++pos;
    }
    if (gap < bytes.size()) {
        out.Damaged = true;
        Salvage(bytes.substr(gap), &out.LostPaths);
    }
    return out;
}
