/*
 * Builds language and skin file images through their writers, and one-colour test bitmaps with
 * full alpha.
 */
#include "tests/langskin/LangSkinFixture.h"

std::string LangImage(const std::vector<TLangSourceSection>& sections) {
    return WriteLangFile(sections);
}

TSkinBitmap Solid(int width, int height, uint32_t rgb) {
    TSkinBitmap bitmap;
    bitmap.Width = width;
    bitmap.Height = height;
    bitmap.Pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u | rgb);
    return bitmap;
}

std::string GfxImage(const std::vector<TGfxPicture>& pictures) {
    bool ok = false;
    std::string bytes = WriteGfxFile(pictures, &ok);
    // A failed write fails the calling test, but the bytes are still returned.
    EXPECT_TRUE(ok);
    return bytes;
}
