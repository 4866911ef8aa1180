/*
 * Implements the languages object: it loads every ".lang" file found one folder below the program
 * folder, holds only the "lang" section of each non-master file until that language is first used,
 * and chooses the current language from the stored setting, then the UI language, then the master.
 * Lookups go through LookUp for one language and Translate, which repeats the lookup in the master
 * by swapping Current and CurrentSection and then restoring them. Files that fail to read are
 * recorded in Damaged, and the chooser reports such a stored choice once instead of asking again.
 * A single instance is created, installed as translator and destroyed through the free functions
 * at the end.
 */
#include "ui/Languages.h"

#include <algorithm>
#include <memory>

#include "core/Questions.h"
#include "core/RegistryHelpers.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"

namespace {

// The single instance behind Languages(); CreateLanguages fills it once and DestroyLanguages
// empties it.
std::unique_ptr<TZLVNLanguages> gLanguages;

const char16_t kLangExtension[] = u".lang";

// Case-insensitive ASCII check of the last five characters, so "German.LANG" passes and a name
// shorter than ".lang" fails; it is applied again to names already listed with the "*.lang"
// pattern.
bool EndsWithLangExtension(const std::u16string& name) {
    const size_t length = 5;
    if (name.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        char16_t c = name[name.size() - length + i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kLangExtension[i]) return false;
    }
    return true;
}

std::u16string UpperAscii(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

// Compares the ASCII upper-case forms, so case alone does not decide the order.
bool LessNoCase(const std::u16string& a, const std::u16string& b) {
    return UpperAscii(a) < UpperAscii(b);
}

// Always four upper-case digits, most significant first: 0x409 gives "0409".
std::u16string HexWord(platform::WORD value) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string text;
    for (int i = 3; i >= 0; --i) text += kHex[(value >> (4 * i)) & 0xF];
    return text;
}

// Every character up to and including the blank counts as blank, so tabs and line breaks at either
// end go too; an all-blank text gives an empty string.
std::u16string TrimmedU16(const std::u16string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && text[begin] <= u' ') ++begin;
    while (end > begin && text[end - 1] <= u' ') --end;
    return text.substr(begin, end - begin);
}

}  // namespace

// For example "a\r\nb\n" gives "a" and "b"; "a\n\nb" keeps the empty middle line; an empty text
// gives no lines.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // A CR followed by LF is one break: the LF is skipped so it does not start an empty line.
        if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    return lines;
}

TZLVNLanguages::TZLVNLanguages() {
    Name = "Language";
    DisplayName = "Language";
}

TZLVNLanguages::~TZLVNLanguages() {
    // Clears the translator only when it still points here, so destroying an instance that is not
    // installed leaves another translator in place.
    if (Translator() == this) SetTranslator(nullptr);
}

TLang* TZLVNLanguages::GetLanguage(int index) const {
    if (index < 0 || index >= LanguageCount()) return nullptr;
    return Languages[static_cast<size_t>(index)].get();
}

// Linear search for Current; -1 when no language is current.
int TZLVNLanguages::CurrentIndex() const {
    for (int i = 0; i < LanguageCount(); ++i)
        if (Languages[static_cast<size_t>(i)].get() == Current) return i;
    return -1;
}

TLang* TZLVNLanguages::Master() const { return GetLanguage(MasterIndex); }

int TZLVNLanguages::LoadLanguages() {
    // Without an installed platform or file service nothing loads and the count of languages
    // already held is returned.
    if (!platform::IsInstalled() || !platform::Sys().files) return LanguageCount();
    platform::Files& files = *platform::Sys().files;
    std::u16string folder = files.ProgramFolder();
    // The folder always ends in a backslash before names are appended to it.
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    // Listing order is up to the file system; sorting keeps the load order stable.
    std::vector<std::u16string> directories = files.ListDirectories(folder);
    std::sort(directories.begin(), directories.end(), LessNoCase);
    for (const std::u16string& directory : directories) {
        // These entries may come back from the listing and would lead back to the program folder
        // or its parent.
        if (directory == u"." || directory == u"..") continue;
        std::u16string subfolder = folder + directory;
        if (!files.DirectoryExists(subfolder)) continue;
        std::vector<std::u16string> names = files.ListFiles(subfolder, u"*.lang");
        std::sort(names.begin(), names.end(), LessNoCase);
        for (const std::u16string& name : names)
            if (EndsWithLangExtension(name)) LoadLanguageFile(subfolder + u"\\" + name);
    }
    return LanguageCount();
}

