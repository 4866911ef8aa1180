/*
 * Wraps a QTimer parented to the owner's widget and forwards each timeout to onTimer when it is
 * set.
 */
#include "kit/Timer.h"

#include <QTimer>
#include <QWidget>

#include "kit/Control.h"

namespace kit {

Timer::Timer(Control* owner, int intervalMs)
    : QObject(owner ? owner->Widget() : nullptr), timer_(new QTimer(this)) {
    timer_->setInterval(std::max(1, intervalMs));
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        if (onTimer) onTimer(*this);
    });
}

int Timer::Interval() const { return timer_->interval(); }
void Timer::SetInterval(int ms) { timer_->setInterval(std::max(1, ms)); }
bool Timer::Enabled() const { return timer_->isActive(); }

void Timer::SetEnabled(bool enabled) {
    // QTimer::start restarts a running timer, so enabling an enabled one returns early and keeps
    // its countdown.
    if (enabled == timer_->isActive()) return;
    if (enabled) timer_->start();
    else timer_->stop();
}

}  // namespace kit
