#pragma once
// Writing ".gfx" skin files: pictures as 24-bit BMP file images, packed with zlib, with
// optional XOR storage against a base picture of the same skin.
#include <string>
#include <vector>

#include "ui/SkinBitmap.h"

// A 24-bit bottom-up BMP file image of the picture.
std::string EncodeBmp24(const TSkinBitmap& picture);

struct TGfxPicture {
    std::string Name;      // "buttons\quit-down"
    std::string BaseName;  // empty, or the full name of the picture it is XOR-stored against
    TSkinBitmap Picture;   // as it should look
};

// The file image. A picture with a base name is stored as picture XOR base; the base must
// come earlier in `pictures` and have the same size. False in `ok` for a missing base.
std::string WriteGfxFile(const std::vector<TGfxPicture>& pictures, bool* ok);
