/*
 * Holds the single options object. Application-wide options live in its own Items; per-profile
 * options are declared once in profile 0 ("Default"), which every later profile is created as a
 * copy of. AddOption also records each declared catalog row. Declarations must come before Load,
 * because Load keeps profile 0 and creates the other profiles from it before each reads its own
 * key. Lookups try the global items, then the current profile.
 */
#include "settings/Options.h"

#include "settings/LogOptions.h"

#include "core/RegistryHelpers.h"

namespace {

// Owned here; Options() hands out the raw pointer, which dangles after DestroyOptions.
std::unique_ptr<TZLVNOptions> gOptions;

// Used for profile names only, e.g. "  Default\t" becomes "default".
std::string LowerTrimmed(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    std::string out(text.substr(first, last - first));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A profile without that option counts as priority 0.
uint32_t OptionDWord(TZLVNProfile& profile, const TZLVNOptionDef& row) {
    TZLVNOption* option = profile.FindOption(row.Path);
    return option ? option->AsDWord : 0;
}

// Profiles are ordered by source priority, then target priority.
uint32_t SortKey(TZLVNProfile& profile) {
    // Public priority fills the upper 16 bits, e.g. public 2, private 3 gives 131075. Public
    // decides first only while both stay below 65536.
    return OptionDWord(profile, OptIntfPublicPriority) * 65536u +
           OptionDWord(profile, OptIntfPrivatePriority);
}

// b is tested first so two profiles named "Default" never count as out of order, which lets
// SortProfiles stop. This name match is exact and case-sensitive, unlike FindProfile.
bool SortsBefore(TZLVNProfile& a, TZLVNProfile& b) {
    if (b.ProfileName == "Default") return false;
    if (a.ProfileName == "Default") return true;
    return SortKey(a) < SortKey(b);
}

}  // namespace

// Profile 0 exists from construction, so per-profile declarations made by engine constructors have
// a profile to land in.
TZLVNOptions::TZLVNOptions() {
    Name = "Options";
    EnsureDefaultProfile();
}

TZLVNOptions::~TZLVNOptions() = default;

void TZLVNOptions::Load() {
    // Keeps profile 0, which holds the per-profile declarations, frees the rest and makes profile
    // 0 current.
    ClearProfiles(false);
    EnsureDefaultProfile();
    TZLVNOptionsBase::Load();

    std::vector<std::string> subkeys = RegListSubkeys(RegistryRoot + "\\Profiles");
    if (subkeys.empty()) {
        // Nothing stored yet: loading still clears the marks the declarations left, so a
        // first start saves nothing.
        Profiles.front()->Load();
    } else {
        // "Default" comes first so profile 0 is loaded before NewProfile copies it, and each
        // stored profile starts from Default's loaded values.
        std::vector<std::string> names = {"Default"};
        for (const std::string& subkey : subkeys) {
            // A subkey without a backslash is taken whole, since npos + 1 wraps to 0.
            std::string name = subkey.substr(subkey.rfind('\\') + 1);
            // A stored key matching "default" in any case or padding is dropped, so profile 0
            // loads only once.
            if (LowerTrimmed(name) != "default") names.push_back(name);
        }
        for (const std::string& name : names) {
            if (LowerTrimmed(name) == "default") {
                Profiles.front()->Load();
                continue;
            }
            TZLVNProfile* profile = NewProfile();
            profile->SetProfileName(name);
            profile->Load();
        }
    }
    // Reorders by priority and reselects "Default" as current.
    SortProfiles();
}

void TZLVNOptions::Save() {
    // One outer batch around the global writes and every profile's writes.
    BeginRegistryUpdate();
    TZLVNOptionsBase::Save();
    for (const std::unique_ptr<TZLVNProfile>& profile : Profiles) profile->Save();
    EndRegistryUpdate();
}

TZLVNOption* TZLVNOptions::DefineBool(std::string_view path, bool defaultValue,
                                      bool perProfile) {
    if (!perProfile) return TZLVNOptionsBase::DefineBool(path, defaultValue, false);
    // Recreates profile 0 if ClearProfiles(true) emptied the list.
    EnsureDefaultProfile();
    return Profiles.front()->DefineBool(path, defaultValue, true);
}

TZLVNOption* TZLVNOptions::DefineDWord(std::string_view path, uint32_t defaultValue,
                                       bool perProfile) {
    if (!perProfile) return TZLVNOptionsBase::DefineDWord(path, defaultValue, false);
    EnsureDefaultProfile();
    return Profiles.front()->DefineDWord(path, defaultValue, true);
}

TZLVNOption* TZLVNOptions::DefineInteger(std::string_view path, int32_t defaultValue,
                                         bool perProfile) {
    if (!perProfile) return TZLVNOptionsBase::DefineInteger(path, defaultValue, false);
    EnsureDefaultProfile();
    return Profiles.front()->DefineInteger(path, defaultValue, true);
}

TZLVNOption* TZLVNOptions::DefineString(std::string_view path, const std::string& defaultValue,
                                        bool perProfile) {
    if (!perProfile) return TZLVNOptionsBase::DefineString(path, defaultValue, false);
    EnsureDefaultProfile();
    return Profiles.front()->DefineString(path, defaultValue, true);
}

TZLVNOption* TZLVNOptions::FindOption(std::string_view path) {
    // A global option wins over a per-profile option of the same normalised name.
    if (TZLVNOption* option = TZLVNOptionsBase::FindOption(path)) return option;
    if (CurrentProfile)
        if (TZLVNOption* option = CurrentProfile->FindOption(path)) return option;
    // An undeclared option answers with an integer placeholder of value 0. Its name is
    // normalised like a declared one so that the next lookup finds the same placeholder
    // instead of adding another.
    auto placeholder = std::make_unique<TZLVNOption>();
    placeholder->Name = OptionNameOf(path);
    placeholder->ValueType = otInteger;
    placeholder->Global = true;
    // Kept among the global items, so base Load and Save treat it like any named global option.
    Items.push_back(std::move(placeholder));
    return Items.back().get();
}

void TZLVNOptions::ClearProfiles(bool all) {
    if (Profiles.empty()) return;
    // CurrentProfile is reset to profile 0, or nullptr when all are freed, so it never points at a
    // destroyed profile.
    Profiles.resize(all ? 0 : 1);
    CurrentProfile = Profiles.empty() ? nullptr : Profiles.front().get();
}

void TZLVNOptions::EnsureDefaultProfile() {
    if (!Profiles.empty()) return;
    TZLVNProfile* profile = NewProfile();
    profile->SetProfileName("Default");
    SetCurrentProfile(profile);
}

void TZLVNOptions::AddOption(const TZLVNOptionDef& row) {
    // Kept by pointer, so the row must outlive this object. Adding a row twice records it twice
    // and defines a second item that base lookups never reach.
    Catalog.push_back(&row);
    const bool perProfile = row.Global == 0;
    switch (row.ValueType) {
        case otBool:
            DefineBool(row.Path, row.DefaultBool != 0, perProfile);
            break;
        case otInteger:
            DefineInteger(row.Path, row.DefaultInt, perProfile);
            break;
        case otDWord:
            DefineDWord(row.Path, row.DefaultDWord, perProfile);
            break;
        // Any type value other than bool, integer or DWORD is defined as a string.
        default:
            DefineString(row.Path, std::string(row.DefaultStr), perProfile);
            break;
    }
}

TZLVNProfile* TZLVNOptions::FindProfile(std::string_view name) {
    int index = IndexOfProfile(name);
    return index < 0 ? nullptr : Profiles[index].get();
}

int TZLVNOptions::IndexOfProfile(std::string_view name) {
    // " default " matches "Default"; the first match wins.
    const std::string wanted = LowerTrimmed(name);
    for (size_t i = 0; i < Profiles.size(); ++i)
        if (LowerTrimmed(Profiles[i]->ProfileName) == wanted) return static_cast<int>(i);
    return -1;
}

int TZLVNOptions::ProfileCount() const { return static_cast<int>(Profiles.size()); }

TZLVNProfile* TZLVNOptions::GetProfile(int index) {
    if (index < 0 || index >= ProfileCount()) return nullptr;
    return Profiles[index].get();
}

void TZLVNOptions::SetCurrentProfile(TZLVNProfile* profile) { CurrentProfile = profile; }

int TZLVNOptions::CatalogCount() const { return static_cast<int>(Catalog.size()); }

const TZLVNOptionDef* TZLVNOptions::CatalogItem(int index) const {
    if (index < 0 || index >= CatalogCount()) return nullptr;
    return Catalog[index];
}

TZLVNProfile* TZLVNOptions::NewProfile() {
    auto profile = std::make_unique<TZLVNProfile>();
    // Callers rename the result; the current profile is left unchanged.
    if (!Profiles.empty()) profile->CopyFrom(*Profiles.front());
    profile->SetProfileName("New Profile");
    Profiles.push_back(std::move(profile));
    return Profiles.back().get();
}

void TZLVNOptions::SortProfiles() {
    // A stable exchange sort: equal keys keep their (registry) order.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // Each pass walks from the end to the front, so one pass can carry a profile all the way
        // forward; the loop ends after a pass without swaps.
        for (size_t j = Profiles.size(); j-- > 1;) {
            if (SortsBefore(*Profiles[j], *Profiles[j - 1])) {
                std::swap(Profiles[j], Profiles[j - 1]);
                swapped = true;
            }
        }
    }
    // nullptr when no profile's trimmed, lowercased name is "default".
    SetCurrentProfile(FindProfile("Default"));
}

TZLVNOptions* Options() { return gOptions.get(); }

void CreateOptions() {
    // Repeated calls keep the existing object.
    if (!gOptions) gOptions = std::make_unique<TZLVNOptions>();
    // Stays installed: it reads whichever options exist at each line.
    SetLogSettings(&LogOptions());
}

// Every option or profile pointer taken from the object dangles afterwards.
void DestroyOptions() { gOptions.reset(); }
