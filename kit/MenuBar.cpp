#include "kit/MenuBar.h"

#include <QAction>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "kit/Menu.h"
#include "kit/PopupMenu.h"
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
    if (!menu_ || key < 0 || key > 1) return nullptr;
    int seen = 0;
    for (const auto& item : menu_->Items()) {
        if (!item->Visible()) continue;
        if (seen == key) return item.get();
        ++seen;
    }
    return nullptr;
}

void MenuBar::PressKey(int key) {
    MenuItem* item = KeyItem(key);
    if (!item || !item->Enabled()) return;
    if (!item->HasSubmenu()) {
        item->Click();
        return;
    }
    pressed_ = key;
    repaint();
    auto menu = BuildQMenu(item->Items(), this);
    const QSize hint = menu->sizeHint();
    const int x = key == 0 ? 0 : width() - hint.width();
    const QPoint pos = mapToGlobal(QPoint(std::max(0, x), -hint.height()));
    QPointer<MenuBar> self(this);
    QAction* chosen = menu->exec(pos);
    if (!self) return;
    pressed_ = -1;
    update();
    if (chosen) {
        auto* picked = static_cast<MenuItem*>(chosen->data().value<void*>());
        if (picked) picked->Click();
    }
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
    f.setPixelSize(std::max(8, height() * 10 / 20));
    f.setBold(true);
    p.setFont(f);
    for (int key = 0; key < 2; ++key) {
        const QRect area = key == 0 ? QRect(0, 0, width() / 2, height())
                                    : QRect(width() / 2, 0, width() - width() / 2, height());
        if (key == pressed_) p.fillRect(area.adjusted(1, 1, -1, -1), QColor(0x30, 0x60, 0xa0));
        const MenuItem* item = KeyItem(key);
        if (!item) continue;
        p.setPen(item->Enabled() ? Qt::white : QColor(0x90, 0x90, 0x90));
        const QString text = ToQString(item->Caption());
        p.drawText(area.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

void MenuBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    PressKey(e->position().x() < width() / 2 ? 0 : 1);
}

}  // namespace kit
