#pragma once
// A named sharing profile: the per-profile options, stored below
// settings root + "\Profiles\" + name.
#include <string>

#include "settings/OptionsBase.h"

class TZLVNProfile : public TZLVNOptionsBase {
public:
    TZLVNProfile();
    ~TZLVNProfile() override;

    // Takes the other's ProfileName and appends a copy of each of its options (not
    // modified). Object name and RegistryRoot stay as they are.
    virtual void CopyFrom(const TZLVNProfile& other);

    void SetProfileName(const std::string& name);
    // "Default" for the default profile; otherwise "<source> to <target>"-style text built
    // once by the installed profile namer; empty while an interface is missing.
    std::u16string GetDisplayName();

    std::string ProfileName;
    std::u16string DisplayText;
};
