#pragma once
// A check box with a caption.
#include <QCheckBox>
#include <functional>

#include "kit/ControlWidget.h"

namespace kit {

class CheckBox : public ControlWidget<QCheckBox> {
public:
    explicit CheckBox(Control* parent, const std::string& name = {},
                      const std::u16string& caption = {});

    std::u16string Caption() const override;
    void SetCaption(const std::u16string& caption) override;
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }

    std::function<void(Control&)> onClick;  // toggled by the user

protected:
    void FontChanged() override;
};

}  // namespace kit
