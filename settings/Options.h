#pragma once
// The one options object: the application-wide options, the sharing profiles with their
// per-profile options, and the list of every declared catalog row.
//
// Engine constructors declare their rows with AddOption; start-up loads everything once,
// shut-down saves what changed. Code reads a setting with
//     Options()->GetOption(OptLogLevel)->AsInteger
// and a per-profile option always answers with the current profile's value.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings/OptionCatalog.h"
#include "settings/OptionsBase.h"
#include "settings/Profile.h"

class TZLVNOptions : public TZLVNOptionsBase {
public:
    TZLVNOptions();
    ~TZLVNOptions() override;

    void Load() override;
    void Save() override;
    // Per-profile options are defined in the "Default" profile (profile 0).
    TZLVNOption* DefineBool(std::string_view path, bool defaultValue, bool perProfile) override;
    TZLVNOption* DefineDWord(std::string_view path, uint32_t defaultValue,
                             bool perProfile) override;
    TZLVNOption* DefineInteger(std::string_view path, int32_t defaultValue,
                               bool perProfile) override;
    TZLVNOption* DefineString(std::string_view path, const std::string& defaultValue,
                              bool perProfile) override;
    // Own options, then the current profile's; an unknown path gets a placeholder integer
    // option (value 0) so that the answer is never nullptr.
    TZLVNOption* FindOption(std::string_view path) override;

    // Frees the profiles; with all = false profile 0 stays as the only one.
    virtual void ClearProfiles(bool all);
    // Creates, names and selects "Default" when there is no profile.
    virtual void EnsureDefaultProfile();
    virtual void AddOption(const TZLVNOptionDef& row);
    // Trimmed, case-insensitive name match; nullptr / -1 when absent.
    virtual TZLVNProfile* FindProfile(std::string_view name);
    virtual int IndexOfProfile(std::string_view name);

    int ProfileCount() const;
    TZLVNProfile* GetProfile(int index);  // nullptr out of range
    void SetCurrentProfile(TZLVNProfile* profile);
    int CatalogCount() const;
    const TZLVNOptionDef* CatalogItem(int index) const;  // nullptr out of range
    // A copy of profile 0 named "New Profile", appended to Profiles.
    TZLVNProfile* NewProfile();
    // "Default" first, then by IntfPublicPriority * 65536 + IntfPrivatePriority, stable;
    // selects "Default" afterwards.
    void SortProfiles();

    std::vector<std::unique_ptr<TZLVNProfile>> Profiles;
    std::vector<const TZLVNOptionDef*> Catalog;
    TZLVNProfile* CurrentProfile = nullptr;
};

// The program-wide options object; nullptr before CreateOptions and after DestroyOptions.
TZLVNOptions* Options();
void CreateOptions();
void DestroyOptions();
