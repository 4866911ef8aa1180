#pragma once
// A read-only drop-down list: the user picks one of the items, never types.
#include <QComboBox>
#include <QRect>
#include <functional>

#include "kit/ControlWidget.h"

namespace kit {

class ComboBox : public ControlWidget<QComboBox> {
public:
    explicit ComboBox(Control* parent, const std::string& name = {});

    int Add(const std::u16string& text);
    void Clear();
    int Count() const { return count(); }

    int ItemCount() const override { return count(); }
    void SetItemCount(int n) override;
    std::u16string ItemText(int index) const override;
    void SetItemText(int index, const std::u16string& text) override;

    int CurrentIndex() const { return currentIndex(); }  // -1 for none
    void SetCurrentIndex(int index);                     // out of range: none

    std::function<void(Control&)> onChange;

    // The open list is as wide as its longest entry and lies inside the window above the
    // soft-key bar; an entry wider than that wraps instead of being cut.
    void showPopup() override;
    // Where the open list may lie, global: the window's client area.
    QRect PopupArea() const;
};

}  // namespace kit
