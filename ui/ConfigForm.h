#pragma once
// The configuration editor: every editable option of the catalog in a tree, the global
// ones by category and, for each profile but the default one, the per-profile ones by
// category. The selected option shows its description and one editor below the tree.
// Accepted values go into the options store at once; "Save" also writes the registry.
// GUI thread only; shown modally.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Types.h"

class TConfigEditor;
class TZLVNOption;
class TZLVNProfile;
struct TZLVNOptionDef;

namespace kit {
class ComboBox;
class Edit;
class Form;
class Label;
class MenuItem;
class Panel;
class TreeView;
}  // namespace kit

// The record behind one option node of the tree.
struct TOptionItem {
    const TZLVNOptionDef* Row = nullptr;
    TZLVNProfile* Profile = nullptr;  // none for a global option
    TZLVNOption* Option = nullptr;
    TConfigEditor* Editor = nullptr;  // shared by the same row of every profile
};

class TConfigForm {
public:
    TConfigForm();
    ~TConfigForm();
    TConfigForm(const TConfigForm&) = delete;
    TConfigForm& operator=(const TConfigForm&) = delete;

    // Shows the form modally; true when it was left with "Save".
    bool ShowModal();
    // The "Save" soft key: the typed value first, then the registry. A typed value that
    // is refused keeps the form open with the stored value shown again and writes nothing.
    void Save();
    // Stores the edit line's text when it was changed; false when it was refused.
    bool Commit();
    // The "Cancel" soft key and Escape: every value changed in the form gets back what it
    // had when the form opened, and the form closes without writing.
    void Cancel();
    // The option of the selected node, or nullptr.
    TOptionItem* SelectedItem();

    kit::Form& Form() { return *form_; }
    kit::MenuItem* SaveKey() const;
    bool Saved = false;

    kit::Panel* pnlContainer = nullptr;
    kit::Panel* Panel4 = nullptr;
    kit::TreeView* tvOptions = nullptr;
    kit::Panel* pnlEdit = nullptr;
    kit::Edit* edOptions = nullptr;
    kit::Panel* pnlCombo = nullptr;
    kit::ComboBox* cbOptions = nullptr;
    kit::Panel* pnlDesc = nullptr;
    kit::Label* lblDesc = nullptr;

private:
    void Build();
    void BuildTree();
    void AddNodePath(const std::vector<std::u16string>& path, TOptionItem* item);
    void SelectionChanged();
    void ShowItem(TOptionItem* item);
    void ChoiceChanged();
    void FitDescription();
    // Stores a valid pending text without asking anything; for the form's end.
    void CommitQuietly();
    // Keeps the value an option had before the form first changed it.
    void Remember(TZLVNOption& option);

    std::unique_ptr<kit::Form> form_;
    std::vector<std::unique_ptr<TConfigEditor>> editors_;
    std::vector<std::unique_ptr<TOptionItem>> items_;
    TOptionItem* current_ = nullptr;
    bool modified_ = false;
    bool showing_ = false;  // filling the editors: their change events are ours
    std::u16string rootText_, baseText_, profilesText_;
    std::vector<std::pair<TZLVNOption*, std::unique_ptr<TZLVNOption>>> originals_;
};

// Builds the editor, shows it modally, brings `owner` back to the front and frees it.
// True when the user saved; callers then reload the options they cache.
bool ShowConfigEditor(platform::HWND owner);
