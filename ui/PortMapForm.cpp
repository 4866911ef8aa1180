/*
 * Shows the stored port mappings in a three-column list and routes the menu, the right-click popup
 * and a click on a row to add, edit and remove. Every add, edit or remove ends in
 * RefreshMappingList, which reloads all mappings from the registry and rebuilds the rows in the
 * same order, so row i and Mappings[i] stay paired. Add and edit run a TPortMappingEditForm
 * modally. Only when that form reports SaveAnswer is its mapping checked once more against the
 * registry and written.
 */
#include "ui/PortMapForm.h"

#include <QCursor>

#include "core/Questions.h"
#include "core/Translator.h"
#include "kit/Form.h"
#include "kit/ListView.h"
#include "kit/Menu.h"
#include "kit/Panel.h"
#include "kit/PopupMenu.h"
#include "platform/Text.h"
#include "ui/PortMappingEditForm.h"

namespace {

constexpr kit::Color kWhite = 0xFFFFFF;

}  // namespace

TPortMapForm::TPortMapForm() {
    form_ = std::make_unique<kit::Form>("PortMapForm", u"Port Mappings");
    form_->SetMenu(NewDialogMenu({u"Mapping", u"(", u"Add", u"Edit", u"Remove", u")", u"Close"},
                                 {{"miMapping", 0}, {"miAdd", 1}, {"miEdit", 2}, {"miRemove", 3},
                                  {"miClose", 4}},
                                 "portmappings_menu_MainMenu"));
    kit::Menu* menu = form_->GetMenu();
    // Handlers are attached by the index given beside each name in the map passed to
    // NewDialogMenu, so 1 to 4 are Add, Edit, Remove and Close, and the Mapping entry at 0 gets
    // none.
    menu->Item(1)->onClick = [this](kit::MenuItem&) { MenuFeedback(); AddMapping(); };
    menu->Item(2)->onClick = [this](kit::MenuItem&) { MenuFeedback(); EditMapping(); };
    menu->Item(3)->onClick = [this](kit::MenuItem&) { MenuFeedback(); RemoveMapping(); };
    menu->Item(4)->onClick = [this](kit::MenuItem&) { MenuFeedback(); form_->PostClose(); };
    form_->onKeyPress = [this](int key) {
        if (key != Qt::Key_Escape) return false;
        // Escape goes through the Close item, so it gives the same feedback and close as choosing
        // Close.
        form_->GetMenu()->Find("miClose")->Click();
        return true;
    };

    std::unique_ptr<kit::Menu> popup = NewDialogMenu(
        {u"Add", u"Edit", u"Remove"}, {{"miPAdd", 0}, {"miPEdit", 1}, {"miPRemove", 2}},
        "portmappings_menu_PopupMenu");
    popup->Name = "PopupMenu";
    popup->Item(0)->onClick = [this](kit::MenuItem&) { MenuFeedback(); AddMapping(); };
    popup->Item(1)->onClick = [this](kit::MenuItem&) { MenuFeedback(); EditMapping(); };
    popup->Item(2)->onClick = [this](kit::MenuItem&) { MenuFeedback(); RemoveMapping(); };
    popup_ = std::make_unique<kit::PopupMenu>(std::move(popup));

    pnlContainer = new kit::Panel(form_.get(), "pnlContainer");
    pnlContainer->SetBounds(72, 56, 240, 180);
    pnlContainer->SetColor(kWhite);
    ImgBottom = NewDialogStrip(pnlContainer, "ImgBottom", false);
    ImgTop = NewDialogStrip(pnlContainer, "ImgTop", true);
    lvMappings = new kit::ListView(pnlContainer, "lvMappings");
    lvMappings->SetBounds(0, 20, 240, 140);
    lvMappings->SetAlign(kit::Align::Client);
    lvMappings->SetFontHeight(12);
    lvMappings->SetColor(kit::clWindow);
    lvMappings->AddColumn(u"Name", 55);
    lvMappings->AddColumn(u"Local", 60);
    lvMappings->AddColumn(u"Destination", 105);
    lvMappings->onMouseDown = [this](kit::Control&, int button, int, int) {
        // Only the right button opens the popup, at the cursor's screen position; a click reaches
        // onClick below, which edits the selected row.
        if (button == Qt::RightButton) popup_->Popup(QCursor::pos(), form_.get());
    };
    lvMappings->onClick = [this](kit::Control&) { EditMapping(); };

    FinishDialogContainer(*form_, pnlContainer, "portmappings", ImgTop, ImgBottom);
    TranslateColumns(*lvMappings, "portmappings",
                     {"column_name", "column_local", "column_destination"});
    StretchColumnsOnResize(*lvMappings);
    form_->onShow = [this](kit::Control&) { form_->BringToFront(); };
    // Fills the list before the form is first shown.
    RefreshMappingList();
}

