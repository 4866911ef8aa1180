/*
 * Exercises TZLVNOptions over the simulated registry of SettingsPhone. It covers declaring the
 * catalog, loading defaults and saving only modified values below upper-case keys. It also covers
 * the order in which profiles load, options kept per profile versus global ones, and profile
 * lookup and clearing. Further tests cover display names from an installed namer and checking that
 * saving bypasses the registry recorder. The fixture creates a fresh options object per test. A
 * test that restarts must destroy it, create it again and fetch the pointer anew.
 */
#include "settings/Options.h"

#include <gtest/gtest.h>

#include "SettingsPhone.h"

namespace {

// Global options are saved directly below this key and profile options below its Profiles subkey,
// as the save tests check.
const std::string kRoot = "HKLM\\Software\\Quarnel\\Zelvanet";

class OptionsTest : public SettingsPhone {
protected:
    OptionsTest() {
        CreateOptions();
        // The pointer is cached here and goes stale after DestroyOptions, so restarting tests
        // fetch it again.
        options = Options();
    }
    // Declares every catalog row except OptLangLang; the CatalogCount of 84 checked below counts
    // the rows declared this way.
    void DeclareAll() {
        for (const TZLVNOptionDef* row : AllOptionDefs())
            if (row != &OptLangLang) options->AddOption(*row);
    }
    std::vector<std::string> ProfileNames() {
        std::vector<std::string> names;
        for (int i = 0; i < options->ProfileCount(); ++i)
            names.push_back(options->GetProfile(i)->ProfileName);
        return names;
    }
    TZLVNOptions* options = nullptr;
};

// With an empty registry only the Default profile exists, and every option holds its catalog
// default unmodified. Save then creates no root key and causes no flush.
TEST_F(OptionsTest, FirstStartHasTheDefaultsAndSavesNothing) {
    DeclareAll();
    options->Load();
    ASSERT_EQ(ProfileNames(), std::vector<std::string>{"Default"});
    EXPECT_EQ(options->CatalogCount(), 84);
    for (const TZLVNOptionDef* row : options->Catalog) {
        SCOPED_TRACE(std::string(row->Name));
        TZLVNOption* option = options->GetOption(*row);
        EXPECT_FALSE(option->Modified);
        EXPECT_EQ(option->Global, row->Global == 1);
        switch (row->ValueType) {
            case otBool: EXPECT_EQ(option->AsBool, row->DefaultBool == 1); break;
            case otInteger: EXPECT_EQ(option->AsInteger, row->DefaultInt); break;
            case otDWord: EXPECT_EQ(option->AsDWord, row->DefaultDWord); break;
            default: EXPECT_EQ(option->AsString, row->DefaultStr); break;
        }
    }
    // An unchanged flush count after Save shows that no key was touched.
    const int flushes = registry->FlushCountForTesting();
    options->Save();
    EXPECT_FALSE(RegKeyExists(kRoot));
    EXPECT_EQ(registry->FlushCountForTesting(), flushes);
}

// LOGGER\LEVEL is global and lands directly below the root, while NAT\PORTSTART and DNS\DOMAIN go
// below Profiles\Default. Save clears Modified, so a second Save flushes nothing.
TEST_F(OptionsTest, SavedValuesLiveBelowUpperCaseKeysAndLoadBack) {
    DeclareAll();
    options->Load();
    options->GetOption(OptLogLevel)->SetInteger(1);
    options->GetOption(OptNATPortStart)->SetDWord(2000);
    options->GetOption(OptDNSDomain)->SetString("home");
    options->Save();

    EXPECT_EQ(RegListSubkeys(kRoot), (std::vector<std::string>{kRoot + "\\LOGGER", kRoot + "\\Profiles"}));
    EXPECT_EQ(RegReadDWord(kRoot + "\\LOGGER\\LEVEL", 99), 1u);
    EXPECT_EQ(RegReadDWord(kRoot + "\\Profiles\\Default\\NAT\\PORTSTART", 99), 2000u);
    EXPECT_EQ(RegReadString(kRoot + "\\Profiles\\Default\\DNS\\DOMAIN", ""), "home");
    EXPECT_FALSE(options->GetOption(OptLogLevel)->Modified);

    const int flushes = registry->FlushCountForTesting();
    options->Save();
    EXPECT_EQ(registry->FlushCountForTesting(), flushes) << "nothing changed, nothing written";

    // A simulated restart: the values must come back from the registry alone.
    DestroyOptions();
    CreateOptions();
    options = Options();
    DeclareAll();
    options->Load();
    EXPECT_EQ(options->GetOption(OptLogLevel)->AsInteger, 1);
    EXPECT_EQ(options->GetOption(OptNATPortStart)->AsDWord, 2000u);
    EXPECT_EQ(options->GetOption(OptDNSDomain)->AsString, "home");
}

// Default comes first even though its key is stored as "default". The others sort by public
// priority: Alpha and Beta (1), then Zeta (2), then Gamma, whose missing priority reads as 99.
// Looping twice shows that a second Load replaces the profiles rather than appending, and that it
// resets CurrentProfile to Default.
TEST_F(OptionsTest, ProfilesLoadDefaultFirstThenByPriority) {
    const std::string profiles = kRoot + "\\Profiles\\";
    RegWriteDWord(profiles + "Zeta\\INTERFACE\\PUBLICPRIORITY", 2);
    RegWriteDWord(profiles + "Zeta\\INTERFACE\\PRIVATEPRIORITY", 0);
    RegWriteDWord(profiles + "default\\NAT\\PORTSTART", 1500);
    RegWriteDWord(profiles + "Gamma\\ENABLENAT", 0);  // stores nothing else
    RegWriteDWord(profiles + "Alpha\\INTERFACE\\PUBLICPRIORITY", 1);
    RegWriteDWord(profiles + "Alpha\\INTERFACE\\PRIVATEPRIORITY", 5);
    RegWriteDWord(profiles + "Beta\\INTERFACE\\PUBLICPRIORITY", 1);
    RegWriteDWord(profiles + "Beta\\INTERFACE\\PRIVATEPRIORITY", 5);
    DeclareAll();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first load" : "second load replaces the profiles");
        options->Load();
        EXPECT_EQ(ProfileNames(),
                  (std::vector<std::string>{"Default", "Alpha", "Beta", "Zeta", "Gamma"}));
        EXPECT_EQ(options->CurrentProfile, options->GetProfile(0));
    }
    // The profile's Name carries a "Profile::" prefix and its RegistryRoot is the profile's own
    // key.
    TZLVNProfile* gamma = options->FindProfile("Gamma");
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->Name, "Profile::Gamma");
    EXPECT_EQ(gamma->RegistryRoot, kRoot + "\\Profiles\\Gamma");
    // Gamma's own ENABLENAT of 0 reads as false. PORTSTART, which Gamma lacks, comes from the
    // Default profile's stored 1500 rather than the catalog default.
    options->SetCurrentProfile(gamma);
    EXPECT_FALSE(options->GetOption(OptNAT)->AsBool);
    EXPECT_EQ(options->GetOption(OptNATPortStart)->AsDWord, 1500u) << "from the Default profile";
    EXPECT_EQ(options->GetOption(OptIntfPublicPriority)->AsDWord, 99u);
}

