/*
 * Encodes a text once into an image of one pixel per module with a white quiet zone, then scales
 * it by a whole factor whenever it is painted. SetText rebuilds the image and schedules a repaint.
 * paintEvent works in device pixels through ModuleSize, while Rendered draws into an image in
 * logical pixels.
 */
#include "kit/QrPicture.h"

#include <qrencode.h>

#include <QPainter>
#include <algorithm>
#include <memory>

namespace kit {
namespace {

constexpr int kQuietZone = 4;

}  // namespace

QImage QrImage(const std::string& text) {
    // Medium error correction, byte mode for any text; case is kept.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
    // A failed encode or an empty code leaves a null image, and both painters then draw only
    // white.
    if (!code || code->width <= 0) return {};
    const int width = code->width;
    // Example: a 21-module code gives a 29-pixel side, with 4 white pixels on each edge.
    const int side = width + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1) image.setPixel(x + kQuietZone, y + kQuietZone, qRgb(0, 0, 0));
    return image;
}

QrPicture::QrPicture(Control* parent, const std::string& name) : ControlWidget<QWidget>(parent) {
    SetName(name);
    SetColor(0xFFFFFF);
}

void QrPicture::SetText(const std::string& text) {
    modules_ = QrImage(text);
    update();
}

int QrPicture::ModuleSize() const {
    if (modules_.isNull()) return 0;
    // Whole device pixels per module: a fraction would blur or uneven the modules.
    const double ratio = devicePixelRatioF();
    const int device = static_cast<int>(std::min(width(), height()) * ratio);
    // Example: an 80-pixel-high widget at ratio 1.5 has 120 device pixels, and a 29-pixel image
    // gets 4 per module; the floor of 1 keeps a tiny widget drawing something.
    return std::max(1, device / modules_.width());
}

QImage QrPicture::Rendered() const {
    QImage out(size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    if (modules_.isNull()) return out;
    QPainter p(&out);
    // Whole logical pixels per module, without the device ratio.
    const int scale = std::max(1, std::min(width(), height()) / modules_.width());
    const int side = modules_.width() * scale;
    p.drawImage(QRect((width() - side) / 2, (height() - side) / 2, side, side), modules_);
    return out;
}

void QrPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (modules_.isNull()) return;
    const double ratio = devicePixelRatioF();
    const int scale = ModuleSize();
    // Drawn in device pixels, without smoothing.
    p.save();
    // Undoing the device ratio makes one painter unit one device pixel, so the whole-number module
    // size lands exactly on pixels.
    p.scale(1 / ratio, 1 / ratio);
    const int side = modules_.width() * scale;
    const int deviceWidth = static_cast<int>(width() * ratio), deviceHeight = static_cast<int>(height() * ratio);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Centred by integer halving, so an odd leftover pixel goes to the right or bottom.
    p.drawImage(QRect((deviceWidth - side) / 2, (deviceHeight - side) / 2, side, side), modules_);
    p.restore();
}

}  // namespace kit
