#pragma once
// Arrow keys across a grid of buttons as it is laid out on the screen: from the focused
// button, an arrow moves the focus to the nearest enabled, visible, focusable control in
// that direction (same row or column first), whatever order the controls were created
// in. Controls added to the area later take part too. The helper is a Qt child of the
// area's widget and lives as long as it.
#include <QObject>

namespace kit {

class Control;

class ArrowNavigation : public QObject {
public:
    // Starts arrow navigation among the controls inside `area` (its descendants).
    static ArrowNavigation* Install(Control* area);

    // The control an arrow key (Qt::Key_Left/Right/Up/Down) leads to from `from`, nullptr
    // when there is none in that direction.
    Control* Neighbour(Control* from, int key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit ArrowNavigation(Control* area);
    void Watch(QObject* object);

    Control* area_;
};

}  // namespace kit
