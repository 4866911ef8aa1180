/*
 * A non-editable drop-down whose list stays inside the window's client area. showPopup widens the
 * list to fit its widest item, lets Qt open it, then shrinks and moves the popup window into
 * PopupArea. Items are added, resized and renamed by index. Indexes out of range are ignored or
 * turned into no selection. Each change of the current index reaches onChange.
 */
#include "kit/ComboBox.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QListView>
#include <QScrollBar>
#include <algorithm>

#include "kit/Form.h"
#include "kit/Text.h"

namespace kit {

ComboBox::ComboBox(Control* parent, const std::string& name) : ControlWidget<QComboBox>(parent) {
    SetName(name);
    setEditable(false);
    SetColor(clWindow);
    // Long items wrap onto more lines instead of being cut or scrolled sideways.
    if (auto* list = qobject_cast<QListView*>(view())) {
        list->setWordWrap(true);
        list->setUniformItemSizes(false);
        list->setTextElideMode(Qt::ElideNone);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // currentIndexChanged also fires for changes made in code, such as SetCurrentIndex or Clear,
    // so onChange runs for those too.
    QObject::connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (onChange) onChange(*this);
    });
}

int ComboBox::Add(const std::u16string& text) {
    addItem(ToQString(text));
    return count() - 1;
}

void ComboBox::Clear() { clear(); }

void ComboBox::SetItemCount(int n) {
    // A negative count empties the list. New items start with empty text.
    n = std::max(0, n);
    while (count() > n) removeItem(count() - 1);
    while (count() < n) addItem(QString());
}

std::u16string ComboBox::ItemText(int index) const {
    if (index < 0 || index >= count()) return {};
    return FromQString(itemText(index));
}

void ComboBox::SetItemText(int index, const std::u16string& text) {
    if (index < 0 || index >= count()) return;
    setItemText(index, ToQString(text));
}

QRect ComboBox::PopupArea() const {
    const QWidget* top = window();
    int height = top->height();
    // For a form, the client height is used, so the popup does not cover space below the client
    // area.
    if (const auto* form = dynamic_cast<const Form*>(top)) height = form->ClientHeight();
    return QRect(top->mapToGlobal(QPoint(0, 0)), QSize(top->width(), std::max(1, height)));
}

void ComboBox::showPopup() {
    const QRect area = PopupArea();
    QAbstractItemView* list = view();
    const QFontMetrics fm(list->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    // Room for the item's margins, the frame and a scroll bar next to the text.
    const int needed = widest + 4 * fm.averageCharWidth() + list->verticalScrollBar()->sizeHint().width();
    // Example: with a box 100 wide, 300 needed and an area 240 wide, the minimum width becomes
    // 240.
    list->setMinimumWidth(std::min(std::max(width(), needed), area.width()));
    QComboBox::showPopup();
    QWidget* popup = list->window();
    // When the list has no window of its own, there is nothing to fit.
    if (!popup || popup == window()) return;
    // The list's frame comes on top of its minimum width.
    if (const int excess = popup->width() - area.width(); excess > 0) {
        list->setMinimumWidth(std::max(0, list->minimumWidth() - excess));
        popup->setMinimumWidth(0);
    }
    QRect g = popup->geometry();
    g.setWidth(std::min(g.width(), area.width()));
    g.setHeight(std::min(g.height(), area.height()));
    // The width is already no wider than the area, so the clamp's upper bound is never below its
    // lower bound.
    g.moveLeft(std::clamp(g.left(), area.left(), area.right() + 1 - g.width()));
    g.moveTop(std::clamp(g.top(), area.top(), area.bottom() + 1 - g.height()));
    popup->setGeometry(g);
}

void ComboBox::SetCurrentIndex(int index) {
    // Any index out of range selects nothing.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

}  // namespace kit
