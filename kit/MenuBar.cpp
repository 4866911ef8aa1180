/*
 * Paints the two soft keys and turns taps into menu actions. KeyItem counts only visible top-level
 * items. KeyWorks greys a key whose item is disabled or whose submenu shows nothing. PressKey
 * either runs the item's command or opens its submenu through MenuPopup::Exec. When a popup is
 * ended by the other key, that key is pressed next in the same loop, so one tap moves straight
 * from one key's menu to the other's.
 */
#include "kit/MenuBar.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "kit/Menu.h"
#include "kit/MenuPopup.h"
#include "kit/Text.h"

namespace kit {

MenuBar::MenuBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SoftKeyBar"));
    setFocusPolicy(Qt::NoFocus);
}

void MenuBar::SetMenu(Menu* menu) {
    menu_ = menu;
    update();
}

MenuItem* MenuBar::KeyItem(int key) const {
    // Only keys 0 and 1 exist; any other number yields no item.
    if (!menu_ || key < 0 || key > 1) return nullptr;
    int seen = 0;
    for (const auto& item : menu_->Items()) {
        if (!item->Visible()) continue;
        if (seen == key) return item.get();
        ++seen;
    }
    return nullptr;
}

bool MenuBar::KeyWorks(int key) const {
    const MenuItem* item = KeyItem(key);
    if (!item || !item->Enabled()) return false;
    return !item->HasSubmenu() || MenuPopup::ShowsAnything(item->Items());
}

void MenuBar::PressKey(int key) {
    while (key >= 0) key = PressOnce(key);
}

int MenuBar::PressOnce(int key) {
    if (!KeyWorks(key)) return -1;
    MenuItem* item = KeyItem(key);
    if (!item->HasSubmenu()) {
        item->Click();
        return -1;
    }
    pressed_ = key;
    // repaint draws the pressed highlight at once, before Exec blocks in its popup loop.
    repaint();
    // Exec runs a nested event loop in which this bar can be destroyed; the QPointer is null then,
    // and nothing more may touch the bar.
    QPointer<MenuBar> self(this);
    const MenuPopup::Result result =
        key == 0 ? MenuPopup::Exec(item->Items(), mapToGlobal(QPoint(0, 0)),
                                   MenuPopup::Anchor::AboveLeft, this)
                 : MenuPopup::Exec(item->Items(), mapToGlobal(QPoint(width(), 0)),
                                   MenuPopup::Anchor::AboveRight, this);
    if (!self) return -1;
    pressed_ = -1;
    update();
    if (result.chosen) {
        result.chosen->Click();
        return -1;
    }
    // The same key closes its menu; the other key goes on to its own menu or command.
    return result.softKey >= 0 && result.softKey != key ? result.softKey : -1;
}

void MenuBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(0x5a, 0x5a, 0x5a));
    bg.setColorAt(1, QColor(0x1e, 0x1e, 0x1e));
    p.fillRect(rect(), bg);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(width() / 2, 4, width() / 2, height() - 5);
    QFont f = font();
    // Text is half the bar's height, with a floor of 8 pixels: a 30-pixel bar gives 15-pixel text.
    f.setPixelSize(std::max(8, height() * 10 / 20));
    f.setBold(true);
    p.setFont(f);
    for (int key = 0; key < 2; ++key) {
        // The right key takes the odd pixel: a width of 241 gives halves of 120 and 121.
        const QRect area = key == 0 ? QRect(0, 0, width() / 2, height())
                                    : QRect(width() / 2, 0, width() - width() / 2, height());
        if (key == pressed_) p.fillRect(area.adjusted(1, 1, -1, -1), QColor(0x30, 0x60, 0xa0));
        const MenuItem* item = KeyItem(key);
        if (!item) continue;
        p.setPen(KeyWorks(key) ? Qt::white : QColor(0x90, 0x90, 0x90));
        const QString text = ToQString(item->Caption());
        p.drawText(area.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

void MenuBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    PressKey(e->position().x() < width() / 2 ? 0 : 1);
}

}  // namespace kit
