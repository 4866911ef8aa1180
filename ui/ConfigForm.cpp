/*
 * Builds the modal editor for the option catalog: the constructor lays out the controls, then
 * fills the tree with one node per editable row for the globals and per profile. Choosing a node
 * commits any pending edit line, then ShowItem fills the edit line or list from that row's editor.
 * Accepted values go straight into the live option, but Remember first snapshots each option once
 * in originals_, so Cancel can put the opening values back. Save commits, writes the store and
 * drops the snapshots. The destructor stores a valid pending text before the tree is torn down.
 */
#include "ui/ConfigForm.h"

#include <QHeaderView>
#include <QLineEdit>
#include <algorithm>

#include "core/Translator.h"
#include "drivers/ProvisioningXml.h"
#include "kit/ComboBox.h"
#include "kit/Edit.h"
#include "kit/Form.h"
#include "kit/Label.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/TreeView.h"
#include "monitor/Feedback.h"
#include "platform/Text.h"
#include "settings/Option.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "ui/ConfigEditor.h"
#include "ui/DisplayScaling.h"
#include "ui/Languages.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;
// Layout below is in these unscaled design units; ScaleControlTree converts the whole container at
// the end of Build.
constexpr int kDesignWidth = 240;
// Design height of the description panel; it grows for a description that needs more.
constexpr int kDescHeight = 68;

kit::Panel* NewPanel(kit::Control* parent, const char* name, kit::Align align, int height) {
    auto* panel = new kit::Panel(parent, name);
    panel->SetBounds(0, 0, kDesignWidth, height);
    panel->SetAlign(align);
    return panel;
}

// Does nothing when no feedback service is available.
void MenuVibration() {
    if (TZLVNFeedback* feedback = Feedback()) feedback->MenuFeedback();
}

}  // namespace

TConfigForm::TConfigForm() {
    ShowWaitCursor();
    Build();
    BuildTree();
    HideWaitCursor();
}

TConfigForm::~TConfigForm() {
    // Runs while form_ and so edOptions still exist, since it reads the edit line's text.
    CommitQuietly();
    // The tree goes before the items its nodes point at.
    form_.reset();
}

