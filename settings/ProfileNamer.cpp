/*
 * Holds the single installed profile namer in a file-scope, unowned pointer.
 */
#include "settings/ProfileNamer.h"

namespace {
TZLVNProfileNamer* gNamer = nullptr;
}  // namespace

void SetProfileNamer(TZLVNProfileNamer* namer) { gNamer = namer; }

TZLVNProfileNamer* ProfileNamer() { return gNamer; }
