// The languages object on a test phone: loading, lookups with fallback, the choice of
// language, form and menu translation, the chooser.
#include <gtest/gtest.h>

#include "core/Questions.h"
#include "core/RegistryHelpers.h"
#include "tests/langskin/LangSkinFixture.h"
#include "ui/Languages.h"

namespace {

// The registry value in which the language choice is stored; tests write or delete it to steer
// SelectLanguage.
const std::string kSetting(TZLVNLanguages::kSettingPath);

class LanguagesTest : public LangSkinTest {
  protected:
    // English is the master; German lacks some keys; French declares no locales of its own.
    void PutStandardFiles() {
        // English carries "lang.master", which makes it the master; it also holds "only_en" and
        // "language.damaged_content", which the other files lack.
        PutFile(u"english\\english.lang",
                LangImage({{"lang",
                            {{"description", u"English"},
                             {"native", u"English"},
                             {"master", u"master"},
                             {"locale", u"09"}}},
                           {"common",
                            {{"ok", u"OK"}, {"cancel", u"Cancel"}, {"only_en", u"Only English"}}},
                           {"about", {{"caption", u"About"}}},
                           {"language", {{"damaged_content", u"Damaged: %s"}}}}));
        // German has no "only_en" and an empty "about" section, so those lookups must fall back to
        // English.
        PutFile(
            u"german\\german.lang",
            LangImage(
                {{"lang", {{"description", u"German"}, {"native", u"Deutsch"}, {"locale", u"07"}}},
                 {"common", {{"ok", u"Gut"}, {"cancel", u"Abbrechen"}}},
                 {"about", {}}}));
        // Swiss has only "common.ok" and the full locale 0807, which competes with German's
        // one-byte 07.
        PutFile(u"swiss\\swiss.lang", LangImage({{"lang",
                                                  {{"description", u"Swiss German"},
                                                   {"native", u"Schwiizerdütsch"},
                                                   {"locale", u"0807"}}},
                                                 {"common", {{"ok", u"Guet"}}}}));
    }
    // Index of the loaded language whose Name matches, or -1; indexes follow load order.
    int IndexOf(const std::string& name) {
        for (int i = 0; i < languages.LanguageCount(); ++i)
            if (languages.GetLanguage(i)->Name == name) return i;
        return -1;
    }
    // The assert stops a test whose switch did not take effect.
    void Use(const std::string& name) {
        languages.SetCurrentLanguage(IndexOf(name));
        ASSERT_EQ(languages.Current->Name, name);
    }