void TConfigForm::Build() {
    form_ = std::make_unique<kit::Form>("ConfigForm", u"Configuration");
    const std::vector<std::u16string> menuTemplate{u"Save", u"Cancel"};
    const std::vector<TLangMenu> names{{"miSave", 0}, {"miCancel", 1}};
    // Without a language service the untranslated template is used; either way Save is item 0 and
    // Cancel item 1, which SaveKey relies on.
    std::unique_ptr<kit::Menu> menu =
        Languages() ? Languages()->NewTranslatedMenu(menuTemplate, names, "config_menu_MainMenu")
                    : kit::Menu::FromTemplate(menuTemplate);
    menu->Name = "MainMenu";
    if (kit::MenuItem* save = menu->Item(0)) {
        save->Name = "miSave";
        save->onClick = [this](kit::MenuItem&) { Save(); };
    }
    if (kit::MenuItem* cancel = menu->Item(1)) {
        cancel->Name = "miCancel";
        cancel->onClick = [this](kit::MenuItem&) { Cancel(); };
    }
    form_->SetMenu(std::move(menu));
    // Escape leaves without saving, as Cancel does; the edit line sees Return first.
    form_->onKeyPress = [this](int key) {
        if (key != Qt::Key_Escape) return false;
        Cancel();
        return true;
    };

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetBounds(0, 0, 240, 268);
    pnlContainer->SetColor(kWhite);
    // Bottom panels stack upwards in creation order: edit line, list, description.
    pnlEdit = NewPanel(pnlContainer, "pnlEdit", kit::Align::Bottom, 30);
    pnlEdit->SetVisible(false);
    pnlCombo = NewPanel(pnlContainer, "pnlCombo", kit::Align::Bottom, 30);
    pnlCombo->SetVisible(false);
    pnlDesc = NewPanel(pnlContainer, "pnlDesc", kit::Align::Bottom, kDescHeight);
    pnlDesc->SetVisible(false);
    // The client panel fills whatever height the visible bottom panels leave to the tree.
    Panel4 = NewPanel(pnlContainer, "Panel4", kit::Align::Client, 140);

    tvOptions = new kit::TreeView(Panel4, "tvOptions");
    tvOptions->SetBounds(0, 0, kDesignWidth, 140);
    tvOptions->SetAlign(kit::Align::Client);
    tvOptions->SetColor(kit::clWindow);

    edOptions = new kit::Edit(pnlEdit, "edOptions");
    edOptions->SetBounds(4, 4, kDesignWidth - 8, 22);
    edOptions->SetAnchors(true, true, true, false);
    edOptions->SetColor(kit::clWindow);

    cbOptions = new kit::ComboBox(pnlCombo, "cbOptions");
    cbOptions->SetBounds(4, 4, kDesignWidth - 8, 22);
    cbOptions->SetAnchors(true, true, true, false);
    cbOptions->SetColor(kit::clWindow);

    lblDesc = new kit::Label(pnlDesc, "lblDesc");
    lblDesc->SetBounds(4, 4, kDesignWidth - 8, kDescHeight - 8);
    lblDesc->SetAnchors(true, true, true, true);
    lblDesc->SetWordWrap(true);

    // With a language service the form is translated under "config" and short keys are used;
    // otherwise the keys carry the "config." prefix.
    if (TZLVNLanguages* languages = Languages()) {
        languages->TranslateForm("config", {form_.get()});
        form_->SetCaption(Translate("caption"));
        rootText_ = Translate("root");
        baseText_ = Translate("base");
        profilesText_ = Translate("profiles");
    } else {
        rootText_ = Translate("config.root");
        baseText_ = Translate("config.base");
        profilesText_ = Translate("config.profiles");
    }

    pnlContainer->SetAlign(kit::Align::Client);
    ScaleControlTree(pnlContainer);
    // Deep category paths would push option names out of a narrow tree.
    tvOptions->setIndentation(ScaleX(12));
    // Names too long for a narrow screen scroll sideways instead of being cut short.
    tvOptions->header()->setStretchLastSection(false);
    tvOptions->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tvOptions->setTextElideMode(Qt::ElideNone);

    tvOptions->onChange = [this](kit::Control&) { SelectionChanged(); };
    // ShowItem sets the text itself under showing_, so only the user's typing marks the line as
    // modified.
    edOptions->onChange = [this](kit::Control&) {
        if (!showing_) modified_ = true;
    };
    // Enter and then leaving the line both call Commit; the second call finds modified_ cleared
    // and returns true at once.
    edOptions->onEnter = [this](kit::Control&) { Commit(); };
    // Leaving the edit line commits, as Enter does.
    QObject::connect(edOptions, &QLineEdit::editingFinished, edOptions, [this] { Commit(); });
    cbOptions->onChange = [this](kit::Control&) { ChoiceChanged(); };
    form_->onClose = [this](kit::Form&, bool& accept) {
        // A typed value that is refused keeps the form open on the stored value.
        accept = Commit();
    };
    form_->onShow = [this](kit::Control&) { form_->BringToFront(); };
}

