#pragma once
// A form timer: fires onTimer on the GUI thread every Interval milliseconds while
// enabled. Owned by its form (Qt parent), so it stops when the form goes.
#include <QObject>
#include <functional>

class QTimer;

namespace kit {

class Control;

class Timer : public QObject {
public:
    explicit Timer(Control* owner, int intervalMs = 1000);

    int Interval() const;
    void SetInterval(int ms);
    bool Enabled() const;
    void SetEnabled(bool enabled);

    std::function<void(Timer&)> onTimer;

private:
    QTimer* timer_;  // Qt child
};

}  // namespace kit