    TZLVNLanguages languages;
};

TEST_F(LanguagesTest, LoadsFromSubfoldersOnlyAndSkipsForeignFiles) {
    PutStandardFiles();
    PutFile(u"stray.lang",
            LangImage({{"lang", {{"description", u"Stray"}}}}));  // program folder itself
    PutFile(u"other\\notes.lang", "not a language file");
    PutFile(u"other\\broken.lang", LangImage({{"common", {{"ok", u"x"}}}}).substr(0, 30));
    PutFile(u"other\\readme.txt", LangImage({{"lang", {{"description", u"Text"}}}}));

    EXPECT_EQ(languages.LoadLanguages(), 3);
    EXPECT_EQ(IndexOf("stray"), -1);
    const TLang* english = languages.GetLanguage(IndexOf("english"));
    ASSERT_NE(english, nullptr);
    EXPECT_TRUE(english->IsMaster);
    EXPECT_EQ(languages.MasterIndex, IndexOf("english"));
    EXPECT_EQ(english->Description, u"English");
    // FileName holds the full phone path in narrow form.
    EXPECT_EQ(english->FileName, platform::Narrow(ProgramPath(u"english\\english.lang")));
}

TEST_F(LanguagesTest, OnlyAFileOfItsOwnIsMaster) {
    PutStandardFiles();
    languages.LoadLanguages();
    // German and Swiss have no "lang.master" entry; the fallback to the master's text
    // must not make them masters too.
    EXPECT_FALSE(languages.GetLanguage(IndexOf("german"))->IsMaster);
    EXPECT_FALSE(languages.GetLanguage(IndexOf("swiss"))->IsMaster);
    EXPECT_EQ(languages.MasterIndex, IndexOf("english"));
}

// Lookup order for a dotted key: the current language, then the master, then the marker "E: "
// followed by the key exactly as passed, keeping its case and any extra dots.
TEST_F(LanguagesTest, MissingKeysComeFromTheMasterOrShowAMarker) {
    PutStandardFiles();
    languages.LoadLanguages();
    Use("german");
    struct Case {
        std::string key;
        std::u16string text;
    } cases[] = {
        {"common.ok", u"Gut"},
        {"common.only_en", u"Only English"},       // from the master
        {"common.nowhere", u"E: common.nowhere"},  // the key exactly as passed
        {"Common.NoWhere.Deep", u"E: Common.NoWhere.Deep"},
        {"nosection.key", u"E: nosection.key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(languages.Translate(c.key), c.text);
    }
    // The second argument replaces the marker with one fixed error text; the shipped-files test
    // uses it to find keys missing from both files.
    EXPECT_EQ(languages.Translate("common.nowhere", true), u"TRANSLATION ERROR");
    EXPECT_EQ(languages.Current->Name, "german");  // restored after the fallback
}

// Only the master is read in full at load; another language is read when first used,
// and one whose file went meanwhile answers from the master.
TEST_F(LanguagesTest, OtherLanguagesAreReadWhenFirstUsed) {
    PutStandardFiles();
    languages.LoadLanguages();
    Use("english");
    TLang* german = languages.GetLanguage(IndexOf("german"));
    TLang* swiss = languages.GetLanguage(IndexOf("swiss"));
    // After the load only the master is Complete; German has had only its header read, which
    // already supplies Native and Locales.
    EXPECT_TRUE(languages.GetLanguage(IndexOf("english"))->Complete);
    EXPECT_FALSE(german->Complete);
    EXPECT_EQ(german->Native, u"Deutsch");
    EXPECT_EQ(swiss->Locales, std::vector<platform::WORD>{0x0807});

    // The first switch reads the rest of German's file.
    Use("german");
    EXPECT_TRUE(german->Complete);
    EXPECT_EQ(languages.Translate("common.cancel"), u"Abbrechen");

    // Swiss's header was read at load, so its header values survive the deletion; the rest of its
    // file cannot be read and the master answers "common.ok".
    ASSERT_TRUE(platform::Sys().files->DeleteFile(ProgramPath(u"swiss\\swiss.lang")));
    Use("swiss");
    EXPECT_EQ(languages.Translate("common.ok"), u"OK");
    EXPECT_EQ(languages.Translate("lang.native"), u"Schwiizerdütsch");
}

// Without a choice, the language loaded last answers, read in full at its first lookup.
TEST_F(LanguagesTest, TheLastLoadedLanguageAnswersBeforeAChoice) {
    PutStandardFiles();
    languages.LoadLanguages();
    // English, German and Swiss load in folder name order, so Swiss is last.
    ASSERT_EQ(languages.Current->Name, "swiss");
    EXPECT_EQ(languages.Translate("common.ok"), u"Guet");
}

TEST_F(LanguagesTest, KeysCompareWithoutCaseAndSurroundingBlanks) {
    PutStandardFiles();
    languages.LoadLanguages();
    Use("german");
    // Blanks are dropped around the dot as well as at both ends, so "common . ok" finds the same
    // entry.
    for (const char* key : {"common.ok", "COMMON.OK", " Common.Ok ", "common . ok", "common. OK"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(languages.Translate(key), u"Gut");
    }
}

TEST_F(LanguagesTest, KeysWithoutADotUseTheCurrentSection) {
    PutStandardFiles();
    languages.LoadLanguages();
    Use("german");
    ASSERT_TRUE(languages.SelectSection("common"));
    EXPECT_EQ(languages.Translate("cancel"), u"Abbrechen");
    // Missing here: the master's section of the same name answers.
    EXPECT_EQ(languages.Translate("only_en"), u"Only English");
    // The marker joins the current section's stored name, which is kept normalized as "COMMON",
    // with the key as passed.
    EXPECT_EQ(languages.Translate("nowhere"), u"E: COMMON.nowhere");
    // A dotted lookup does not move the current section.
    languages.Translate("about.caption");
    EXPECT_EQ(languages.CurrentSection->Name, "COMMON");
    ASSERT_TRUE(languages.SelectSection("about"));
    EXPECT_EQ(languages.Translate("caption"), u"About");
}

// With no files there is no current language: SelectLanguage returns -1, and an undotted key has
// an empty section name in its marker.
TEST_F(LanguagesTest, WithoutLanguagesEveryKeyIsMarked) {
    EXPECT_EQ(languages.LoadLanguages(), 0);
    EXPECT_EQ(languages.SelectLanguage(true), -1);
    EXPECT_EQ(languages.Translate("status.ready"), u"E: status.ready");
    EXPECT_EQ(languages.Translate("caption"), u"E: .caption");
    EXPECT_EQ(languages.Translate("status.ready", true), u"TRANSLATION ERROR");
}

// A stored setting that names a loaded language by Name or Description, compared without case or
// outer blanks, wins. Otherwise the first language in load order whose locale list fits the UI
// language is chosen, and otherwise the master. A one-byte locale such as 07 fits every UI
// language with that low byte, so 0x0807 meets German before it reaches Swiss's exact 0807.
TEST_F(LanguagesTest, ChoosesBySettingThenLocaleThenMaster) {
    PutStandardFiles();
    languages.LoadLanguages();
    struct Case {
        const char* setting;  // nullptr: no stored value
        platform::WORD uiLanguage;
        const char* chosen;
    } cases[] = {
        {"german", 0x0409, "german"},      {" GERMAN ", 0x0409, "german"},
        {"Swiss German", 0x0409, "swiss"},  // the description matches too
        {"klingon", 0x0407, "german"},      // a language no longer present: locales decide
        {nullptr, 0x0407, "german"},        // 07 is the whole primary language
        {nullptr, 0x0807, "german"},        // the low byte matches 07 first, in load order
        {nullptr, 0x0C07, "german"},       {nullptr, 0x0809, "english"},
        {nullptr, 0x040C, "english"},  // nothing matches: the master
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "-") + " " + std::to_string(c.uiLanguage));
        // Each case sets or removes the stored value before choosing, so no case inherits the
        // previous case's setting.
        if (c.setting)
            RegWriteString(kSetting, c.setting);
        else
            RegDeleteValue(kSetting);
        system.uiLanguage = c.uiLanguage;
        int index = languages.SelectLanguage(true);
        EXPECT_EQ(index, IndexOf(c.chosen));
        EXPECT_EQ(languages.Current->Name, c.chosen);
    }
}

TEST_F(LanguagesTest, ChangingTheLanguageKeepsTheSectionByName) {
    PutStandardFiles();
    languages.LoadLanguages();
    Use("english");
    ASSERT_TRUE(languages.SelectSection("common"));
    // After the switch the current section is found again by name in German, so the undotted "ok"
    // reads German's "common".
    Use("german");
    EXPECT_EQ(languages.Translate("ok"), u"Gut");
    languages.SetCurrentLanguage(99);  // out of range: ignored
    EXPECT_EQ(languages.Current->Name, "german");
}

// The names list maps item names to positions among the template entries. The brackets "(" and ")"
// take no position but separators do, so "-" is position 2 and "Kept" is position 4.
TEST_F(LanguagesTest, MenuTemplatesKeepTheirTextWhereNoTranslationExists) {
    PutFile(u"english\\english.lang", LangImage({{"lang", {{"master", u"master"}}},
                                                 {"demo_menu_MainMenu",
                                                  {{"miFile", u"File"},
                                                   {"miCheck", u"Checked"},
                                                   {"miEmpty", u""},
                                                   {"miLast", u"Last"}}}}));
    languages.LoadLanguages();
    // Brackets do not count; separators do.
    const std::vector<std::u16string> menuTemplate = {u"&File", u"(",    u"+Check", u"-",
                                                      u"Empty", u"Kept", u")",      u"-Last"};
    const std::vector<TLangMenu> names = {{"miFile", 0},  {"miCheck", 1}, {"miSep", 2},
                                          {"miEmpty", 3}, {"miKept", 4},  {"miLast", 5}};
    // Traced: "&File" becomes "File" and "+Check" keeps its "+" as "+Checked". "miSep" and
    // "miKept" have no entry, so "-" and "Kept" stay as they are. The empty "miEmpty" yields a
    // single blank, and "-Last" keeps its "-" prefix.
    EXPECT_EQ(languages.TranslateMenuTemplate(menuTemplate, names, "demo_menu_MainMenu"),
              (std::vector<std::u16string>{u"File", u"(", u"+Checked", u"-", u" ", u"Kept", u")",
                                           u"-Last"}));
}

TEST_F(LanguagesTest, FormsTakeCaptionsAndItemsByControlName) {
    PutFile(
        u"english\\english.lang",
        LangImage({{"lang", {{"master", u"master"}}},
                   {"demo", {{"caption", u"Demo"}}},
                   {"demo_pnlContainer",
                    {{"lblName", u"Name"}, {"cbMode", u"One\r\nTwo"}, {"lblGone", u"Nobody"}}}}));
    languages.LoadLanguages();
    std::u16string caption, emptyListCaption;
    std::vector<std::u16string> items;
    std::vector<TLangControlRef> controls(3);
    controls[0].Name = "LBLNAME";
    controls[0].SetCaption = [&](const std::u16string& t) { caption = t; };
    controls[1].Name = "CBMODE";
    controls[1].HasItems = true;
    // A control with HasItems gets its value split at the line breaks into a list.
    controls[1].SetItems = [&](const std::vector<std::u16string>& l) { items = l; };
    controls[2].Name = "LBLNAME";  // two controls of one name both get the text
    controls[2].SetCaption = [&](const std::u16string& t) { emptyListCaption = t; };
    // The container section is the form name, an underscore and the trimmed container name,
    // "demo_pnlContainer". Control names match its keys without case, and "lblGone" matches no
    // control and is passed over.
    languages.TranslateControls("demo", " pnlContainer ", controls);
    EXPECT_EQ(caption, u"Name");
    EXPECT_EQ(emptyListCaption, u"Name");
    EXPECT_EQ(items, (std::vector<std::u16string>{u"One", u"Two"}));
    // Afterwards the prefix section is current.
    EXPECT_EQ(languages.Translate("caption"), u"Demo");
}

// Each chooser test starts with German chosen through its 07 locale; the dialog, the restart
// notice and the close request are replaced by counters.
class LanguageChooserTest : public LanguagesTest {
  protected:
    void SetUp() override {
        PutStandardFiles();
        languages.LoadLanguages();
        system.uiLanguage = 0x0407;
        languages.SelectLanguage(true);
        // The hook returns the prepared answer and records what the dialog would show, including
        // the preselected row.
        languages.Chooser = [this](const std::u16string& caption, const std::u16string&,
                                   const std::vector<std::u16string>& items, int preselected) {
            ++asked;
            shownCaption = caption;
            shownItems = items;
            shownPreselected = preselected;
            return answer;
        };
        languages.RestartNotice = [this](const std::u16string&, const std::u16string&) {
            ++notices;
        };
        languages.RequestClose = [this] { ++closes; };
    }
    // Picks the entry that shows `description`.
    void Pick(const std::u16string& description) {
        answer.Accepted = true;
        // Selected is a row in ChooserOrder, not a language index, so the row is found by
        // description; if nothing matches, Selected keeps its earlier value.
        std::vector<int> order = languages.ChooserOrder();
        for (size_t i = 0; i < order.size(); ++i)
            if (languages.GetLanguage(order[i])->Description == description)
                answer.Selected = static_cast<int>(i);
    }

