/*
 * Implements the owner-drawn button. A tap, Click and the Enter key all go through
 * QAbstractButton::clicked to onClick. Each paint asks CurrentDrawState which state to pass to
 * onDrawState, and a style-drawn push button is the fallback. SetDefault only stores the flag and
 * repaints, because the flag matters only for drawing.
 */
#include "kit/BitBtn.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "kit/Text.h"

namespace kit {

BitBtn::BitBtn(Control* parent, const std::string& name, const std::u16string& caption)
    : ControlWidget<QAbstractButton>(parent) {
    SetName(name);
    SetCaption(caption);
    setFocusPolicy(Qt::StrongFocus);
    // The button is the connection's context, so the connection ends when the button is destroyed.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (onClick) onClick(*this);
    });
}

std::u16string BitBtn::Caption() const {
    return FromQString(text());
}

void BitBtn::SetCaption(const std::u16string& caption) {
    setText(ToQString(caption));
}

void BitBtn::SetDefault(bool isDefault) {
    default_ = isDefault;
    update();
}

int BitBtn::CurrentDrawState() const {
    if (!isEnabled()) return Disabled;
    if (isDown()) return Pushed;
    // The window's focus control, also while the window itself is not the active one.
    if (Control::Focused()) return DrawState::Focused;
    if (default_) return Default;
    return Normal;
}

void BitBtn::Click() {
    if (isEnabled()) click();
}

void BitBtn::paintEvent(QPaintEvent*) {
    {
        QPainter p(this);
        if (onDrawState && onDrawState(*this, p, CurrentDrawState())) return;
    }
    QStylePainter sp(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.text = text();
    if (isDown()) opt.state |= QStyle::State_Sunken;
    else opt.state |= QStyle::State_Raised;
    if (default_) opt.features |= QStyleOptionButton::DefaultButton;
    sp.drawControl(QStyle::CE_PushButton, opt);
}

void BitBtn::keyPressEvent(QKeyEvent* e) {
    // Auto-repeats are ignored, so holding Enter clicks only once.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        Click();
        e->accept();
        return;
    }
    ControlWidget<QAbstractButton>::keyPressEvent(e);
}

QSize BitBtn::sizeHint() const { return QSize(32, 32); }

}  // namespace kit
