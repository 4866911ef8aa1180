#pragma once
// A decoded skin picture and the BMP decoder behind it. The skin stores pictures as BMP
// file images; decoding here (instead of in the GUI toolkit) keeps every length check in
// one place and lets the decoder be fuzzed without a display.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// 32-bit pixels 0xFFRRGGBB, top row first, no padding.
struct TSkinBitmap {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;

    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// Largest picture accepted: more would only come from a damaged or hostile file.
inline constexpr int kSkinMaxSide = 4096;
inline constexpr int64_t kSkinMaxPixels = 4096 * 4096;

// Decodes an uncompressed BMP (1, 4, 8, 16, 24 or 32 bits per pixel, BI_RGB or
// BI_BITFIELDS; bottom-up or top-down), with or without the 14-byte file header, into a
// picture of width x height: the image is placed at the top-left corner and clipped; the
// rest stays black. Nothing when the image is damaged or the size is out of range.
std::optional<TSkinBitmap> DecodeSkinBmp(std::string_view bytes, int width, int height);

// picture := picture XOR base over the common top-left area (the raster operation that
// stores source XOR destination). Colour bits only: pixels stay opaque.
void XorSkinBitmap(TSkinBitmap& picture, const TSkinBitmap& base);
