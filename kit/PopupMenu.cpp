#include "kit/PopupMenu.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

#include "kit/Text.h"

namespace kit {
namespace {

void Fill(QMenu* menu, const std::vector<std::unique_ptr<MenuItem>>& items) {
    for (const auto& holder : items) {
        MenuItem* item = holder.get();
        if (!item->Visible()) continue;
        if (item->IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        if (item->HasSubmenu()) {
            QMenu* sub = menu->addMenu(ToQString(item->Caption()));
            sub->setObjectName(QString::fromStdString(item->Name));
            sub->setEnabled(item->Enabled());
            Fill(sub, item->Items());
            continue;
        }
        QAction* action = menu->addAction(ToQString(item->Caption()));
        action->setObjectName(QString::fromStdString(item->Name));
        action->setEnabled(item->Enabled());
        action->setCheckable(item->Checked());
        action->setChecked(item->Checked());
        action->setData(QVariant::fromValue(static_cast<void*>(item)));
    }
}

MenuItem* Run(QMenu& menu, const QPoint& pos) {
    QAction* chosen = menu.exec(pos);
    if (!chosen) return nullptr;
    auto* item = static_cast<MenuItem*>(chosen->data().value<void*>());
    // The popup is gone before the command runs, so a command may open a dialog.
    if (item) item->Click();
    return item;
}

}  // namespace

std::unique_ptr<QMenu> BuildQMenu(const std::vector<std::unique_ptr<MenuItem>>& items,
                                  QWidget* parent) {
    // No Qt parent: the caller owns the popup, also if the parent window goes first.
    auto menu = std::make_unique<QMenu>();
    if (parent) menu->setFont(parent->font());
    Fill(menu.get(), items);
    return menu;
}

MenuItem* PopupMenu::Popup(const QPoint& globalPos, QWidget* parent) {
    auto menu = BuildQMenu(menu_->Items(), parent);
    return Run(*menu, globalPos);
}

MenuItem* PopupSubmenu(MenuItem& item, const QPoint& globalPos, QWidget* parent) {
    auto menu = BuildQMenu(item.Items(), parent);
    return Run(*menu, globalPos);
}

}  // namespace kit