TPortMapForm::~TPortMapForm() = default;

void TPortMapForm::RefreshMappingList() {
    TWaitCursor wait;
    // Reloaded from the registry on each refresh, so entries written elsewhere since the last
    // refresh also appear.
    Mappings = LoadPortMappings();
    std::vector<TListRow> rows;
    rows.reserve(Mappings.size());
    for (const TPortMapping& m : Mappings) {
        rows.push_back({platform::Widen(m.Name),
                        platform::Widen(m.Protocol + ":" + std::to_string(m.Port)),
                        platform::Widen(m.InternalName + ":" + std::to_string(m.InternalPort))});
    }
    UpdateListRows(*lvMappings, shown_, rows);
}

void TPortMapForm::SaveFromEditor(const TPortMappingEditForm& editor) {
    const TPortMapping m = editor.Mapping();
    // The registry may have changed while the editor was open: checked again against what
    // it holds now, so that nothing is written over.
    std::string other;
    const TMappingError conflict = FindMappingConflict(
        LoadPortMappings(), m, editor.Editing() ? &m.Name : nullptr, &other);
    if (conflict != TMappingError::None) {
        ShowQuestion(form_->Handle(), MappingErrorText(conflict, other), Translate("common.ok"),
                     {}, true, Translate("common.error"));
        return;
    }
    // A false result means the values failed SavePortMapping's own checks, and the user is told.
    if (!SavePortMapping(m.Name, m.Port, m.Protocol, m.InternalName, m.InternalPort, m.IsEnabled))
        ShowQuestion(form_->Handle(), Translate("portmappingedit.error_not_saved"),
                     Translate("common.ok"), {}, true, Translate("common.error"));
}

void TPortMapForm::AddMapping() {
    auto editor = std::make_unique<TPortMappingEditForm>();
    editor->StartNew();
    editor->SetStoredMappings(Mappings);
    editor->ShowModal();
    // The editor is hidden before the list is brought forward; the editor object is freed when it
    // leaves scope.
    editor->Form().Hide();
    form_->BringToFront();
    if (editor->SaveAnswer) SaveFromEditor(*editor);
    // Refreshed after Cancel too, so anything written in the meantime shows.
    RefreshMappingList();
}

void TPortMapForm::EditMapping() {
    const int row = lvMappings->Selected();
    // A row outside Mappings, a negative one included, makes Edit do nothing.
    if (row < 0 || row >= static_cast<int>(Mappings.size())) return;
    auto editor = std::make_unique<TPortMappingEditForm>();
    editor->StartEdit(Mappings[static_cast<size_t>(row)]);
    editor->SetStoredMappings(Mappings);
    editor->ShowModal();
    editor->Form().Hide();
    form_->BringToFront();
    if (editor->SaveAnswer) SaveFromEditor(*editor);
    RefreshMappingList();
}

void TPortMapForm::RemoveMapping() {
    const int row = lvMappings->Selected();
    if (row >= 0 && row < static_cast<int>(Mappings.size()))
        RemovePortMapping(Mappings[static_cast<size_t>(row)].Name);
    RefreshMappingList();
}

void TPortMapForm::ShowModal() { form_->ShowModal(); }

void ShowPortMappings(platform::HWND owner) {
    // The form goes with `window` on every path, an error while showing included.
    auto window = std::make_unique<TPortMapForm>();
    window->ShowModal();
    window->Form().Hide();
    // The owner is brought forward only when it is a known form that is still visible.
    if (kit::Form* form = kit::Form::FromHandle(owner); form && form->isVisible())
        kit::SetForegroundWindow(owner);
}
