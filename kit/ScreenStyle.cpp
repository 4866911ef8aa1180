/*
 * Adjusts Qt's Fusion style so its fixed-size parts follow ScaleToScreen. Metric queries return
 * scaled sizes, and the combo box arrow rectangle is recomputed. Combo boxes and scroll bars are
 * drawn in two steps: the base style paints them with the arrow buttons removed from the option,
 * then scaled triangles are painted through DrawArrow into rectangles from subControlRect. Tree
 * branch and plain arrow primitives go straight to DrawArrow, and everything else passes to the
 * base style.
 */
#include "kit/ScreenStyle.h"

#include <QPainter>
#include <QStyleOption>
#include <QStyleFactory>
#include <algorithm>

#include "kit/Screen.h"

namespace kit {
namespace {

// Width of the drop-down button of a list, in 96-DPI units.
constexpr int kComboArrowWidth = 18;

void DrawArrow(QPainter* p, const QRect& r, Qt::ArrowType type, const QColor& colour) {
    // A triangle as wide as 4/7 of the smaller side, capped at 12 units.
    const double side = std::min({r.width() * 4.0 / 7.0, r.height() * 4.0 / 7.0,
                                  static_cast<double>(ScaleToScreen(12))});
    const double half = side / 2.0, depth = side / 3.5;
    const QPointF c = QRectF(r).center();
    QPolygonF t;
    switch (type) {
    case Qt::UpArrow:
        t << c + QPointF(-half, depth) << c + QPointF(half, depth) << c + QPointF(0, -depth);
        break;
    case Qt::LeftArrow:
        t << c + QPointF(depth, -half) << c + QPointF(depth, half) << c + QPointF(-depth, 0);
        break;
    case Qt::RightArrow:
        t << c + QPointF(-depth, -half) << c + QPointF(-depth, half) << c + QPointF(depth, 0);
        break;
    default:
        t << c + QPointF(-half, -depth) << c + QPointF(half, -depth) << c + QPointF(0, depth);
        break;
    }
    // Save and restore so the caller's pen, brush and antialiasing are unchanged afterwards.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(colour);
    p->drawPolygon(t);
    p->restore();
}

// Disabled controls take the disabled palette group's button text colour, enabled ones the active
// group's.
QColor ArrowColour(const QStyleOption* option) {
    return option->palette.color((option->state & QStyle::State_Enabled) ? QPalette::Active
                                                                         : QPalette::Disabled,
                                 QPalette::ButtonText);
}

}  // namespace

// Fusion is the base style for every metric and drawing not overridden here.
ScreenStyle::ScreenStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ScreenStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return ScaleToScreen(14);
    case PM_ScrollBarSliderMin:
    case PM_TreeViewIndentation:
        return ScaleToScreen(20);
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return ScaleToScreen(14);
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ScreenStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                  SubControl sub, const QWidget* widget) const {
    // Only the arrow and the edit field are recomputed; other combo parts come from the base
    // style.
    if (control == CC_ComboBox && (sub == SC_ComboBoxArrow || sub == SC_ComboBoxEditField)) {
        const QRect r = option->rect;
        // Capped at half the control so the edit field keeps room: at 192 DPI the arrow wants 36
        // pixels, but a 60-pixel combo gets 30.
        const int arrow = std::min(ScaleToScreen(kComboArrowWidth), r.width() / 2);
        QRect result;
        if (sub == SC_ComboBoxArrow) {
            result = QRect(r.right() + 1 - arrow, r.top(), arrow, r.height());
        } else {
            // The edit field is inset by the base frame width on every side and stops where the
            // arrow begins.
            const int frame = QProxyStyle::pixelMetric(PM_ComboBoxFrameWidth, option, widget);
            result = QRect(r.left() + frame, r.top() + frame, r.width() - arrow - 2 * frame,
                           r.height() - 2 * frame);
        }
        // Mirrors the rectangle for right-to-left layouts, putting the arrow on the left.
        return visualRect(option->direction, r, result);
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void ScreenStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
    if (control == CC_ComboBox) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            // The base style's arrow has a fixed size: draw the frame without it, then ours.
            QStyleOptionComboBox plain(*combo);
            plain.subControls &= ~SC_ComboBoxArrow;
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            if (combo->subControls & SC_ComboBoxArrow) {
                // Taken from this style's subControlRect so the arrow is drawn where this style's
                // layout puts it.
                const QRect arrow = subControlRect(control, combo, SC_ComboBoxArrow, widget);
                DrawArrow(painter, arrow, Qt::DownArrow, ArrowColour(option));
            }
            return;
        }
    }
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            QStyleOptionSlider plain(*bar);
            // The base style draws the track and slider only; the line buttons are painted below
            // with scaled arrows.
            plain.subControls &= ~(SC_ScrollBarAddLine | SC_ScrollBarSubLine);
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            const bool horizontal = bar->orientation == Qt::Horizontal;
            const struct {
                SubControl sub;
                Qt::ArrowType arrow;
            } buttons[] = {
                {SC_ScrollBarSubLine, horizontal ? Qt::LeftArrow : Qt::UpArrow},
                {SC_ScrollBarAddLine, horizontal ? Qt::RightArrow : Qt::DownArrow},
            };
            for (const auto& b : buttons) {
                if (!(bar->subControls & b.sub)) continue;
                const QRect r = subControlRect(control, bar, b.sub, widget);
                if (r.isEmpty()) continue;
                // A button looks pressed only while it is the active sub-control and the bar is
                // sunken; darker(115) dims it, and darker(100) leaves the colour as it is.
                const bool down = (bar->activeSubControls & b.sub) && (bar->state & State_Sunken);
                painter->fillRect(r, option->palette.color(QPalette::Button).darker(down ? 115 : 100));
                painter->setPen(option->palette.color(QPalette::Mid));
                // Shrunk by one so the outline stays inside r.
                painter->drawRect(r.adjusted(0, 0, -1, -1));
                DrawArrow(painter, r, b.arrow, ArrowColour(option));
            }
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void ScreenStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorBranch: {
        // Only the expand arrow; the tree draws no lines.
        if (!(option->state & State_Children)) return;
        const QRect r = option->rect;
        // A square box, at most 16 units, centred in the branch area; open items point down,
        // closed ones right.
        const int side = std::min({r.width(), r.height(), ScaleToScreen(16)});
        const QRect box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        const bool open = option->state & State_Open;
        DrawArrow(painter, box, open ? Qt::DownArrow : Qt::RightArrow, ArrowColour(option));
        return;
    }
    case PE_IndicatorArrowUp:
        DrawArrow(painter, option->rect, Qt::UpArrow, ArrowColour(option));
        return;
    case PE_IndicatorArrowDown:
        DrawArrow(painter, option->rect, Qt::DownArrow, ArrowColour(option));
        return;
    case PE_IndicatorArrowLeft:
        DrawArrow(painter, option->rect, Qt::LeftArrow, ArrowColour(option));
        return;
    case PE_IndicatorArrowRight:
        DrawArrow(painter, option->rect, Qt::RightArrow, ArrowColour(option));
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

}  // namespace kit
