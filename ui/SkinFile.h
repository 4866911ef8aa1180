#pragma once
// Reading ".gfx" skin files: the index of named pictures, and one picture's packed data.
// Platform-free apart from the file reader interface, so it can be fuzzed on its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

inline constexpr char kSkinMagic[] = "ZLVNGFX11";
// Largest unpacked picture accepted (a 4096 x 4096 picture at 32 bits is 64 MiB).
inline constexpr int64_t kSkinMaxDataSize = int64_t{64} << 20;

// One index row as stored, before the skin places it.
struct TSkinFileRecord {
    std::string Name;  // trimmed, upper case
    int32_t Width = 0;
    int32_t Height = 0;
    std::string BaseName;  // trimmed, upper case; empty for none
    int32_t DataSize = 0;
    int32_t PackedSize = 0;
    uint64_t DataOffset = 0;
};

enum class TSkinReadResult { Ok, BadMagic, Damaged };

// Reads the whole index. Damaged: a declared length is negative or runs past the end of
// the file; then `records` is left empty.
TSkinReadResult ReadSkinIndex(platform::FileReader& file, std::vector<TSkinFileRecord>* records);

// Reads and unpacks one picture (zlib stream). Nothing when it cannot be read, the sizes
// are out of range, or unpacking does not succeed. The result has the true unpacked size.
std::optional<std::string> UnpackSkinData(platform::FileReader& file, uint64_t offset,
                                          int32_t packedSize, int32_t dataSize);

// Trimmed, ASCII upper case: how picture names compare.
std::string SkinNormalize(std::string_view name);

// A read-only file over bytes in memory (tests, fuzzing, tools).
class TSkinMemoryFile : public platform::FileReader {
  public:
    explicit TSkinMemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() override { return bytes_.size(); }
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) override;

  private:
    std::string bytes_;
};