bool TZLVNLanguages::LoadLanguageFile(const std::u16string& path) {
    size_t slash = path.find_last_of(u"\\/");
    // The language's name is the file name without its directory part and with its last five
    // characters, the extension, removed: "x\\German.lang" gives "German".
    std::u16string fileName = slash == std::u16string::npos ? path : path.substr(slash + 1);
    if (fileName.size() >= 5) fileName.resize(fileName.size() - 5);
    std::string bytes;
    if (!platform::IsInstalled() || !platform::Sys().files) return false;
    // A missing magic is noted under the same name as a damaged body, so IsDamaged finds either.
    if (!platform::Sys().files->ReadFile(path, &bytes) || !TLang::HasMagic(bytes)) {
        NoteDamaged(platform::Narrow(fileName));
        return false;
    }

    auto lang = std::make_unique<TLang>();
    lang->FileName = platform::Narrow(path);
    lang->Name = platform::Narrow(fileName);
    // The description defaults to the name until the file's "lang.description" is looked up below.
    lang->Description = platform::Widen(lang->Name);
    LogInfo(u"Loading: " + platform::Widen(lang->Name), 0);
    // A file whose lengths run past its end or below zero adds nothing. Only the "lang"
    // section is kept for now: the rest of a language is read when it is first used.
    if (!lang->ReadHeader(bytes)) {
        LogInfo(u"- Damaged file, skipped", 0);
        NoteDamaged(lang->Name);
        return false;
    }
    // The master answers for every language from the start.
    if (PLangEntry entry = lang->FindFullKey("lang.master"); entry && entry->Value == u"master")
        lang->ReadRest(bytes);

    Languages.push_back(std::move(lang));
    // Each loaded file becomes current so the header lookups below read from it; SelectLanguage
    // later picks the language actually used. CurrentSection starts at the file's last section.
    Current = Languages.back().get();
    CurrentSection = Current->Sections.empty() ? nullptr : Current->Sections.back().get();

    // With loading_ set, LookUp does not call Complete on this header-only language; keys it lacks
    // come through Translate from an already loaded master. The lookups pass quiet, so a missing
    // key yields kTranslationError rather than a logged "E: " text.
    loading_ = true;
    Current->Description = Translate("lang.description", false);
    Current->Native = Translate("lang.native", false);
    // Only the file's own entry marks a master: through the fallback every file loaded
    // after the master would read "master" too.
    std::u16string masterText;
    if (PLangEntry entry = Current->FindFullKey("lang.master")) masterText = entry->Value;
    if (masterText == u"master") {
        // Each file whose own entry says "master" overwrites MasterIndex, so the last such file is
        // the master; MasterIndex starts at 0, so until one loads the first file answers as
        // master.
        MasterIndex = LanguageCount() - 1;
        Current->IsMaster = true;
    }
    std::u16string localeText = TrimmedU16(Translate("lang.locale", false));
    loading_ = false;
    // A blank locale text leaves Locales empty.
    if (!localeText.empty()) Current->Locales = ParseLocales(localeText);

    LogInfo(u"- " + Current->Description, 0);
    LogInfo(u"- " + Current->Native, 0);
    LogInfo(u"- " + masterText, 0);
    if (Current->Locales.empty())
        LogInfo(u"- No locales", 0);
    else
        LogInfo(u"- " + platform::Widen(FormatLocales(Current->Locales)), 0);
    return true;
}

std::string TZLVNLanguages::StoredSetting() const {
    if (!platform::IsInstalled() || !platform::Sys().registry) return std::string();
    return RegReadString(kSettingPath, std::string());
}

// Compares against each language's Name or Description, both normalised, so case and surrounding
// blanks do not matter; the first match in load order wins and an empty setting matches nothing.
int TZLVNLanguages::FindLanguageBySetting(const std::string& setting) const {
    std::string wanted = LangNormalize(setting);
    if (wanted.empty()) return -1;
    for (int i = 0; i < LanguageCount(); ++i) {
        const TLang& lang = *Languages[static_cast<size_t>(i)];
        if (LangNormalize(lang.Name) == wanted ||
            LangNormalize(platform::Narrow(lang.Description)) == wanted)
            return i;
    }
    return -1;
}

