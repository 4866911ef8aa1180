#pragma once
// Popup menus: a menu (or the submenu of one item) shown at a screen point. Popups
// run a nested event loop until an item is chosen or the popup is dismissed; messages
// and timers keep being dispatched meanwhile.
#include <memory>
#include <vector>

#include "kit/Menu.h"

class QMenu;
class QPoint;
class QWidget;

namespace kit {

// The Qt menu for these items (visible ones only; disabled, checked and separator
// states carried over); choosing an entry runs MenuItem::Click.
std::unique_ptr<QMenu> BuildQMenu(const std::vector<std::unique_ptr<MenuItem>>& items,
                                  QWidget* parent);

class PopupMenu {
public:
    explicit PopupMenu(std::unique_ptr<Menu> menu) : menu_(std::move(menu)) {}

    Menu& GetMenu() { return *menu_; }
    // Shows the whole menu at a global position; returns the chosen item or nullptr.
    MenuItem* Popup(const QPoint& globalPos, QWidget* parent = nullptr);

private:
    std::unique_ptr<Menu> menu_;
};

// Shows the submenu of `item` at a global position; the chosen item or nullptr.
MenuItem* PopupSubmenu(MenuItem& item, const QPoint& globalPos, QWidget* parent);

}  // namespace kit