// Profile options such as NAT\PORTSTART hold a value per profile, so switching back to Default
// shows its 1025. Global options such as KEEPALIVE\INTERVAL are shared, and Save writes them below
// the root even if set while another profile was current.
TEST_F(OptionsTest, ProfileOptionsFollowTheCurrentProfile) {
    DeclareAll();
    options->Load();
    TZLVNProfile* second = options->NewProfile();
    EXPECT_EQ(second->ProfileName, "New Profile");
    second->SetProfileName("Second");

    options->SetCurrentProfile(second);
    options->GetOption(OptNATPortStart)->SetDWord(2000);
    options->GetOption(OptKeepAliveInterval)->SetDWord(30);
    options->SetCurrentProfile(options->GetProfile(0));
    EXPECT_EQ(options->GetOption(OptNATPortStart)->AsDWord, 1025u);
    EXPECT_EQ(options->GetOption(OptKeepAliveInterval)->AsDWord, 30u);

    options->Save();
    EXPECT_EQ(RegReadDWord(kRoot + "\\Profiles\\Second\\NAT\\PORTSTART", 0), 2000u);
    EXPECT_FALSE(RegValueExists(kRoot + "\\Profiles\\Second\\KEEPALIVE\\INTERVAL"));
    EXPECT_EQ(RegReadDWord(kRoot + "\\KEEPALIVE\\INTERVAL", 0), 30u);
}

// A dot in a profile name becomes a key separator, so "Home.Net" is saved below Profiles\Home\Net.
TEST_F(OptionsTest, DotsInAProfileNameNestKeys) {
    DeclareAll();
    options->Load();
    TZLVNProfile* profile = options->NewProfile();
    profile->SetProfileName("Home.Net");
    options->SetCurrentProfile(profile);
    TZLVNOption* nat = options->GetOption(OptNAT);
    nat->SetBool(false);
    EXPECT_EQ(profile->OptionKeyPath(*nat), kRoot + "\\Profiles\\Home\\Net\\ENABLENAT");
    options->Save();
    EXPECT_EQ(RegReadDWord(kRoot + "\\Profiles\\Home\\Net\\ENABLENAT", 7), 0u);
}