int TZLVNLanguages::SelectLanguage(bool apply) {
    // Stays 0 without a system service, which then matches only a locale entry of zero.
    platform::WORD uiLanguage = 0;
    if (platform::IsInstalled() && platform::Sys().system)
        uiLanguage = platform::Sys().system->GetUserDefaultUILanguage();
    LogInfo(u"Detected Language ID: " + HexWord(uiLanguage), 0);

    int chosen = FindLanguageBySetting(StoredSetting());
    if (chosen >= 0) LogInfo(u"Language setting: " + platform::Widen(Languages[chosen]->Name), 0);

    // Tried only when no setting matched: the first language in load order with a matching locale
    // wins. A one-byte locale matches the low byte of the UI language, so 0x09 matches 0x0409 and
    // 0x0809; a longer one must match exactly.
    for (int i = 0; chosen < 0 && i < LanguageCount(); ++i) {
        for (platform::WORD locale : Languages[static_cast<size_t>(i)]->Locales) {
            bool primaryMatch = locale < 0x100 && locale == (uiLanguage & 0xFF);
            if (primaryMatch || locale == uiLanguage) {
                chosen = i;
                LogInfo(u"Language file match: " + platform::Widen(Languages[i]->Name), 0);
                break;
            }
        }
    }
    // Last resort is the first language flagged as master; when none is flagged the result stays
    // -1.
    for (int i = 0; chosen < 0 && i < LanguageCount(); ++i)
        if (Languages[static_cast<size_t>(i)]->IsMaster) chosen = i;

    if (apply && chosen >= 0) SetCurrentLanguage(chosen);
    return chosen;
}

void TZLVNLanguages::Complete(TLang& lang) {
    // Languages read in full at load, and ones already tried, return at once.
    if (lang.Complete) return;
    std::string bytes;
    // The file is read again from disk by its stored name; the bytes from loading are not held by
    // the language.
    const bool read = platform::IsInstalled() && platform::Sys().files &&
                      platform::Sys().files->ReadFile(platform::Widen(lang.FileName), &bytes);
    if (!read || !lang.ReadRest(bytes)) {
        // Tried once: the language keeps what its header gave, the master answers the rest.
        lang.Complete = true;
        LogInfo(u"Loading: " + platform::Widen(lang.Name) + u" - Damaged file, master texts used",
                0);
        NoteDamaged(lang.Name);
    }
}

void TZLVNLanguages::NoteDamaged(const std::string& name) {
    // Each name is kept once, compared normalised.
    if (!IsDamaged(name)) Damaged.push_back(name);
}

bool TZLVNLanguages::IsDamaged(const std::string& name) const {
    const std::string wanted = LangNormalize(name);
    if (wanted.empty()) return false;
    return std::any_of(Damaged.begin(), Damaged.end(),
                       [&](const std::string& d) { return LangNormalize(d) == wanted; });
}

void TZLVNLanguages::TellDamaged(const std::string& name) {
    // One warning per object, however many times the chooser runs.
    if (toldDamaged_) return;
    toldDamaged_ = true;
    LogInfo(u"Language file damaged: " + platform::Widen(name) + u" - setting kept", 0);
    std::u16string text = Translate("language.damaged_content");
    // Only the first "%s" in the translated text is replaced by the file's name.
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, platform::Widen(name));
    ShowQuestion(0, text, Translate("common.ok"), {}, true, Translate("common.warning"));
}

void TZLVNLanguages::SetCurrentLanguage(int index) {
    TLang* lang = GetLanguage(index);
    if (!lang) return;
    // The section name is taken before switching, so the new language's section of the same name
    // becomes current when it has one.
    std::string previousSection = CurrentSection ? CurrentSection->Name : std::string();
    // Completing first gives the new language's sections all their entries before any lookup.
    Complete(*lang);
    Current = lang;
    if (TLangSection* section = lang->FindSection(previousSection)) CurrentSection = section;
}

bool TZLVNLanguages::SelectSection(const std::string& name) {
    if (!Current) return false;
    // Completing first makes the searched sections carry their entries, not only the "lang"
    // section's.
    Complete(*Current);
    TLangSection* section = Current->FindSection(name);
    if (!section) return false;
    CurrentSection = section;
    return true;
}

