#pragma once
// Builds the shown name of a profile from its source and target interface names. The
// interface list and the translator live above the settings layer, so start-up installs
// an implementation here; until then profiles have no display name.
#include <string>

class TZLVNProfileNamer {
public:
    virtual ~TZLVNProfileNamer() = default;
    // Empty when either interface is not (yet) present.
    virtual std::u16string NameFor(const std::string& source, const std::string& target) = 0;
};

// Not owned; nullptr uninstalls. The caller keeps it alive while installed.
void SetProfileNamer(TZLVNProfileNamer* namer);
TZLVNProfileNamer* ProfileNamer();
