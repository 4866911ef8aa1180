// libFuzzer target: the BMP decoder on its own. The first two bytes pick the picture
// size the skin index would declare.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/SkinBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int width = 1 + data[0] % 64;
    const int height = 1 + data[1] % 64;
    auto bitmap = DecodeSkinBmp(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2),
                                width, height);
    if (bitmap && (bitmap->Width != width || bitmap->Height != height ||
                   bitmap->Pixels.size() != static_cast<size_t>(width) * height))
        __builtin_trap();
    return 0;
}
