#pragma once
// The part every kit control shares: name, design geometry with align and anchors,
// font, colours, visibility and the child list in creation order.
//
// A control is a Qt widget and a Control at once (see kit/ControlWidget.h); Qt parents own
// the widgets, so a control lives as long as its widget. Everything here runs on the
// GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QColor;
class QSize;
class QWidget;

namespace kit {

// Colours are the platform's 0x00BBGGRR values; values with the top bit set name a
// system colour.
using Color = uint32_t;
inline constexpr Color clWindow = 0x80000005;     // background of edits and lists
inline constexpr Color clWindowText = 0x80000008;
inline constexpr Color clBtnFace = 0x8000000F;
inline constexpr Color clNone = 0x1FFFFFFF;       // no colour: the parent shows through

QColor ToQColor(Color color);

enum class Align { None, Top, Bottom, Left, Right, Client };

struct Anchors {
    bool left = true;
    bool top = true;
    bool right = false;
    bool bottom = false;
};

// Font height of a new control, in pixels at the design DPI.
inline constexpr int kDefaultFontHeight = 13;

class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual QWidget* Widget() = 0;
    const QWidget* Widget() const { return const_cast<Control*>(this)->Widget(); }

    std::string Name() const;
    void SetName(const std::string& name);

    // The caption of a captioned control (label, button, check box, form); others
    // answer empty and ignore the call.
    virtual std::u16string Caption() const { return {}; }
    virtual void SetCaption(const std::u16string&) {}
    // Item texts of list-like controls (list box, drop-down list); others have none.
    virtual int ItemCount() const { return 0; }
    virtual void SetItemCount(int) {}
    virtual std::u16string ItemText(int) const { return {}; }
    virtual void SetItemText(int, const std::u16string&) {}

    // Parent and children. Children keep creation (or re-parenting) order, which is
    // also the order of alignment; z-order changes do not touch it.
    Control* Parent() const { return parent_; }
    const std::vector<Control*>& Children() const { return children_; }
    void SetParent(Control* parent);
    // Depth first, this control excluded; nullptr when no descendant has the name.
    Control* Find(const std::string& name);
    template <class T>
    T* FindAs(const std::string& name) { return dynamic_cast<T*>(Find(name)); }

    // Geometry relative to the parent's client area, in pixels.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    // The area children are laid out in; a form leaves out its soft-key bar.
    virtual int ClientWidth() const { return Width(); }
    virtual int ClientHeight() const { return Height(); }

    Align GetAlign() const { return align_; }
    void SetAlign(Align align);
    const Anchors& GetAnchors() const { return anchors_; }
    void SetAnchors(bool left, bool top, bool right, bool bottom);

    bool Visible() const;  // the control's own flag, whatever its parents show
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    void SetFocus();
    bool Focused() const;
    // Front of its siblings, without changing the child order.
    void BringToFront();

    int FontHeight() const { return fontHeight_; }
    void SetFontHeight(int pixels);
    bool FontBold() const { return fontBold_; }
    void SetFontBold(bool bold);
    Color GetColor() const { return color_; }
    virtual void SetColor(Color color);  // background
    Color GetTextColor() const { return textColor_; }
    virtual void SetTextColor(Color color);

    void Invalidate();
    // Paints now, without waiting for the event loop.
    void Update();

    // Re-applies anchors and alignment to the children when the client size changed
    // since the last layout; called on every resize and by SetBounds.
    void Relayout();
    // Lays out the aligned children again (after one of them changed).
    void Realign();

    std::function<void(Control&)> onResize;
    std::function<void(Control&)> onShow;
    std::function<void(Control&)> onDestroy;
    std::function<void(Control&, int button, int x, int y)> onMouseDown;

protected:
    Control() = default;
    virtual ~Control();
    // Called by the widget side; see kit/ControlWidget.h.
    void Attach(Control* parent);
    void NotifyDestroy();
    void ApplyFont();
    // After the font changed: controls whose parts follow the text size adjust them.
    virtual void FontChanged() {}
    void VisibilityChanged();

private:
    void AnchorChildren(int oldWidth, int oldHeight, int newWidth, int newHeight);

    Control* parent_ = nullptr;
    std::vector<Control*> children_;
    Align align_ = Align::None;
    Anchors anchors_;
    int fontHeight_ = kDefaultFontHeight;
    bool fontBold_ = false;
    Color color_ = clNone;
    Color textColor_ = clWindowText;
    int laidOutWidth_ = -1;
    int laidOutHeight_ = -1;
    bool aligning_ = false;
    bool destroyNotified_ = false;

    template <class>
    friend class ControlWidget;
};

// Control of a widget, or nullptr when the widget is not a kit control.
Control* ControlOf(QWidget* widget);

}  // namespace kit
