/*
 * Each kit control derives from this template with its Qt widget class, so one object is both the
 * widget and its Control. Qt events reach the Control hooks here before the Qt base class handles
 * them.
 */
#pragma once
// Joins a Qt widget class and kit::Control: forwards the events the control layer needs
// (resize, show/hide, mouse-down, destruction) to it.
#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWidget>

#include "kit/Control.h"

namespace kit {

template <class QtBase>
class ControlWidget : public QtBase, public Control {
public:
    // The Qt parent is the parent control's widget, so Qt deletes this object along with that
    // widget.
    explicit ControlWidget(Control* parent) : QtBase(parent ? parent->Widget() : nullptr) {
        Attach(parent);
        ApplyFont();
    }
    ~ControlWidget() override { NotifyDestroy(); }

    QWidget* Widget() override { return this; }

protected:
    // ShowToParent and HideToParent catch show and hide calls made directly on the widget, so
    // aligned siblings are realigned then too. Spontaneous Show events from the window system do
    // not fire onShow.
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            VisibilityChanged();
            break;
        case QEvent::Show:
            if (onShow && !e->spontaneous()) onShow(*this);
            break;
        default:
            break;
        }
        return QtBase::event(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QtBase::resizeEvent(e);
        Relayout();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (onMouseDown) {
            const QPoint p = e->position().toPoint();
            onMouseDown(*this, static_cast<int>(e->button()), p.x(), p.y());
        }
        QtBase::mousePressEvent(e);
    }
};

}  // namespace kit
