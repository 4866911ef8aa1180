/*
 * Builds and runs menu trees. FromTemplate turns a flat list of captions into items, each owned by
 * its parent item or by the menu's top list, while all_ keeps an unowned pointer to every item in
 * template order so that Item and Find reach any depth. Setters call the menu's onChanged only on
 * a real change. Click prefers the item's own handler to the menu's.
 */
#include "kit/Menu.h"

namespace kit {

MenuItem::MenuItem(Menu* menu, MenuItem* parent, int index)
    : menu_(menu), parent_(parent), index_(index) {}

void MenuItem::Changed() {
    if (menu_ && menu_->onChanged) menu_->onChanged();
}

void MenuItem::SetCaption(const std::u16string& caption) {
    if (caption_ == caption) return;
    caption_ = caption;
    Changed();
}

void MenuItem::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Changed();
}

void MenuItem::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed();
}

void MenuItem::SetChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    Changed();
}

bool MenuItem::Click() {
    if (separator_ || HasSubmenu() || !enabled_ || !visible_) return false;
    if (onClick) {
        onClick(*this);
        return true;
    }
    if (menu_ && menu_->onClick) {
        menu_->onClick(*this);
        return true;
    }
    return false;
}

Menu::Menu() = default;
Menu::~Menu() = default;

std::unique_ptr<Menu> Menu::FromTemplate(const std::vector<std::u16string>& captions) {
    auto menu = std::make_unique<Menu>();
    std::vector<MenuItem*> open;  // items whose submenu is being filled
    MenuItem* last = nullptr;
    for (const std::u16string& text : captions) {
        if (text == u"(") {
            // A "(" with no item before it opens nothing and is dropped.
            if (last) open.push_back(last);
            continue;
        }
        if (text == u")") {
            if (!open.empty()) {
                // After ")" the closed submenu's owner becomes last again, so a following "("
                // reopens that same item's submenu.
                last = open.back();
                open.pop_back();
            }
            continue;
        }
        MenuItem* parent = open.empty() ? nullptr : open.back();
        // The index is the count so far: for "File", "(", "Open", ")", "-" the items are File 0,
        // Open 1 and the separator 2.
        auto item = std::make_unique<MenuItem>(menu.get(), parent, menu->Count());
        // Tested before the prefix rule, so a lone "-" is a separator and not an unchecked item
        // with an empty caption.
        if (text == u"-") {
            item->separator_ = true;
            item->caption_ = text;
        } else if (!text.empty() && (text[0] == u'+' || text[0] == u'-')) {
            item->checked_ = text[0] == u'+';
            item->caption_ = text.substr(1);
        } else {
            item->caption_ = text;
        }
        last = item.get();
        menu->all_.push_back(last);
        (parent ? parent->items_ : menu->top_).push_back(std::move(item));
    }
    return menu;
}

MenuItem* Menu::Item(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return all_[static_cast<size_t>(index)];
}

MenuItem* Menu::Find(const std::string& name) const {
    for (MenuItem* item : all_)
        if (item->Name == name) return item;
    return nullptr;
}

}  // namespace kit
