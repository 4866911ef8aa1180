#pragma once
// An owner-drawn push button. Before the button paints, onDrawState gets the draw
// state: 0 normal, 1 disabled, 2 pushed, 3 focused, 4 default button (checked in that
// order: disabled, pushed, focused, default). When the hook answers true it has painted
// the whole button and the kit draws nothing; otherwise the kit draws a plain button.
#include <QAbstractButton>
#include <functional>

#include "kit/ControlWidget.h"

class QPainter;

namespace kit {

class BitBtn : public ControlWidget<QAbstractButton> {
public:
    enum DrawState { Normal = 0, Disabled = 1, Pushed = 2, Focused = 3, Default = 4 };

    explicit BitBtn(Control* parent, const std::string& name = {},
                    const std::u16string& caption = {});

    std::u16string Caption() const override;
    void SetCaption(const std::u16string& caption) override;

    bool IsDefault() const { return default_; }
    void SetDefault(bool isDefault);
    int CurrentDrawState() const;

    // Clicks as a tap would (mouse press, release, click event), when enabled. The
    // action key (Enter) clicks the focused button too.
    void Click();

    std::function<void(Control&)> onClick;
    std::function<bool(BitBtn&, QPainter&, int state)> onDrawState;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    QSize sizeHint() const override;

private:
    bool default_ = false;
};

}  // namespace kit