// First pass groups editable rows into global and per-profile lists keyed by their translated node
// path, with one editor per row shared by every copy. Second pass binds items to live options and
// creates the nodes.
void TConfigForm::BuildTree() {
    TZLVNOptions* options = Options();
    std::vector<std::pair<std::vector<std::u16string>, std::unique_ptr<TOptionItem>>> global, perProfile;
    if (options) {
        for (const TZLVNOptionDef* row : options->Catalog) {
            if (!row->Editable) continue;
            std::vector<std::u16string> path;
            // A category may nest ("Interfaces\Wi-Fi"): each level is one node.
            std::u16string category = Translate("config_categories." + std::string(row->Group));
            // Splits on backslashes, for example "Interfaces\Wi-Fi": slash is 10, giving
            // "Interfaces"; start becomes 11 and the npos count takes the rest, "Wi-Fi". A
            // category with no backslash gives one part.
            for (size_t start = 0;;) {
                size_t slash = category.find(u'\\', start);
                path.push_back(category.substr(start, slash == std::u16string::npos ? slash : slash - start));
                if (slash == std::u16string::npos) break;
                start = slash + 1;
            }
            path.push_back(Translate("config_data." + std::string(row->Name) + "_name"));
            auto& list = row->Global == 1 ? global : perProfile;
            // A later row with the same translated path in the same list is dropped and gets no
            // editor or node.
            if (std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.first == path; }))
                continue;
            auto item = std::make_unique<TOptionItem>();
            item->Row = row;
            editors_.push_back(CreateEditorForOption(*row));
            item->Editor = editors_.back().get();
            list.emplace_back(std::move(path), std::move(item));
        }
    }

    kit::TreeView::Node root = tvOptions->Add(nullptr, rootText_);
    // The list is empty when there is no options store, so options is never dereferenced null
    // here.
    for (auto& [path, item] : global) {
        item->Option = options->GetOption(*item->Row);
        std::vector<std::u16string> nodePath{baseText_};
        nodePath.insert(nodePath.end(), path.begin(), path.end());
        AddNodePath(nodePath, item.get());
        items_.push_back(std::move(item));
    }
    // The profiles node exists even when there are no profiles to list.
    AddNodePath({profilesText_}, nullptr);
    if (options && options->ProfileCount() > 1 && !perProfile.empty()) {
        // Profile 0 is skipped; profiles are numbered from 1 here.
        for (int p = 1; p < options->ProfileCount(); ++p) {
            TZLVNProfile* profile = options->GetProfile(p);
            std::u16string name = profile->GetDisplayName();
            if (name.empty()) name = platform::FromUtf8(profile->ProfileName);
            for (auto& [path, model] : perProfile) {
                // The copy keeps the model's Row and Editor; the models themselves are discarded
                // when this function returns.
                auto item = std::make_unique<TOptionItem>(*model);
                item->Profile = profile;
                item->Option = profile->GetOption(*model->Row);
                std::vector<std::u16string> nodePath{profilesText_, name};
                nodePath.insert(nodePath.end(), path.begin(), path.end());
                AddNodePath(nodePath, item.get());
                items_.push_back(std::move(item));
            }
        }
    }
    tvOptions->SetExpanded(root, true);
}

// Walks down from the first top-level node, which is the root added in BuildTree, so that must
// exist first. Each missing level is created.
void TConfigForm::AddNodePath(const std::vector<std::u16string>& path, TOptionItem* item) {
    kit::TreeView::Node node = tvOptions->NodeChildren(nullptr).front();
    for (const std::u16string& part : path) {
        kit::TreeView::Node next = nullptr;
        // No break: when several children share the text, the last one is followed.
        for (kit::TreeView::Node child : tvOptions->NodeChildren(node))
            if (tvOptions->NodeText(child) == part) next = child;
        if (!next) next = tvOptions->Add(node, part);
        node = next;
    }
    // The first item to reach a node keeps it; later items on the same path attach nothing.
    if (item && tvOptions->NodeData(node) == 0)
        tvOptions->SetNodeData(node, reinterpret_cast<intptr_t>(item));
}

TOptionItem* TConfigForm::SelectedItem() {
    kit::TreeView::Node node = tvOptions->Selected();
    if (!node) return nullptr;
    auto* item = reinterpret_cast<TOptionItem*>(tvOptions->NodeData(node));
    // Category nodes carry no data, and items whose store gave no option are treated as unselected
    // too.
    return item && item->Option ? item : nullptr;
}

void TConfigForm::SelectionChanged() {
    // Commit's result is not used: after a refused value the error has been shown and the stored
    // value kept, and the new selection is shown regardless.
    if (pnlEdit->Visible()) Commit();
    ShowItem(SelectedItem());
}

void TConfigForm::ShowItem(TOptionItem* item) {
    current_ = item;
    modified_ = false;
    if (!item) {
        pnlDesc->SetVisible(false);
        pnlCombo->SetVisible(false);
        pnlEdit->SetVisible(false);
        return;
    }
    // Guards the change events that SetText and SetCurrentIndex fire while the editors are filled.
    showing_ = true;
    lblDesc->SetCaption(Translate("config_data." + std::string(item->Row->Name) + "_desc"));
    FitDescription();
    pnlDesc->SetVisible(true);
    TConfigEditor& editor = *item->Editor;
    if (editor.UsesEditBox) {
        edOptions->SetTextAlign(editor.AlignRight ? kit::TextAlign::Right : kit::TextAlign::Left);
        edOptions->setEchoMode(editor.Secret ? QLineEdit::Password : QLineEdit::Normal);
        edOptions->SetText(editor.GetText(*item->Option));
        pnlEdit->SetVisible(true);
        pnlCombo->SetVisible(false);
    } else {
        cbOptions->Clear();
        for (const std::u16string& choice : editor.Choices) cbOptions->Add(choice);
        // An editor with no choices shows no selection (-1).
        cbOptions->SetCurrentIndex(editor.Choices.empty() ? -1 : editor.GetIndex(*item->Option));
        pnlCombo->SetVisible(true);
        pnlEdit->SetVisible(false);
    }
    showing_ = false;
    modified_ = false;
}

