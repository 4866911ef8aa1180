#include "kit/ArrowNavigation.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>
#include <cstdlib>
#include <limits>

#include "kit/Control.h"

namespace kit {
namespace {

bool IsArrow(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

}  // namespace

ArrowNavigation* ArrowNavigation::Install(Control* area) {
    if (!area) return nullptr;
    return new ArrowNavigation(area);  // Qt child of the area's widget
}

ArrowNavigation::ArrowNavigation(Control* area) : QObject(area->Widget()), area_(area) {
    Watch(area->Widget());
}

void ArrowNavigation::Watch(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType()) Watch(child);
}

Control* ArrowNavigation::Neighbour(Control* from, int key) const {
    QWidget* root = area_->Widget();
    if (!from || !IsArrow(key)) return nullptr;
    QWidget* start = from->Widget();
    const QRect here(start->mapTo(root, QPoint(0, 0)), start->size());
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    const int sign = key == Qt::Key_Right || key == Qt::Key_Down ? 1 : -1;
    Control* best = nullptr;
    long long bestScore = std::numeric_limits<long long>::max();
    QRect bestRect;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        auto* candidate = dynamic_cast<Control*>(w);
        if (!candidate || w == start || !w->isEnabled() || !w->isVisibleTo(root) ||
            w->focusPolicy() == Qt::NoFocus)
            continue;
        const QRect there(w->mapTo(root, QPoint(0, 0)), w->size());
        // Distance along the arrow between the centres; the control must lie ahead.
        const int along = horizontal ? there.center().x() - here.center().x()
                                     : there.center().y() - here.center().y();
        if (along * sign <= 0) continue;
        // Sideways: zero while the two overlap across the arrow (same row or column).
        const int lo = horizontal ? std::max(here.top(), there.top()) : std::max(here.left(), there.left());
        const int hi = horizontal ? std::min(here.bottom(), there.bottom())
                                  : std::min(here.right(), there.right());
        const int across = lo <= hi ? 0
                                    : std::abs(horizontal ? there.center().y() - here.center().y()
                                                          : there.center().x() - here.center().x());
        // A control off the row or column is taken only when nothing lies on it.
        const long long score = (across > 0 ? 1LL << 32 : 0) + 2LL * across + std::abs(along);
        // Equal candidates: the first in reading order.
        const bool earlier = best && (there.top() < bestRect.top() ||
                                      (there.top() == bestRect.top() && there.left() < bestRect.left()));
        if (score < bestScore || (score == bestScore && earlier)) {
            bestRect = there;
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

bool ArrowNavigation::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(e)->child();
        if (child->isWidgetType()) Watch(child);
    } else if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Only buttons give their arrows away: lists and edit boxes keep them.
        auto* from = qobject_cast<QAbstractButton*>(watched) ? dynamic_cast<Control*>(watched)
                                                                : nullptr;
        if (from && IsArrow(key) && static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
            if (Control* next = Neighbour(from, key)) next->Widget()->setFocus(Qt::OtherFocusReason);
            // At the edge of the grid the focus stays: the key must not fall back on
            // creation order.
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace kit