// Without declarations, GetOption makes one placeholder per definition and returns that same
// object on later calls, adding a single item. The placeholder takes the definition's type and
// Global flag. A fresh undeclared DWORD option reads 0 and is unmodified.
TEST_F(OptionsTest, UndeclaredOptionsShareOnePlaceholder) {
    const size_t before = options->Items.size();
    TZLVNOption* first = options->GetOption(OptLogLevel);
    first->SetInteger(4);
    TZLVNOption* again = options->GetOption(OptLogLevel);
    EXPECT_EQ(first, again);
    EXPECT_EQ(options->Items.size(), before + 1);
    EXPECT_EQ(again->ValueType, otInteger);
    EXPECT_TRUE(again->Global);
    EXPECT_EQ(again->AsInteger, 4);

    TZLVNOption* fresh = options->GetOption(OptBatteryPercent);
    EXPECT_EQ(fresh->AsDWord, 0u);
    EXPECT_FALSE(fresh->Modified);
}

// Names are trimmed and compared ignoring case, but the whole name must match: "Car" and "" give
// -1. FindProfile agrees because GetProfile returns nullptr for out-of-range indexes such as -1
// and 2.
TEST_F(OptionsTest, ProfilesAreFoundByTrimmedNameIgnoringCase) {
    options->NewProfile()->SetProfileName("Car Kit");
    struct Case {
        const char* name;
        int index;
    };
    const Case cases[] = {{"Default", 0}, {"  default ", 0}, {"CAR KIT", 1}, {"Car", -1}, {"", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(options->IndexOfProfile(c.name), c.index);
        EXPECT_EQ(options->FindProfile(c.name), options->GetProfile(c.index));
    }
    EXPECT_EQ(options->GetProfile(2), nullptr);
    EXPECT_EQ(options->GetProfile(-1), nullptr);
}

// ClearProfiles(false) keeps only Default and moves CurrentProfile to it. ClearProfiles(true)
// removes all profiles and leaves CurrentProfile null. GetOption then still returns a placeholder,
// and EnsureDefaultProfile brings Default back.
TEST_F(OptionsTest, ClearingProfilesKeepsTheDefaultOrNone) {
    DeclareAll();
    options->NewProfile()->SetProfileName("Other");
    options->SetCurrentProfile(options->GetProfile(1));
    options->ClearProfiles(false);
    EXPECT_EQ(ProfileNames(), std::vector<std::string>{"Default"});
    EXPECT_EQ(options->CurrentProfile, options->GetProfile(0));
    options->ClearProfiles(true);
    EXPECT_EQ(options->ProfileCount(), 0);
    EXPECT_EQ(options->CurrentProfile, nullptr);
    EXPECT_EQ(options->GetOption(OptNAT)->ValueType, otInteger) << "a placeholder, no crash";
    options->EnsureDefaultProfile();
    EXPECT_EQ(ProfileNames(), std::vector<std::string>{"Default"});
}

// Logs each source>target pair it is asked for and returns whatever answer holds at that moment.
class FakeNamer : public TZLVNProfileNamer {
public:
    std::u16string NameFor(const std::string& source, const std::string& target) override {
        asked.push_back(source + ">" + target);
        return answer;
    }
    std::u16string answer;
    std::vector<std::string> asked;
};

// Default always shows "Default"; another profile's display name stays empty with no namer. While
// the namer answers empty it is asked again each time. The first non-empty answer is kept, so the
// namer is asked exactly twice.
TEST_F(OptionsTest, DisplayNameIsBuiltOnceBothInterfacesExist) {
    DeclareAll();
    TZLVNProfile* profile = options->NewProfile();
    profile->SetProfileName("Mine");
    options->SetCurrentProfile(profile);
    options->GetOption(OptIntfPublic)->SetString("Cellular Line");
    options->GetOption(OptIntfPrivate)->SetString("WiFi");

    EXPECT_EQ(options->GetProfile(0)->GetDisplayName(), u"Default");
    EXPECT_EQ(profile->GetDisplayName(), u"") << "no namer installed";

    FakeNamer namer;
    SetProfileNamer(&namer);
    EXPECT_EQ(profile->GetDisplayName(), u"") << "an interface is missing";
    namer.answer = u"Cellular \u2192 Wi-Fi";
    EXPECT_EQ(profile->GetDisplayName(), u"Cellular \u2192 Wi-Fi");
    namer.answer = u"changed";
    EXPECT_EQ(profile->GetDisplayName(), u"Cellular \u2192 Wi-Fi") << "kept once built";
    EXPECT_EQ(namer.asked, (std::vector<std::string>{"Cellular Line>WiFi", "Cellular Line>WiFi"}));
}

// With a recorder present, Save still writes LOGGER\SAVE directly: the recorder gains no entry and
// no file is written.
TEST_F(OptionsTest, SavingNeverReachesTheRecorder) {
    CreateRegistryRecorder();
    DeclareAll();
    options->GetOption(OptLogSave)->SetBool(true);
    options->Save();
    EXPECT_EQ(RegReadDWord(kRoot + "\\LOGGER\\SAVE", 0), 1u);
    EXPECT_EQ(RegistryRecorder()->Count(), 0);
    EXPECT_TRUE(files->writes.empty());
}

}  // namespace
