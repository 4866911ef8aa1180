#pragma once
// A single-column list of texts with one current line.
#include <QListWidget>
#include <functional>

#include "kit/ControlWidget.h"

namespace kit {

class ListBox : public ControlWidget<QListWidget> {
public:
    explicit ListBox(Control* parent, const std::string& name = {});

    int Add(const std::u16string& text);
    void Insert(int index, const std::u16string& text);  // index past the end appends
    void Delete(int index);
    void Clear();
    int Count() const { return count(); }

    int ItemCount() const override { return count(); }
    void SetItemCount(int n) override;
    std::u16string ItemText(int index) const override;
    void SetItemText(int index, const std::u16string& text) override;

    int CurrentIndex() const { return currentRow(); }  // -1 for none
    void SetCurrentIndex(int index);
    // Keeps `index` in view (used to follow the last line of a log).
    void ScrollTo(int index);

    std::function<void(Control&)> onChange;
    std::function<void(Control&)> onClick;
};

}  // namespace kit