    TZLVNLanguages::TChooserAnswer answer;
    int asked = 0, notices = 0, closes = 0, shownPreselected = -1;
    std::u16string shownCaption;
    std::vector<std::u16string> shownItems;
};

// Rows read "Description - Native". Row 1 is German, the proposal by locale, and the caption is a
// marker because no file has "language.caption".
TEST_F(LanguageChooserTest, ListsMastersFirstThenTheOthersSorted) {
    EXPECT_TRUE(languages.ChooseLanguage(false));
    EXPECT_EQ(shownItems, (std::vector<std::u16string>{u"English - English", u"German - Deutsch",
                                                       u"Swiss German - Schwiizerdütsch"}));
    EXPECT_EQ(shownPreselected, 1);  // the proposal by locale
    EXPECT_EQ(shownCaption, u"E: language.caption");
}

// Folders load in name order, which here is not the order of the entries: the chooser
// sorts the entries themselves, and entries equal but for case keep their load order.
TEST_F(LanguagesTest, ChooserSortsEntriesNotFolders) {
    PutStandardFiles();
    const struct {
        const char16_t* folder;
        const char16_t* description;
        const char16_t* native;
    } extra[] = {
        {u"aa", u"Welsh", u"Cymraeg"},
        {u"bb", u"basque", u"euskara"},
        {u"cc", u"Basque", u"Euskara"},
        {u"dd", u"Afrikaans", u"Afrikaans"},
    };
    // The folders aa to dd sort before "english", so load order differs from the order of the
    // entries. Entries compare without case, and "basque" from bb stays ahead of "Basque" from cc;
    // the master comes first.
    for (const auto& e : extra) {
        const std::u16string folder = e.folder;
        PutFile(folder + u"\\" + folder + u".lang",
                LangImage({{"lang", {{"description", e.description}, {"native", e.native}}}}));
    }
    languages.LoadLanguages();
    std::vector<std::u16string> entries;
    for (int i : languages.ChooserOrder())
        entries.push_back(languages.GetLanguage(i)->Description + u" - " + languages.GetLanguage(i)->Native);
    EXPECT_EQ(entries, (std::vector<std::u16string>{u"English - English", u"Afrikaans - Afrikaans",
                                                    u"basque - euskara", u"Basque - Euskara",
                                                    u"German - Deutsch", u"Swiss German - Schwiizerdütsch",
                                                    u"Welsh - Cymraeg"}));
}

// Picking the language that is already current stores its name and returns true, with no notice
// and no close request.
TEST_F(LanguageChooserTest, ConfirmingTheProposalStoresItAndGoesOn) {
    Pick(u"German");
    EXPECT_TRUE(languages.ChooseLanguage(false));
    EXPECT_EQ(RegReadString(kSetting, ""), "german");
    EXPECT_EQ(notices + closes, 0);
}

// A different pick stores its name and switches Current at once, then shows one restart notice,
// requests one close and returns false.
TEST_F(LanguageChooserTest, AnotherLanguageAsksForARestart) {
    Pick(u"English");
    EXPECT_FALSE(languages.ChooseLanguage(false));
    EXPECT_EQ(RegReadString(kSetting, ""), "english");
    EXPECT_EQ(languages.Current->Name, "english");
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(closes, 1);
}

// A cancelled dialog returns true and writes nothing; the fallback value passed to RegReadString
// shows the setting is still absent.
TEST_F(LanguageChooserTest, CancelChangesNothing) {
    answer.Accepted = false;
    EXPECT_TRUE(languages.ChooseLanguage(false));
    EXPECT_EQ(RegReadString(kSetting, "unset"), "unset");
}

// With true, the dialog appears only when the stored value names no loaded language: "swiss" does,
// "klingon" does not.
TEST_F(LanguageChooserTest, AskedOnlyWhileNoValidSettingExists) {
    RegWriteString(kSetting, "swiss");
    EXPECT_TRUE(languages.ChooseLanguage(true));
    EXPECT_EQ(asked, 0);
    RegWriteString(kSetting, "klingon");
    EXPECT_TRUE(languages.ChooseLanguage(true));
    EXPECT_EQ(asked, 1);
}

// Records the questions asked instead of showing them.
class RecordedQuestions : public TZLVNQuestionService {
  public:
    // The recorder is the program's question service for its lifetime, so each loop pass below
    // gets a fresh one that removes itself when it leaves scope.
    RecordedQuestions() { SetQuestionService(this); }
    ~RecordedQuestions() override { SetQuestionService(nullptr); }
    int Ask(const TZLVNQuestion& question) override {
        texts.push_back(question.Text);
        return 0;
    }
    std::vector<std::u16string> texts;
};

// The user chose German and its file was damaged since: the program falls back for the
// run and says so once, and never writes the fallback over the choice.
TEST_F(LanguagesTest, ADamagedFileKeepsTheStoredChoice) {
    PutStandardFiles();
    std::string german;
    ASSERT_TRUE(platform::Sys().files->ReadFile(ProgramPath(u"german\\german.lang"), &german));
    std::string badHeader = german;
    // Only the first magic byte changes; "garbled" keeps the ten-byte magic and overwrites every
    // byte after it.
    badHeader[0] = 'X';
    std::string garbled = german;
    for (size_t i = 10; i < garbled.size(); ++i) garbled[i] = static_cast<char>(0xA5);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut inside the magic", german.substr(0, 5)},
        {"cut near its end", german.substr(0, german.size() - 12)},
        {"bad header", badHeader},
        {"garbled after the magic", garbled},
    };
    system.uiLanguage = 0x0407;
    // Each pass builds a fresh languages object and recorder and rewrites the setting, so the
    // question count applies to one kind of damage.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutFile(u"german\\german.lang", c.bytes);
        RegWriteString(kSetting, "german");
        RecordedQuestions questions;
        TZLVNLanguages damaged;
        damaged.LoadLanguages();
        damaged.SelectLanguage(true);
        int asked = 0;
        damaged.Chooser = [&](const std::u16string&, const std::u16string&,
                              const std::vector<std::u16string>&, int) {
            ++asked;
            return TZLVNLanguages::TChooserAnswer{true, 0};
        };

        // The two calls check that neither asks the chooser and that the warning is not repeated.
        EXPECT_TRUE(damaged.ChooseLanguage(true));
        EXPECT_TRUE(damaged.ChooseLanguage(true));
        EXPECT_EQ(asked, 0) << "the choice was made; only its file failed";
        EXPECT_EQ(RegReadString(kSetting, ""), "german");
        EXPECT_EQ(damaged.Translate("common.ok"), u"OK") << "the master answers for the run";
        ASSERT_EQ(questions.texts.size(), 1u) << "said once";
        EXPECT_NE(questions.texts[0].find(u"german"), std::u16string::npos) << "names the file";
    }
}

// The global object is built from the files on the phone and the German UI language; the free
// Translate goes through it while it exists and gives the marker once it is destroyed.
TEST_F(LanguagesTest, ProgramWideObjectIsTheTranslator) {
    PutStandardFiles();
    system.uiLanguage = 0x0407;
    CreateLanguages();
    ASSERT_NE(Languages(), nullptr);
    EXPECT_EQ(Translate("common.ok"), u"Gut");
    DestroyLanguages();
    EXPECT_EQ(Languages(), nullptr);
    EXPECT_EQ(Translate("common.ok"), u"E: common.ok");
}

}  // namespace
