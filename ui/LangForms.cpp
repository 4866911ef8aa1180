// The kit-facing operations of the languages object: captions, list items, whole forms
// and menus.
#include "kit/Control.h"
#include "kit/Menu.h"
#include "ui/Languages.h"

namespace {

// Walks the tree depth first, adding each child before its own descendants; the control passed in
// is not added itself. The setters hold the raw child pointer, so the refs are usable only while
// the controls exist.
void Collect(kit::Control* control, std::vector<TLangControlRef>& out) {
    for (kit::Control* child : control->Children()) {
        TLangControlRef ref;
        ref.Name = LangNormalize(child->Name());
        // Taken once at collection time: a list that is empty now has its caption set, not its
        // items.
        ref.HasItems = child->ItemCount() > 0;
        ref.SetCaption = [child](const std::u16string& text) { child->SetCaption(text); };
        ref.SetItems = [child](const std::vector<std::u16string>& lines) {
            child->SetItemCount(static_cast<int>(lines.size()));
            for (size_t i = 0; i < lines.size(); ++i)
                child->SetItemText(static_cast<int>(i), lines[i]);
        };
        out.push_back(std::move(ref));
        Collect(child, out);
    }
}

}  // namespace

void TZLVNLanguages::TranslateControl(kit::Control* control, const std::string& key) {
    if (control) control->SetCaption(Translate(key));
}

void TZLVNLanguages::TranslateItems(kit::Control* control, const std::string& key) {
    if (!control) return;
    const std::vector<std::u16string> lines = SplitLines(Translate(key));
    control->SetItemCount(static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) control->SetItemText(static_cast<int>(i), lines[i]);
}

void TZLVNLanguages::TranslateForm(const std::string& prefix,
                                   const std::vector<kit::Control*>& forms) {
    for (kit::Control* form : forms) {
        if (!form) continue;
        std::vector<TLangControlRef> controls;
        Collect(form, controls);
        // Each form is translated from its own section, named from the prefix and the form's name.
        TranslateControls(prefix, form->Name(), controls);
    }
}

std::unique_ptr<kit::Menu> TZLVNLanguages::NewTranslatedMenu(
    const std::vector<std::u16string>& menuTemplate, const std::vector<TLangMenu>& names,
    const std::string& prefix) {
    std::unique_ptr<kit::Menu> menu =
        kit::Menu::FromTemplate(TranslateMenuTemplate(menuTemplate, names, prefix));
    // Items are matched by the same index TranslateMenuTemplate counts; an index the menu lacks is
    // skipped.
    for (const TLangMenu& name : names)
        if (kit::MenuItem* item = menu->Item(name.Index)) item->Name = name.Name;
    return menu;
}
