/*
 * Reads a skin file's index and unpacks single pictures through platform::FileReader. Reader walks
 * the file front to back, serving small reads from a 4 KiB window and checking each length against
 * the file size first. ReadSkinIndex uses it to read the magic, the record count and each record's
 * fields, noting where that record's packed bytes start and then skipping them. UnpackSkinData
 * later reads the packed bytes at that offset and inflates them with zlib. Names pass through
 * SkinNormalize as they are read, and TSkinMemoryFile serves the same reader interface from a
 * string.
 */
#include "ui/SkinFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Sequential reads over a file reader; every read checks what is left.
class Reader {
  public:
    explicit Reader(platform::FileReader& file) : file_(file), size_(file.Size()) {}

    bool Bytes(size_t count, std::string* out) {
        // Compared by subtraction, so a huge count cannot wrap. pos_ moves only when the read
        // succeeds.
        if (size_ - pos_ < count) return false;
        out->resize(count);
        if (count > 0 && !Fill(out->data(), count)) return false;
        pos_ += count;
        return true;
    }
    bool Int(int32_t* value) {
        std::string raw;
        if (!Bytes(4, &raw)) return false;
        uint32_t v = 0;
        // Little-endian: byte 3 is shifted in first, so the bytes 01 00 00 00 give 1.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(raw[i]);
        *value = static_cast<int32_t>(v);
        return true;
    }
    bool Text(std::string* out) {
        int32_t length = 0;
        // A negative length prefix fails here instead of turning into a huge size_t.
        return Int(&length) && length >= 0 && Bytes(static_cast<size_t>(length), out);
    }
    bool Skip(int32_t count) {
        if (count < 0 || size_ - pos_ < static_cast<uint64_t>(count)) return false;
        pos_ += static_cast<uint64_t>(count);
        return true;
    }
    uint64_t Position() const { return pos_; }

  private:
    // The index is many small fields: they come from one buffered window rather than a
    // file read (and seek) each.
    static constexpr size_t kWindow = 4096;

    bool Fill(char* out, size_t count) {
        // The request must lie wholly inside the buffered window; each part is compared by
        // subtraction to avoid overflow.
        const bool inWindow = pos_ >= windowStart_ && pos_ - windowStart_ <= window_.size() &&
                              window_.size() - (pos_ - windowStart_) >= count;
        if (!inWindow) {
            // Reads larger than the window go straight to the file and leave the window untouched.
            if (count > kWindow) return file_.ReadAt(pos_, out, count) == count;
            window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, size_ - pos_)));
            // Shrinks the window to what the file actually returned, so a short read is not
            // mistaken for data.
            window_.resize(file_.ReadAt(pos_, window_.data(), window_.size()));
            windowStart_ = pos_;
            if (window_.size() < count) return false;
        }
        std::memcpy(out, window_.data() + (pos_ - windowStart_), count);
        return true;
    }

    platform::FileReader& file_;
    uint64_t size_;
    uint64_t pos_ = 0;
    std::string window_;
    uint64_t windowStart_ = 0;
};

}  // namespace

size_t TSkinMemoryFile::ReadAt(uint64_t offset, void* buffer, size_t count) {
    if (offset >= bytes_.size()) return 0;
    // Near the end it returns fewer bytes, and 0 at or past the end.
    size_t n = std::min<uint64_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
}

std::string SkinNormalize(std::string_view name) {
    size_t begin = 0, end = name.size();
    while (begin < end && static_cast<unsigned char>(name[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(name[end - 1]) <= ' ') --end;
    std::string result(name.substr(begin, end - begin));
    // Only ASCII a to z change; other bytes, such as those of multibyte characters, stay as they
    // are.
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

TSkinReadResult ReadSkinIndex(platform::FileReader& file, std::vector<TSkinFileRecord>* records) {
    records->clear();
    Reader reader(file);
    std::string magic;
    // sizeof counts the terminating zero, hence the minus one.
    if (!reader.Bytes(sizeof(kSkinMagic) - 1, &magic) || magic != kSkinMagic)
        return TSkinReadResult::BadMagic;
    int32_t count = 0;
    if (!reader.Int(&count) || count < 0) return TSkinReadResult::Damaged;
    // Records collect locally and move out only once all are read, so any failure leaves the
    // caller's vector empty.
    std::vector<TSkinFileRecord> read;
    for (int32_t i = 0; i < count; ++i) {
        TSkinFileRecord record;
        std::string name, baseName;
        if (!reader.Text(&name) || !reader.Int(&record.Width) || !reader.Int(&record.Height) ||
            !reader.Text(&baseName) || !reader.Int(&record.DataSize) ||
            !reader.Int(&record.PackedSize))
            return TSkinReadResult::Damaged;
        record.Name = SkinNormalize(name);
        record.BaseName = SkinNormalize(baseName);
        // Each record's packed data follows it directly. Only its position is kept, and Skip
        // checks that the data fits inside the file.
        record.DataOffset = reader.Position();
        if (!reader.Skip(record.PackedSize)) return TSkinReadResult::Damaged;
        read.push_back(std::move(record));
    }
    *records = std::move(read);
    return TSkinReadResult::Ok;
}

std::optional<std::string> UnpackSkinData(platform::FileReader& file, uint64_t offset,
                                          int32_t packedSize, int32_t dataSize) {
    if (packedSize < 0 || dataSize < 0 || dataSize > kSkinMaxDataSize) return std::nullopt;
    // Written as a subtraction, so offset + packedSize cannot overflow.
    if (offset > file.Size() || file.Size() - offset < static_cast<uint64_t>(packedSize))
        return std::nullopt;
    std::string packed(static_cast<size_t>(packedSize), '\0');
    if (packedSize > 0 && file.ReadAt(offset, packed.data(), packed.size()) != packed.size())
        return std::nullopt;
    std::string data(static_cast<size_t>(dataSize), '\0');
    uLongf length = static_cast<uLongf>(data.size());
    // uncompress needs a non-null destination even for an empty picture.
    Bytef scratch = 0;
    Bytef* destination = data.empty() ? &scratch : reinterpret_cast<Bytef*>(data.data());
    // uncompress fails when the stream unpacks to more than dataSize bytes, so dataSize caps the
    // memory used.
    if (uncompress(destination, &length, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK)
        return std::nullopt;
    // length now holds the bytes actually produced, which may be fewer than dataSize.
    data.resize(length);
    return data;
}
