/*
 * Implements the control layer shared by all kit controls: it maps kit colours to Qt, keeps parent
 * and child lists beside Qt's own parenting, and lays children out. A geometry change runs
 * SetBounds, then Relayout, then AnchorChildren and Realign. An aligned child that changes calls
 * its parent's Realign, and the parent's aligning_ flag stops that call from recursing while the
 * parent is placing its children. The font and colour setters store the kit value and then rewrite
 * the widget's font or palette.
 */
#include "kit/Control.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace kit {

// Values with the top bit set are system colours read from the application palette, and an unknown
// one falls back to the Window role. Other values are 0x00BBGGRR: 0x00FF8000 gives red 0x00, green
// 0x80 and blue 0xFF.
QColor ToQColor(Color color) {
    if (color & 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (color) {
        case clWindow:
            return pal.color(QPalette::Base);
        case clWindowText:
            return pal.color(QPalette::Text);
        case clBtnFace:
            return pal.color(QPalette::Button);
        default:
            return pal.color(QPalette::Window);
        }
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

Control* ControlOf(QWidget* widget) { return dynamic_cast<Control*>(widget); }

Control::~Control() {
    // Runs before Qt deletes the child widgets: they must not reach back into us.
    for (Control* child : children_) child->parent_ = nullptr;
    // Leaving the parent's list means the parent's later layouts and Find calls never reach this
    // destroyed control.
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

// The ControlWidget constructor calls this once. The child goes to the end of the list, which
// fixes its place in the alignment order.
void Control::Attach(Control* parent) {
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
}

// Both Form's and ControlWidget's destructors call this, and the flag turns the second call into a
// no-op. Moving the hook out first makes it run at most once, even if it replaces onDestroy.
void Control::NotifyDestroy() {
    if (destroyNotified_) return;
    destroyNotified_ = true;
    if (onDestroy) {
        auto hook = std::move(onDestroy);
        hook(*this);
    }
}

std::string Control::Name() const { return Widget()->objectName().toStdString(); }

// The name's bytes are read as Latin-1.
void Control::SetName(const std::string& name) {
    Widget()->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

// A call with the same parent or with this control itself is ignored. Visibility is read before
// setParent hides the widget. The old parent realigns so its remaining aligned children close the
// gap, and the new parent realigns only when this control is aligned.
void Control::SetParent(Control* parent) {
    if (parent == parent_ || parent == this) return;
    Control* old = parent_;
    if (old) {
        auto& siblings = old->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    const bool hidden = Widget()->isHidden();
    Widget()->setParent(parent ? parent->Widget() : nullptr);
    // setParent hides the widget; keep the control's own visibility (a control taken
    // out of every parent stays hidden rather than turning into a window).
    Widget()->setVisible(parent && !hidden);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (old) old->Realign();
    if (parent_ && align_ != Align::None) parent_->Realign();
}

// The search is pre-order: each child is checked before its own subtree and before later siblings,
// so the first match in creation order wins.
Control* Control::Find(const std::string& name) {
    for (Control* child : children_) {
        if (child->Name() == name) return child;
        if (Control* found = child->Find(name)) return found;
    }
    return nullptr;
}

int Control::Left() const { return Widget()->x(); }
int Control::Top() const { return Widget()->y(); }
int Control::Width() const { return Widget()->width(); }
int Control::Height() const { return Widget()->height(); }

// Negative sizes become 0. An unchanged rectangle returns at once, which also ends the chain of
// calls between a parent's Realign and this method.
void Control::SetBounds(int left, int top, int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    QWidget* w = Widget();
    if (w->geometry() == QRect(left, top, width, height)) return;
    w->setGeometry(left, top, width, height);
    // Qt delays resize events of hidden widgets; children are laid out now so that
    // callers (and scaling) see final positions at once.
    Relayout();
    // This is skipped while the parent is inside its own Realign, because the parent is the one
    // placing this child.
    if (parent_ && align_ != Align::None && !parent_->aligning_) parent_->Realign();
}

void Control::SetAlign(Align align) {
    if (align_ == align) return;
    align_ = align;
    if (parent_) parent_->Realign();
}

void Control::SetAnchors(bool left, bool top, bool right, bool bottom) {
    anchors_ = Anchors{left, top, right, bottom};
}

bool Control::Visible() const { return !Widget()->isHidden(); }

void Control::SetVisible(bool visible) {
    if (Visible() == visible) return;
    Widget()->setVisible(visible);
    VisibilityChanged();
}

void Control::VisibilityChanged() {
    if (parent_ && align_ != Align::None && !parent_->aligning_) parent_->Realign();
}

bool Control::Enabled() const { return Widget()->isEnabled(); }
void Control::SetEnabled(bool enabled) { Widget()->setEnabled(enabled); }
void Control::SetFocus() { Widget()->setFocus(Qt::OtherFocusReason); }
bool Control::Focused() const {
    const QWidget* w = Widget();
    const QWidget* window = w->window();
    return window && window->focusWidget() == w;
}
void Control::BringToFront() { Widget()->raise(); }

void Control::SetFontHeight(int pixels) {
    fontHeight_ = pixels;
    ApplyFont();
}

void Control::SetFontBold(bool bold) {
    fontBold_ = bold;
    ApplyFont();
}

// A height of 0 or less keeps the widget's current pixel size, while bold is always applied.
void Control::ApplyFont() {
    QFont font = Widget()->font();
    if (fontHeight_ > 0) font.setPixelSize(fontHeight_);
    font.setBold(fontBold_);
    Widget()->setFont(font);
    FontChanged();
}

// The colour goes to both the Window and Base roles, so plain widgets and edit-style fields both
// fill with it. clNone only turns filling off and leaves the palette unchanged.
void Control::SetColor(Color color) {
    color_ = color;
    QWidget* w = Widget();
    if (color == clNone) {
        w->setAutoFillBackground(false);
        return;
    }
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    pal.setColor(QPalette::Base, ToQColor(color));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    w->update();
}

void Control::SetTextColor(Color color) {
    textColor_ = color;
    QWidget* w = Widget();
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, ToQColor(color));
    pal.setColor(QPalette::Text, ToQColor(color));
    pal.setColor(QPalette::ButtonText, ToQColor(color));
    w->setPalette(pal);
    w->update();
}

void Control::Invalidate() { Widget()->update(); }
void Control::Update() { Widget()->repaint(); }

// The first call has no earlier size, so anchors are skipped and only alignment runs. Example: a
// client width growing from 240 to 320 gives AnchorChildren a change of 80.
void Control::Relayout() {
    const int w = ClientWidth();
    const int h = ClientHeight();
    if (w == laidOutWidth_ && h == laidOutHeight_) return;
    const bool first = laidOutWidth_ < 0;
    const int oldW = laidOutWidth_, oldH = laidOutHeight_;
    laidOutWidth_ = w;
    laidOutHeight_ = h;
    if (!first) AnchorChildren(oldW, oldH, w, h);
    Realign();
    if (onResize) onResize(*this);
}

// Only unaligned children follow anchors. With both right and left set the width stretches by the
// change, and with right alone the left edge moves; bottom and top work the same way on height.
// Example: a child anchored left and right, 100 wide, with the client growing by 80, ends up 180
// wide.
void Control::AnchorChildren(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    const int dw = newWidth - oldWidth;
    const int dh = newHeight - oldHeight;
    if (dw == 0 && dh == 0) return;
    for (Control* child : children_) {
        if (child->align_ != Align::None) continue;
        const Anchors& a = child->anchors_;
        int l = child->Left(), t = child->Top(), w = child->Width(), h = child->Height();
        if (a.right) {
            if (a.left) w += dw;
            else l += dw;
        }
        if (a.bottom) {
            if (a.top) h += dh;
            else t += dh;
        }
        child->SetBounds(l, t, w, h);
    }
}

// Each pass walks the children once and narrows the free rectangle, and hidden children take no
// space. Example: in a 240×300 client, a Top child 20 high, a Bottom child 30 high and a Client
// child get (0,0,240,20), (0,270,240,30) and (0,20,240,250). Several Client children all get the
// same rectangle.
void Control::Realign() {
    if (aligning_) return;
    aligning_ = true;
    int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
    auto place = [](Control* c, int l, int t, int w, int h) { c->SetBounds(l, t, w, h); };
    // Top and bottom first, then left and right in what is left, then the client.
    for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
        for (Control* c : children_) {
            if (c->align_ != pass || !c->Visible()) continue;
            switch (pass) {
            case Align::Top:
                place(c, left, top, right - left, c->Height());
                top += c->Height();
                break;
            case Align::Bottom:
                place(c, left, bottom - c->Height(), right - left, c->Height());
                bottom -= c->Height();
                break;
            case Align::Left:
                place(c, left, top, c->Width(), bottom - top);
                left += c->Width();
                break;
            case Align::Right:
                place(c, right - c->Width(), top, c->Width(), bottom - top);
                right -= c->Width();
                break;
            case Align::Client:
                place(c, left, top, right - left, bottom - top);
                break;
            case Align::None:
                break;
            }
        }
    }
    aligning_ = false;
}

}  // namespace kit
