#include "kit/ComboBox.h"

#include "kit/Text.h"

namespace kit {

ComboBox::ComboBox(Control* parent, const std::string& name) : ControlWidget<QComboBox>(parent) {
    SetName(name);
    setEditable(false);
    SetColor(clWindow);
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

void ComboBox::SetCurrentIndex(int index) {
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

}  // namespace kit
