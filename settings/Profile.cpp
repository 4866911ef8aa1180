/*
 * Keeps a sharing profile's name, deriving its object name and registry root from it, and builds
 * its shown name once through the installed profile namer from the public and private interface
 * options.
 */
#include "settings/Profile.h"

#include "settings/OptionCatalog.h"
#include "settings/ProfileNamer.h"

TZLVNProfile::TZLVNProfile() { Name = "Profile"; }

TZLVNProfile::~TZLVNProfile() = default;

void TZLVNProfile::CopyFrom(const TZLVNProfile& other) {
    ProfileName = other.ProfileName;
    for (const std::unique_ptr<TZLVNOption>& option : other.Items) {
        auto copy = std::make_unique<TZLVNOption>();
        copy->CopyFrom(*option);
        Items.push_back(std::move(copy));
    }
}

void TZLVNProfile::SetProfileName(const std::string& name) {
    ProfileName = name;
    Name = "Profile::" + name;
    // For name "Home" this gives Name "Profile::Home" and RegistryRoot kSettingsRoot followed by
    // "\Profiles\Home".
    RegistryRoot = std::string(kSettingsRoot) + "\\Profiles\\" + name;
}

std::u16string TZLVNProfile::GetDisplayName() {
    if (ProfileName == "Default") return u"Default";
    // Once non-empty, the cached text is returned even if the interface options change later.
    if (!DisplayText.empty()) return DisplayText;
    TZLVNProfileNamer* namer = ProfileNamer();
    TZLVNOption* source = FindOption(OptIntfPublic.Path);
    TZLVNOption* target = FindOption(OptIntfPrivate.Path);
    if (!namer || !source || !target) return std::u16string();
    // Built once, as soon as both interfaces exist; an empty answer is retried next time.
    DisplayText = namer->NameFor(source->AsString, target->AsString);
    return DisplayText;
}
