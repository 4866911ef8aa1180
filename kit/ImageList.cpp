/*
 * Keeps pixmaps of one size for list and tree views. Add turns each image into ARGB32, makes the
 * pixels under a same-sized mask's white pixels fully transparent, scales the result to the list's
 * size and appends it. Image and Draw reach a pixmap by the index Add returned.
 */
#include "kit/ImageList.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>

namespace kit {

int ImageList::Add(const QImage& image, const QImage* mask) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    if (mask && !mask->isNull() && mask->size() == image.size()) {
        // RGB32 makes every mask pixel opaque, and the test below masks off alpha, so only pure
        // white (RGB 0xFFFFFF) clears a pixel, all four channels to 0.
        const QImage m = mask->convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            const auto* mline = reinterpret_cast<const QRgb*>(m.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((mline[x] & 0xFFFFFF) == 0xFFFFFF) line[x] = 0;
        }
    }
    // Scaling ignores aspect ratio; a list made with width or height 0 still scales to at least 1
    // pixel.
    if (img.width() != width_ || img.height() != height_)
        img = img.scaled(std::max(1, width_), std::max(1, height_));
    images_.push_back(QPixmap::fromImage(img));
    return Count() - 1;
}

QPixmap ImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return {};
    return images_[static_cast<size_t>(index)];
}

void ImageList::Draw(QPainter& painter, int index, int x, int y) const {
    if (index < 0 || index >= Count()) return;
    painter.drawPixmap(x, y, images_[static_cast<size_t>(index)]);
}

}  // namespace kit
