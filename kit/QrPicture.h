#pragma once
// A control that shows a text as a QR code: whole device pixels per module, centred with
// the quiet zone around it, so the picture stays sharp at every size and DPI. The code is
// made once per text, not per paint.
#include <QImage>
#include <string>

#include "kit/ControlWidget.h"

namespace kit {

// The code of `text` as a picture of one pixel per module (black on white, with a quiet
// zone of four modules); a null image when the text does not fit a QR code.
QImage QrImage(const std::string& text);

class QrPicture : public ControlWidget<QWidget> {
public:
    QrPicture(Control* parent, const std::string& name = {});

    void SetText(const std::string& text);
    // Pixels per module at the present size; 0 when there is no code.
    int ModuleSize() const;
    // The picture as painted now (for tests and screenshots).
    QImage Rendered() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage modules_;
};

}  // namespace kit
