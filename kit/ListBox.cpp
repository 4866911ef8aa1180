/*
 * A single-selection list over QListWidget. Rows are edited by index, and indices out of range are
 * ignored, clamped or read as "no current row". Qt's row-change and click signals reach onChange
 * and onClick when these are set.
 */
#include "kit/ListBox.h"

#include "kit/Text.h"

namespace kit {

ListBox::ListBox(Control* parent, const std::string& name) : ControlWidget<QListWidget>(parent) {
    SetName(name);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    SetColor(clWindow);
    QObject::connect(this, &QListWidget::currentRowChanged, this, [this] {
        if (onChange) onChange(*this);
    });
    QObject::connect(this, &QListWidget::itemClicked, this, [this] {
        if (onClick) onClick(*this);
    });
}

int ListBox::Add(const std::u16string& text) {
    addItem(ToQString(text));
    return count() - 1;
}

void ListBox::Insert(int index, const std::u16string& text) {
    // Clamping makes a negative index insert at the top and any index past the end append: index 7
    // in a 3-row list becomes 3.
    insertItem(std::clamp(index, 0, count()), ToQString(text));
}

void ListBox::Delete(int index) {
    if (index < 0 || index >= count()) return;
    // takeItem hands the item's ownership back, so it must be deleted here.
    delete takeItem(index);
}

void ListBox::Clear() { clear(); }

void ListBox::SetItemCount(int n) {
    // A negative count empties the list.
    n = std::max(0, n);
    while (count() > n) delete takeItem(count() - 1);
    while (count() < n) addItem(QString());
}

std::u16string ListBox::ItemText(int index) const {
    const QListWidgetItem* it = item(index);
    return it ? FromQString(it->text()) : std::u16string();
}

void ListBox::SetItemText(int index, const std::u16string& text) {
    if (QListWidgetItem* it = item(index)) it->setText(ToQString(text));
}

void ListBox::SetCurrentIndex(int index) {
    setCurrentRow(index >= 0 && index < count() ? index : -1);
}

void ListBox::ScrollTo(int index) {
    if (QListWidgetItem* it = item(index)) scrollToItem(it);
}

}  // namespace kit
