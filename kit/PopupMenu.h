#pragma once
// Popup menus: a menu (or the submenu of one item) shown at a point of the phone screen
// (see MenuPopup). The popup runs a nested event loop until an item is chosen or the
// popup is dismissed; messages and timers keep being dispatched meanwhile.
#include <memory>

#include "kit/Menu.h"

class QPoint;
class QWidget;

namespace kit {

class PopupMenu {
public:
    explicit PopupMenu(std::unique_ptr<Menu> menu) : menu_(std::move(menu)) {}

    Menu& GetMenu() { return *menu_; }
    // Shows the whole menu at a global position and runs the chosen item's command once
    // the popup is gone; returns the chosen item or nullptr.
    MenuItem* Popup(const QPoint& globalPos, QWidget* parent = nullptr);

private:
    std::unique_ptr<Menu> menu_;
};

// Shows the submenu of `item` at a global position; the chosen item (already run) or nullptr.
MenuItem* PopupSubmenu(MenuItem& item, const QPoint& globalPos, QWidget* parent);

}  // namespace kit
