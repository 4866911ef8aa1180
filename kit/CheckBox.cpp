#include "kit/CheckBox.h"

#include "kit/Text.h"

namespace kit {

CheckBox::CheckBox(Control* parent, const std::string& name, const std::u16string& caption)
    : ControlWidget<QCheckBox>(parent) {
    SetName(name);
    SetCaption(caption);
    SetColor(clNone);
    QObject::connect(this, &QCheckBox::clicked, this, [this] {
        if (onClick) onClick(*this);
    });
}

std::u16string CheckBox::Caption() const { return FromQString(text()); }

void CheckBox::SetCaption(const std::u16string& caption) { setText(ToQString(caption)); }

}  // namespace kit
