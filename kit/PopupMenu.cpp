#include "kit/PopupMenu.h"

#include <QPoint>

#include "kit/MenuPopup.h"

namespace kit {
namespace {

MenuItem* Run(const std::vector<std::unique_ptr<MenuItem>>& items, const QPoint& pos) {
    MenuItem* item = MenuPopup::Exec(items, pos, MenuPopup::Anchor::TopLeft).chosen;
    // The popup is gone before the command runs, so a command may open a dialog.
    if (item) item->Click();
    return item;
}

}  // namespace

MenuItem* PopupMenu::Popup(const QPoint& globalPos, QWidget*) {
    return Run(menu_->Items(), globalPos);
}

MenuItem* PopupSubmenu(MenuItem& item, const QPoint& globalPos, QWidget*) {
    return Run(item.Items(), globalPos);
}

}  // namespace kit
