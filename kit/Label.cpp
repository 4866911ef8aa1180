#include "kit/Label.h"

namespace kit {

Label::Label(Control* parent, const std::string& name, const std::u16string& caption)
    : ControlWidget<QLabel>(parent) {
    SetName(name);
    setTextFormat(Qt::PlainText);
    SetColor(clNone);
    SetCaption(caption);
    ApplyAlignment();
}

std::u16string Label::Caption() const {
    const QString t = text();
    return std::u16string(reinterpret_cast<const char16_t*>(t.utf16()),
                          static_cast<size_t>(t.size()));
}

void Label::SetCaption(const std::u16string& caption) {
    setText(QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())));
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
