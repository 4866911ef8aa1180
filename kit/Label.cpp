/*
 * Wraps a QLabel that shows plain text, so markup in a caption shows literally; captions pass
 * through ToQString and FromQString. Alignment is kept in textAlign_ and reapplied by
 * ApplyAlignment whenever alignment or wrapping changes.
 */
#include "kit/Label.h"

#include "kit/Text.h"

namespace kit {

Label::Label(Control* parent, const std::string& name, const std::u16string& caption)
    : ControlWidget<QLabel>(parent) {
    SetName(name);
    setTextFormat(Qt::PlainText);
    SetColor(clNone);
    SetCaption(caption);
    // Applies the default Left alignment once, so a new label already sits at the top.
    ApplyAlignment();
}

std::u16string Label::Caption() const {
    return FromQString(text());
}

void Label::SetCaption(const std::u16string& caption) {
    setText(ToQString(caption));
}

void Label::SetTextAlign(TextAlign align) {
    textAlign_ = align;
    ApplyAlignment();
}

void Label::SetWordWrap(bool wrap) {
    setWordWrap(wrap);
    ApplyAlignment();
}

void Label::ApplyAlignment() {
    Qt::Alignment h = textAlign_ == TextAlign::Center  ? Qt::AlignHCenter
                      : textAlign_ == TextAlign::Right ? Qt::AlignRight
                                                       : Qt::AlignLeft;
    // A single line sits at the top like the phone's static text; wrapped text too.
    setAlignment(h | Qt::AlignTop);
}

}  // namespace kit
