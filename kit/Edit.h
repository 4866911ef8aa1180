#pragma once
// A single-line edit box. onChange follows every change of the text (typed or set);
// onEnter is the Enter key.
#include <QLineEdit>
#include <functional>

#include "kit/ControlWidget.h"
#include "kit/Label.h"

namespace kit {

class Edit : public ControlWidget<QLineEdit> {
public:
    explicit Edit(Control* parent, const std::string& name = {});

    std::u16string Caption() const override;
    void SetCaption(const std::u16string& text) override;
    std::u16string Text() const { return Caption(); }
    void SetText(const std::u16string& text) { SetCaption(text); }

    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }
    void SetTextAlign(TextAlign align);

    std::function<void(Control&)> onChange;
    std::function<void(Control&)> onEnter;
};

}  // namespace kit
