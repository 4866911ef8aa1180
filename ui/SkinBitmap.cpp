/*
 * Decodes an uncompressed BMP held in memory into a 32-bit picture of a requested size, and XORs
 * one picture onto another. DecodeSkinBmp first reads the optional 14-byte file header, then
 * either the 12-byte core header or a 40 to 124-byte info header. It then picks channel masks and,
 * for 1, 4 and 8 bits, reads a palette. Only after checking that every row fits in the buffer does
 * it copy rows into an opaque black canvas. U16 and U32 read little-endian values, and Channel
 * turns a bit-field mask into one 8-bit channel.
 */
#include "ui/SkinBitmap.h"

#include <algorithm>
#include <bit>

namespace {

// Little-endian, with no bounds check of its own; callers must already have checked that at + 1
// lies inside b.
uint32_t U16(std::string_view b, size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t U32(std::string_view b, size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // shift is where the field starts and bits is its width, so 0x03E0 gives shift 5 and bits 5. A
    // zero mask leaves both at zero, and Get then returns 0.
    explicit Channel(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::popcount(m >> shift);
    }
    uint32_t Get(uint32_t pixel) const {
        if (bits == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        // Wider fields keep their top 8 bits. Narrower ones are scaled to the full range, so a
        // 5-bit 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131.
        if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
        return v * 255 / ((1u << bits) - 1);
    }
};

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

}  // namespace

std::optional<TSkinBitmap> DecodeSkinBmp(std::string_view bytes, int width, int height) {
    if (width <= 0 || height <= 0 || width > kSkinMaxSide || height > kSkinMaxSide)
        return std::nullopt;

    size_t header = 0;  // where the bitmap header starts
    bool fileHeader = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    if (fileHeader) header = 14;
    // Enough room for the size field and a whole 12-byte core header; larger headers are checked
    // again once their size is known.
    if (bytes.size() < header + 12) return std::nullopt;

    const uint32_t headerSize = U32(bytes, header);
    int64_t bmpWidth = 0, bmpHeight = 0;
    uint32_t bitCount = 0, compression = kBiRgb, colorsUsed = 0;
    size_t paletteEntrySize = 4;
    if (headerSize == 12) {
        bmpWidth = U16(bytes, header + 4);
        bmpHeight = U16(bytes, header + 6);
        bitCount = U16(bytes, header + 10);
        paletteEntrySize = 3;
    } else if (headerSize >= 40 && headerSize <= 124) {
        if (bytes.size() < header + headerSize) return std::nullopt;
        bmpWidth = static_cast<int32_t>(U32(bytes, header + 4));
        bmpHeight = static_cast<int32_t>(U32(bytes, header + 8));
        bitCount = U16(bytes, header + 14);
        compression = U32(bytes, header + 16);
        colorsUsed = U32(bytes, header + 32);
    } else {
        return std::nullopt;
    }
    // A negative height marks top-down row order, and its magnitude is the row count; the int64
    // keeps the negation of INT32_MIN from overflowing.
    const bool topDown = bmpHeight < 0;
    if (topDown) bmpHeight = -bmpHeight;
    if (bmpWidth <= 0 || bmpHeight <= 0 || bmpWidth > kSkinMaxSide || bmpHeight > kSkinMaxSide)
        return std::nullopt;

    size_t next = header + headerSize;  // after the header: masks, then palette
    uint32_t masks[3] = {0, 0, 0};
    if (compression == kBiBitfields) {
        if (bitCount != 16 && bitCount != 32) return std::nullopt;
        // With a header of 52 bytes or more, the masks lie inside it at offset 40. With a 40-byte
        // header they follow it, and the palette then starts 12 bytes later.
        size_t at = headerSize >= 52 ? header + 40 : next;
        if (bytes.size() < at + 12) return std::nullopt;
        for (int i = 0; i < 3; ++i) masks[i] = U32(bytes, at + 4 * i);
        if (headerSize < 52) next += 12;
    } else if (compression == kBiRgb) {
        // Default masks: 5-5-5 for 16 bits, and the low three bytes for 32 bits; the 24-bit and
        // palette paths do not read them.
        if (bitCount == 16)
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        else
            masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    } else {
        return std::nullopt;  // run-length and embedded formats are not used by skins
    }

    std::vector<uint32_t> palette;
    if (bitCount == 1 || bitCount == 4 || bitCount == 8) {
        size_t entries = size_t{1} << bitCount;
        // colorsUsed can only shrink the palette; a value at or above 2^bitCount is ignored.
        if (colorsUsed != 0 && colorsUsed < entries) entries = colorsUsed;
        // The space left is divided by the entry size rather than multiplying the entry count, so
        // the check cannot overflow.
        if (bytes.size() < next || (bytes.size() - next) / paletteEntrySize < entries)
            return std::nullopt;
        for (size_t i = 0; i < entries; ++i) {
            size_t at = next + i * paletteEntrySize;
            // Entries store blue, green, red in that order, so byte 0 lands in the low (blue) byte
            // of 0xFFRRGGBB; a fourth byte, if present, is skipped.
            palette.push_back(0xFF000000u | static_cast<unsigned char>(bytes[at]) |
                              (static_cast<unsigned char>(bytes[at + 1]) << 8) |
                              (static_cast<unsigned char>(bytes[at + 2]) << 16));
        }
        next += entries * paletteEntrySize;
    } else if (bitCount != 16 && bitCount != 24 && bitCount != 32) {
        return std::nullopt;
    }

    size_t pixelsAt = next;
    if (fileHeader) {
        uint32_t offset = U32(bytes, 10);
        // The header's pixel offset is honoured only if it lies between the end of the palette and
        // the end of the data; otherwise the pixels follow the palette directly.
        if (offset >= next && offset <= bytes.size()) pixelsAt = offset;
    }
    // Rows are padded to whole 4-byte words. For example, 3 pixels at 24 bits are 72 bits, and (72
    // + 31) / 32 = 3 words, which is 12 bytes.
    const uint64_t stride = ((static_cast<uint64_t>(bmpWidth) * bitCount + 31) / 32) * 4;
    // All bmpHeight rows must fit, not only the ones copied, so no row taken below comes up short.
    if (pixelsAt > bytes.size() ||
        (bytes.size() - pixelsAt) / stride < static_cast<uint64_t>(bmpHeight))
        return std::nullopt;

    TSkinBitmap picture;
    picture.Width = width;
    picture.Height = height;
    picture.Pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    // Only the overlap of the file image and the requested size is copied; the rest keeps the
    // black from assign.
    const int rows = static_cast<int>(std::min<int64_t>(bmpHeight, height));
    const int columns = static_cast<int>(std::min<int64_t>(bmpWidth, width));
    for (int y = 0; y < rows; ++y) {
        // Bottom-up files store the bottom row first, while y counts from the top of the output.
        int64_t fileRow = topDown ? y : bmpHeight - 1 - y;
        std::string_view row =
            bytes.substr(pixelsAt + static_cast<size_t>(fileRow * stride), stride);
        uint32_t* out = &picture.Pixels[static_cast<size_t>(y) * width];
        if (bitCount == 24) {
            // What every skin stores: one pass without the per-pixel choice of format.
            const auto* in = reinterpret_cast<const unsigned char*>(row.data());
            for (int x = 0; x < columns; ++x, in += 3)
                out[x] = 0xFF000000u | in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16);
            continue;
        }
        for (int x = 0; x < columns; ++x) {
            uint32_t pixel = 0;
            switch (bitCount) {
                case 1:
                case 4:
                case 8: {
                    size_t bit = static_cast<size_t>(x) * bitCount;
                    unsigned value = static_cast<unsigned char>(row[bit / 8]);
                    // Packed pixels run from the most significant bit. For example, at 4 bits x =
                    // 1 gives bit 4, the shift is 8 - 4 - 4 = 0, and the mask 0xF takes the low
                    // nibble.
                    value = (value >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                    // An index past a shortened palette becomes black.
                    pixel = value < palette.size() ? palette[value] : 0xFF000000u;
                    break;
                }
                case 16:
                    pixel = U16(row, static_cast<size_t>(x) * 2);
                    pixel = 0xFF000000u | (red.Get(pixel) << 16) | (green.Get(pixel) << 8) |
                            blue.Get(pixel);
                    break;
                case 24:
                    pixel = 0xFF000000u | static_cast<unsigned char>(row[x * 3]) |
                            (static_cast<unsigned char>(row[x * 3 + 1]) << 8) |
                            (static_cast<unsigned char>(row[x * 3 + 2]) << 16);
                    break;
                default:
                    pixel = U32(row, static_cast<size_t>(x) * 4);
                    pixel = 0xFF000000u | (red.Get(pixel) << 16) | (green.Get(pixel) << 8) |
                            blue.Get(pixel);
                    break;
            }
            out[x] = pixel;
        }
    }
    return picture;
}

// Only base's low 24 bits are XORed in, so the alpha byte stays 0xFF; pixels outside the common
// area are unchanged.
void XorSkinBitmap(TSkinBitmap& picture, const TSkinBitmap& base) {
    const int rows = std::min(picture.Height, base.Height);
    const int columns = std::min(picture.Width, base.Width);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            picture.Pixels[static_cast<size_t>(y) * picture.Width + x] ^=
                base.At(x, y) & 0x00FFFFFFu;
}
