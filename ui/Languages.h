#pragma once
// Every text the user sees comes from a language file. The languages object loads the
// ".lang" files from the subfolders of the program folder, picks the language from the
// stored setting or the device's UI language, and answers lookups with the master
// language as fallback and a visible "E: " marker for a key missing in both. A language
// other than the master is read in full only when it is first used; until then only its
// "lang" section (name, native name, locales) is held.
//
// UI thread only. Lookups change Current and CurrentSection for a moment and restore them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Object.h"
#include "core/Translator.h"
#include "ui/Lang.h"

namespace kit {
class Control;
class Form;
class Menu;
}  // namespace kit

// A control as form translation sees it: collected depth first from a form's tree.
struct TLangControlRef {
    std::string Name;       // trimmed, upper case
    bool HasItems = false;  // list-like control that already has items
    std::function<void(const std::u16string&)> SetCaption;
    std::function<void(const std::vector<std::u16string>&)> SetItems;
};

// Lines of a text split at CR LF, LF or CR; a final line break adds no empty line.
std::vector<std::u16string> SplitLines(const std::u16string& text);

class TZLVNLanguages : public TZLVNObject, public TZLVNTranslator {
  public:
    // The chosen language's Name, below the settings root.
    static constexpr std::string_view kSettingPath =
        "HKLM\\Software\\Quarnel\\Zelvanet\\Language\\Language";

    TZLVNLanguages();
    ~TZLVNLanguages() override;

    // Loads "*.lang" from every direct subfolder of the program folder.
    int LoadLanguages();
    bool LoadLanguageFile(const std::u16string& path);
    // Index of the chosen language or -1; with apply the choice becomes current.
    int SelectLanguage(bool apply);
    void SetCurrentLanguage(int index);

    std::u16string Translate(const std::string& key, bool quiet) override;
    std::u16string Translate(const std::string& key) { return Translate(key, false); }

    // Form translation over collected controls: the section prefix + "_" + formName gives
    // each named control its caption or items; then the prefix section becomes current.
    void TranslateControls(const std::string& prefix, const std::string& formName,
                           std::vector<TLangControlRef>& controls);
    // The item texts of a menu template after translation: "(" and ")" open and close a
    // submenu and do not count; every other item, separators included, is one index.
    std::vector<std::u16string> TranslateMenuTemplate(
        const std::vector<std::u16string>& menuTemplate, const std::vector<TLangMenu>& names,
        const std::string& prefix);
    // Makes the named section of the current language current, when it exists.
    bool SelectSection(const std::string& name);

    // Kit-facing operations (ui/LangForms.cpp).
    void TranslateControl(kit::Control* control, const std::string& key);
    void TranslateItems(kit::Control* control, const std::string& key);
    void TranslateForm(const std::string& prefix, const std::vector<kit::Control*>& forms);
    // A menu built from a template after TranslateMenuTemplate; items named in `names`
    // also get their Name.
    std::unique_ptr<kit::Menu> NewTranslatedMenu(const std::vector<std::u16string>& menuTemplate,
                                                 const std::vector<TLangMenu>& names,
                                                 const std::string& prefix);

    // The language chooser. False when the program must restart and has been asked to
    // close. The dialog is reached through QuestionForTesting when set.
    struct TChooserAnswer {
        bool Accepted = false;
        int Selected = -1;
    };
    using TChooser =
        std::function<TChooserAnswer(const std::u16string& caption, const std::u16string& text,
                                     const std::vector<std::u16string>& items, int preselected)>;
    using TNotice = std::function<void(const std::u16string& caption, const std::u16string& text)>;
    bool ChooseLanguage(bool onlyIfUnset);
    // Entries of the chooser in display order, as indexes into Languages.
    std::vector<int> ChooserOrder() const;
    TChooser Chooser;                    // set by the UI; without one the chooser answers Cancel
    TNotice RestartNotice;               // shows "language.changed_content"
    std::function<void()> RequestClose;  // posts a close request to the main window

    // Names of the language files that could not be read in full (unreadable, wrong
    // magic, lengths past the end), in load order. Such a file never overwrites the stored
    // choice: the program falls back for the run and says so once.
    std::vector<std::string> Damaged;
    bool IsDamaged(const std::string& name) const;

    int LanguageCount() const { return static_cast<int>(Languages.size()); }
    TLang* GetLanguage(int index) const;
    int CurrentIndex() const;
    std::string StoredSetting() const;

    std::vector<std::unique_ptr<TLang>> Languages;
    TLang* Current = nullptr;
    TLangSection* CurrentSection = nullptr;
    int32_t MasterIndex = 0;

  private:
    // Reads the rest of a language loaded with its header only.
    void Complete(TLang& lang);
    void NoteDamaged(const std::string& name);
    // The stored language's file is damaged: says so, once a run.
    void TellDamaged(const std::string& name);
    bool toldDamaged_ = false;
    TLang* Master() const;
    int FindLanguageBySetting(const std::string& setting) const;
    std::u16string LookUp(const std::string& key);
    // While a file loads, lookups read its header only.
    bool loading_ = false;
};

// The program-wide languages object. CreateLanguages also loads the files, selects the
// language and installs the object as the translator; DestroyLanguages undoes that.
TZLVNLanguages* Languages();
void CreateLanguages();
void DestroyLanguages();
