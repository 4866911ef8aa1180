/*
 * Builds skin files in memory. PutU16 and PutU32 write little-endian integers, and EncodeBmp24
 * turns a bitmap into a BMP file image. WriteGfxFile writes a magic string and the picture count,
 * then one record per picture holding its zlib-compressed BMP. A record holds the name, width,
 * height, base name, unpacked and packed sizes, and then the packed bytes.
 */
#include "tools/gfxgen/GfxWriter.h"

#include <zlib.h>

#include <map>

namespace {

void PutU16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

void PutText(std::string& out, const std::string& text) {
    PutU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

}  // namespace

std::string EncodeBmp24(const TSkinBitmap& picture) {
    // Each BMP row is padded to a multiple of 4 bytes: width 66 gives 198 bytes, rounded up to
    // 200.
    const uint32_t stride = (static_cast<uint32_t>(picture.Width) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(picture.Height);
    std::string out;
    out += "BM";
    // The file size counts the 14-byte file header, the 40-byte info header and the padded rows.
    // The next zero fills the header's reserved fields.
    PutU32(out, 14 + 40 + imageSize);
    PutU32(out, 0);
    PutU32(out, 14 + 40);
    PutU32(out, 40);
    PutU32(out, static_cast<uint32_t>(picture.Width));
    PutU32(out, static_cast<uint32_t>(picture.Height));
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0);
    PutU32(out, imageSize);
    PutU32(out, 3780);
    PutU32(out, 3780);
    PutU32(out, 0);
    PutU32(out, 0);
    for (int y = picture.Height - 1; y >= 0; --y) {
        size_t rowStart = out.size();
        for (int x = 0; x < picture.Width; ++x) {
            // Writes the low byte first, then the next two. For a 0xAARRGGBB pixel this is BMP's
            // blue, green, red order; the top byte is dropped.
            uint32_t p = picture.At(x, y);
            out.push_back(static_cast<char>(p & 0xFF));
            out.push_back(static_cast<char>((p >> 8) & 0xFF));
            out.push_back(static_cast<char>((p >> 16) & 0xFF));
        }
        out.append(stride - (out.size() - rowStart), '\0');
    }
    return out;
}

std::string WriteGfxFile(const std::vector<TGfxPicture>& pictures, bool* ok) {
    *ok = true;
    std::map<std::string, const TSkinBitmap*> written;
    std::string out = "ZLVNGFX11";
    PutU32(out, static_cast<uint32_t>(pictures.size()));
    for (const TGfxPicture& picture : pictures) {
        // XOR is applied to a copy. written keeps pointers to the untouched input pictures, so a
        // picture is XORed against its base's real look, not the base's stored form.
        TSkinBitmap stored = picture.Picture;
        if (!picture.BaseName.empty()) {
            auto base = written.find(picture.BaseName);
            // A base not yet written, or of another size, stops the whole file: ok becomes false
            // and the result is empty.
            if (base == written.end() || base->second->Width != stored.Width ||
                base->second->Height != stored.Height) {
                *ok = false;
                return {};
            }
            XorSkinBitmap(stored, *base->second);
        }
        const std::string bmp = EncodeBmp24(stored);
        uLongf packedSize = compressBound(static_cast<uLong>(bmp.size()));
        std::string packed(packedSize, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(bmp.data()), static_cast<uLong>(bmp.size()), 9);
        packed.resize(packedSize);
        PutText(out, picture.Name);
        PutU32(out, static_cast<uint32_t>(stored.Width));
        PutU32(out, static_cast<uint32_t>(stored.Height));
        PutText(out, picture.BaseName);
        // The unpacked BMP size is stored so a reader knows how much to inflate into.
        PutU32(out, static_cast<uint32_t>(bmp.size()));
        PutU32(out, static_cast<uint32_t>(packed.size()));
        out += packed;
        written[picture.Name] = &picture.Picture;
    }
    return out;
}