// One language only: steps of the lookup before the master fallback.
std::u16string TZLVNLanguages::LookUp(const std::string& key) {
    // During a file load the current language is left header-only.
    if (Current && !loading_) Complete(*Current);
    // LookUp may move CurrentSection while searching; it is put back before returning on every
    // path.
    TLangSection* remembered = CurrentSection;
    PLangEntry found = nullptr;
    size_t dot = key.find('.');
    // For "SECTION.KEY": the whole-key index first, then the named section searched for the part
    // after the first dot, then, if that section lacks it, the remembered section searched for the
    // whole dotted text. A key with no dot is looked up in the current section only; anything not
    // found gives kTranslationError.
    if (Current && dot != std::string::npos) {
        if (PLangEntry entry = Current->FindFullKey(key)) return entry->Value;
        if (TLangSection* section = Current->FindSection(std::string_view(key).substr(0, dot))) {
            CurrentSection = section;
            found = section->Find(std::string_view(key).substr(dot + 1));
            if (!found) {
                CurrentSection = remembered;
                if (CurrentSection) found = CurrentSection->Find(key);
            }
        }
    } else if (Current && CurrentSection) {
        found = CurrentSection->Find(key);
    }
    CurrentSection = remembered;
    return found ? found->Value : std::u16string(kTranslationError);
}

std::u16string TZLVNLanguages::Translate(const std::string& key, bool quiet) {
    std::u16string result = LookUp(key);
    bool dotted = key.find('.') != std::string::npos;
    TLang* master = Master();
    // The master is tried only when it exists and is not already current; Current is swapped for
    // that lookup and restored after.
    if (result == kTranslationError && master && master != Current) {
        TLang* previous = Current;
        TLangSection* previousSection = CurrentSection;
        Current = master;
        // A key without a dot belongs to the current section: the master's section of the
        // same name answers for it, otherwise such keys would have no fallback at all.
        if (!dotted)
            CurrentSection = previousSection ? master->FindSection(previousSection->Name) : nullptr;
        result = LookUp(key);
        Current = previous;
        CurrentSection = previousSection;
    }
    // Quiet callers get kTranslationError itself so they can test for it; otherwise a key missing
    // from both languages becomes a logged "E: " text, e.g. "E: SETUP.TITLE" for key "TITLE" in
    // section SETUP, or "E: setup.title" for a dotted key as passed.
    if (quiet || result != kTranslationError) return result;
    if (dotted)
        result = u"E: " + platform::Widen(key);
    else
        result = u"E: " + platform::Widen(CurrentSection ? CurrentSection->Name : std::string()) +
                 u"." + platform::Widen(key);
    LogInfo(result, 0);
    return result;
}

void TZLVNLanguages::TranslateControls(const std::string& prefix, const std::string& formName,
                                       std::vector<TLangControlRef>& controls) {
    // The form name is normalised before joining and the whole name again after, e.g. prefix
    // "main" and form " Options" give "MAIN_OPTIONS".
    std::string sectionName = LangNormalize(prefix + "_" + LangNormalize(formName));
    if (SelectSection(sectionName)) {
        // Driven by the section's entries: an entry applies to every control of its name, and an
        // entry that no control uses is logged with its full key. Controls without an entry keep
        // their text.
        for (const TLangEntry& entry : CurrentSection->Entries) {
            bool matched = false;
            for (TLangControlRef& control : controls) {
                if (control.Name != entry.Key) continue;
                matched = true;
                // A control that had items gets the value as lines; otherwise its caption is the
                // whole value.
                if (control.HasItems && control.SetItems) {
                    control.SetItems(SplitLines(entry.Value));
                } else if (control.SetCaption) {
                    control.SetCaption(entry.Value);
                }
            }
            if (!matched) LogInfo(u"E: " + platform::Widen(entry.FullKey), 0);
        }
    }
    // Runs whether or not the form's section existed; when the prefix section is missing,
    // CurrentSection stays as it is.
    SelectSection(prefix);
}

