#pragma once
// A text label: font height and weight, text colour, background colour (clNone lets
// the parent show through), horizontal alignment and word wrap.
#include <QLabel>

#include "kit/ControlWidget.h"

namespace kit {

enum class TextAlign { Left, Center, Right };

class Label : public ControlWidget<QLabel> {
public:
    explicit Label(Control* parent, const std::string& name = {},
                   const std::u16string& caption = {});

    std::u16string Caption() const override;
    void SetCaption(const std::u16string& caption) override;

    TextAlign GetTextAlign() const { return textAlign_; }
    void SetTextAlign(TextAlign align);
    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool wrap);

private:
    void ApplyAlignment();
    TextAlign textAlign_ = TextAlign::Left;
};

}  // namespace kit
