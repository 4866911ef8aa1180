#pragma once
// A plain container with a background colour and a paint hook. onPaint draws over the
// background; a picture stretched over the panel (skin backgrounds) paints here.
#include <QWidget>
#include <functional>

#include "kit/ControlWidget.h"

class QPainter;

namespace kit {

class Panel : public ControlWidget<QWidget> {
public:
    explicit Panel(Control* parent, const std::string& name = {});

    // A thin frame around the panel (drawn inside its bounds).
    void SetBorder(bool border);
    bool Border() const { return border_; }

    std::function<void(Control&, QPainter&)> onPaint;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool border_ = false;
};

}  // namespace kit
