#pragma once
// A list of equally sized images (the skin hands pictures out in these; list and
// tree views can show them). Images of another size are scaled to the list's size.
#include <QPixmap>
#include <vector>

class QImage;
class QPainter;

namespace kit {

class ImageList {
public:
    ImageList(int width, int height) : width_(width), height_(height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }

    // Adds an image and returns its index. With a mask, the mask's white pixels are
    // transparent (the mask must have the image's size, else it is ignored).
    int Add(const QImage& image, const QImage* mask = nullptr);
    void Clear() { images_.clear(); }
    // A null pixmap for an index out of range.
    QPixmap Image(int index) const;
    void Draw(QPainter& painter, int index, int x, int y) const;

private:
    int width_;
    int height_;
    std::vector<QPixmap> images_;
};

}  // namespace kit
