/*
 * Builds the single-line edit control on QLineEdit and maps its signals to onChange and onEnter.
 */
#include "kit/Edit.h"

#include "kit/Text.h"

namespace kit {

Edit::Edit(Control* parent, const std::string& name) : ControlWidget<QLineEdit>(parent) {
    SetName(name);
    SetColor(clWindow);
    // textChanged also fires for setText, so SetCaption triggers onChange as well.
    QObject::connect(this, &QLineEdit::textChanged, this, [this] {
        if (onChange) onChange(*this);
    });
    QObject::connect(this, &QLineEdit::returnPressed, this, [this] {
        if (onEnter) onEnter(*this);
    });
}

std::u16string Edit::Caption() const { return FromQString(text()); }

void Edit::SetCaption(const std::u16string& text) { setText(ToQString(text)); }

void Edit::SetTextAlign(TextAlign align) {
    // Every alignment choice keeps the text vertically centred.
    setAlignment((align == TextAlign::Center  ? Qt::AlignHCenter
                  : align == TextAlign::Right ? Qt::AlignRight
                                              : Qt::AlignLeft) |
                 Qt::AlignVCenter);
}

}  // namespace kit