std::vector<std::u16string> TZLVNLanguages::TranslateMenuTemplate(
    const std::vector<std::u16string>& menuTemplate, const std::vector<TLangMenu>& names,
    const std::string& prefix) {
    std::vector<std::u16string> result = menuTemplate;
    // Counts every item but the submenu brackets, e.g. {"File", "(", "+Open", "-", "Exit", ")"}
    // gives File 0, +Open 1, the separator 2 and Exit 3.
    int32_t index = 0;
    for (std::u16string& item : result) {
        if (item == u"(" || item == u")") continue;
        const int32_t itemIndex = index++;
        // Separators keep their index but are never translated.
        if (item == u"-") continue;
        for (const TLangMenu& menu : names) {
            if (menu.Index != itemIndex) continue;
            // Quiet: a key missing in both languages leaves the template text instead of an "E: "
            // marker.
            std::u16string text = Translate(prefix + "." + menu.Name, true);
            if (text == kTranslationError) continue;
            // An empty translation becomes a single blank.
            if (text.empty()) text = u" ";
            // A leading "+" or "-" marker of the template item is carried over, so "+Open"
            // translated as "Ouvrir" gives "+Ouvrir".
            if (!item.empty() && (item[0] == u'+' || item[0] == u'-'))
                text = item.substr(0, 1) + text;
            item = text;
        }
    }
    return result;
}

std::vector<int> TZLVNLanguages::ChooserOrder() const {
    std::vector<int> masters, others;
    // Masters come first, in load order.
    for (int i = 0; i < LanguageCount(); ++i)
        (Languages[static_cast<size_t>(i)]->IsMaster ? masters : others).push_back(i);
    auto entryText = [this](int i) {
        return Languages[static_cast<size_t>(i)]->Description + u" - " +
               Languages[static_cast<size_t>(i)]->Native;
    };
    // The rest are sorted case-insensitively by the text the chooser shows; stable, so equal texts
    // keep load order.
    std::stable_sort(others.begin(), others.end(),
                     [&](int a, int b) { return LessNoCase(entryText(a), entryText(b)); });
    masters.insert(masters.end(), others.begin(), others.end());
    return masters;
}

bool TZLVNLanguages::ChooseLanguage(bool onlyIfUnset) {
    if (onlyIfUnset) {
        const std::string setting = StoredSetting();
        // The user chose this language; its file is what failed. Asking again would write
        // the fallback over that choice.
        if (IsDamaged(setting)) {
            TellDamaged(setting);
            return true;
        }
        // A stored setting that names a known language ends the call without asking.
        if (FindLanguageBySetting(setting) >= 0) return true;
    }
    // Nothing to choose from: reported as no restart.
    if (LanguageCount() == 0) return true;
    // The language SelectLanguage would pick, not applied; it is preselected and decides below
    // whether a restart is needed.
    const int proposal = SelectLanguage(false);

    std::vector<int> order = ChooserOrder();
    std::vector<std::u16string> items;
    int preselected = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        const TLang& lang = *Languages[static_cast<size_t>(order[i])];
        items.push_back(lang.Description + u" - " + lang.Native);
        // preselected stays -1 when no language was proposed.
        if (order[i] == proposal) preselected = static_cast<int>(i);
    }
    // Without a chooser nothing changes, as after a cancel.
    if (!Chooser) return true;
    TChooserAnswer answer =
        Chooser(Translate("language.caption"), Translate("language.content"), items, preselected);
    // Cancel or an index outside the list leaves the setting and the language unchanged.
    if (!answer.Accepted || answer.Selected < 0 ||
        answer.Selected >= static_cast<int>(order.size()))
        return true;

    const int chosen = order[static_cast<size_t>(answer.Selected)];
    // The program's own setting: written directly, never recorded for rollback.
    ::RegWriteString(kSettingPath, Languages[static_cast<size_t>(chosen)]->Name);
    SetCurrentLanguage(chosen);
    // Picking the proposed language needs no restart; any other choice shows the notice, asks for
    // a close and returns false.
    if (chosen == proposal) return true;
    if (RestartNotice)
        RestartNotice(Translate("language.changed_caption"), Translate("language.changed_content"));
    if (RequestClose) RequestClose();
    return false;
}

TZLVNLanguages* Languages() { return gLanguages.get(); }

void CreateLanguages() {
    // A second call does nothing while an instance exists.
    if (gLanguages) return;
    gLanguages = std::make_unique<TZLVNLanguages>();
    // Files load before selection, and the object becomes the translator only after both.
    gLanguages->LoadLanguages();
    gLanguages->SelectLanguage(true);
    SetTranslator(gLanguages.get());
}

// The destructor clears the translator when it is this object.
void DestroyLanguages() { gLanguages.reset(); }
