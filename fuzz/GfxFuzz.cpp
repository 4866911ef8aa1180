// libFuzzer target: the .gfx index reader, unpacking, BMP decoding and XOR with a base
// picture, as the skin does them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "ui/SkinBitmap.h"
#include "ui/SkinFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TSkinMemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<TSkinFileRecord> records;
    if (ReadSkinIndex(file, &records) != TSkinReadResult::Ok) return 0;
    std::map<std::string, TSkinBitmap> decoded;
    for (const TSkinFileRecord& record : records) {
        auto bytes = UnpackSkinData(file, record.DataOffset, record.PackedSize, record.DataSize);
        if (!bytes) continue;
        auto bitmap = DecodeSkinBmp(*bytes, record.Width, record.Height);
        if (!bitmap) continue;
        auto base = decoded.find(record.BaseName);
        if (base != decoded.end()) XorSkinBitmap(*bitmap, base->second);
        decoded[record.Name] = std::move(*bitmap);
    }
    return 0;
}