void TConfigForm::FitDescription() {
    // A long description (or a longer language) gets the lines it needs, up to half the
    // form, instead of being cut off.
    const int margin = pnlDesc->Height() - lblDesc->Height();
    const int needed = lblDesc->heightForWidth(lblDesc->Width()) + margin;
    const int height = std::clamp(needed, ScaleY(kDescHeight), std::max(ScaleY(kDescHeight),
                                                                        pnlContainer->ClientHeight() / 2));
    if (height != pnlDesc->Height()) pnlDesc->SetHeight(height);
}

void TConfigForm::ChoiceChanged() {
    // A list choice is stored immediately on every change, unlike typed text; changes made by
    // ShowItem itself are ignored.
    if (showing_ || !current_ || current_->Editor->UsesEditBox) return;
    Remember(*current_->Option);
    current_->Editor->SetIndex(*current_->Option, cbOptions->CurrentIndex());
}

// Only the first snapshot of each option is kept, so Cancel restores the value from before the
// form, not an intermediate one.
void TConfigForm::Remember(TZLVNOption& option) {
    for (const auto& [live, before] : originals_)
        if (live == &option) return;
    auto before = std::make_unique<TZLVNOption>();
    before->CopyFrom(option);
    // Modified is carried over alongside CopyFrom so that Cancel restores the flag as well.
    before->Modified = option.Modified;
    originals_.emplace_back(&option, std::move(before));
}

void TConfigForm::Cancel() {
    MenuVibration();
    // Nothing typed or chosen here outlives the form: the store gets back what it had, so
    // that no later save writes it either.
    modified_ = false;
    for (const auto& [live, before] : originals_) {
        live->CopyFrom(*before);
        live->Modified = before->Modified;
    }
    originals_.clear();
    form_->SetModalResult(2);
}

bool TConfigForm::Commit() {
    // Nothing to do counts as success, and so does a list editor, whose choices are already
    // stored.
    if (!current_ || !modified_ || !current_->Editor->UsesEditBox) return true;
    // Cleared before SetText, so any Commit that runs while its question is open finds nothing
    // pending.
    modified_ = false;
    TOptionItem* item = current_;
    Remember(*item->Option);
    if (item->Editor->SetText(*item->Option, edOptions->Text(), form_->Handle())) {
        // Show the stored form (trimmed) of the value.
        ShowItem(item);
        return true;
    }
    // Shows the stored value again in place of the refused text.
    ShowItem(item);
    return false;
}

void TConfigForm::CommitQuietly() {
    if (!current_ || !modified_ || !current_->Editor->UsesEditBox) return;
    modified_ = false;
    std::string text = platform::ToUtf8(edOptions->Text());
    // Validation runs on a UTF-8 copy first so that SetText never raises its question at teardown;
    // invalid text is silently dropped.
    if (current_->Editor->Validate(text) != "OK") return;
    Remember(*current_->Option);
    current_->Editor->SetText(*current_->Option, edOptions->Text(), form_->Handle());
}

void TConfigForm::Save() {
    MenuVibration();
    if (!Commit()) return;
    // Only once the pending text is accepted is the store written; the cleared snapshots make the
    // changes permanent for this form.
    if (TZLVNOptions* options = Options()) options->Save();
    originals_.clear();
    Saved = true;
    form_->SetModalResult(1);
}

kit::MenuItem* TConfigForm::SaveKey() const { return form_->GetMenu()->Item(0); }

// Saved is set only by Save, so closing any other way returns false.
bool TConfigForm::ShowModal() {
    form_->ShowModal();
    return Saved;
}

bool ShowConfigEditor(platform::HWND owner) {
    auto editor = std::make_unique<TConfigForm>();
    const bool saved = editor->ShowModal();
    // Hidden before destruction, which runs CommitQuietly and tears down the tree.
    editor->Form().Hide();
    editor.reset();
    // The owner is raised only when it maps to a visible kit form.
    if (kit::Form* form = kit::Form::FromHandle(owner); form && form->isVisible())
        kit::SetForegroundWindow(owner);
    return saved;
}
