#pragma once
// The shown name of a profile: "setup.wizard_profile_name_unicode" with the translated
// type captions of its two interfaces put in ("Cellular to Wifi"). Which interface a name
// stands for is the interface list's to say: start-up connects `TypeCaptionOf` to it.
// GUI thread only.
#include <functional>
#include <string>

#include "settings/ProfileNamer.h"

class TProfileNamer : public TZLVNProfileNamer {
public:
    // The translated type caption of the interface with this name; empty when there is none.
    std::function<std::u16string(const std::string& interfaceName)> TypeCaptionOf;

    // Empty while either interface is missing (the profile asks again later).
    std::u16string NameFor(const std::string& source, const std::string& target) override;
};

// The program's namer: created and installed at start-up, uninstalled and freed at the end.
TProfileNamer* UIProfileNamer();
void CreateProfileNamer();
void DestroyProfileNamer();
