/*
 * Paints in three layers: the background colour unless it is clNone, then the onPaint hook, then
 * the optional frame, so the hook's drawing never covers the frame.
 */
#include "kit/Panel.h"

#include <QPainter>

namespace kit {

Panel::Panel(Control* parent, const std::string& name) : ControlWidget<QWidget>(parent) {
    SetName(name);
    SetColor(clBtnFace);
}

void Panel::SetBorder(bool border) {
    border_ = border;
    update();
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (GetColor() != clNone) p.fillRect(rect(), ToQColor(GetColor()));
    if (onPaint) onPaint(*this, p);
    if (border_) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace kit
