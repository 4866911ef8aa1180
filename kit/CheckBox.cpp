#include "kit/CheckBox.h"

#include "kit/Text.h"

namespace kit {

CheckBox::CheckBox(Control* parent, const std::string& name, const std::u16string& caption)
    : ControlWidget<QCheckBox>(parent) {
    SetName(name);
    SetCaption(caption);
    SetColor(clNone);
    FontChanged();
    QObject::connect(this, &QCheckBox::clicked, this, [this] {
        if (onClick) onClick(*this);
    });
}

void CheckBox::FontChanged() {
    // The box grows with the text, so that it stays a finger's size on dense screens.
    const int side = std::max(10, FontHeight());
    setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(side));
}

std::u16string CheckBox::Caption() const { return FromQString(text()); }

void CheckBox::SetCaption(const std::u16string& caption) { setText(ToQString(caption)); }

}  // namespace kit
