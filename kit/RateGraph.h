#pragma once
// The last few minutes of two rates (a source and a target) as a small line graph. The
// samples live in fixed rings and the points in buffers sized once, so adding a sample
// and painting allocate nothing. Painted by its owner into any rectangle; the line width
// follows the screen's scale so the graph looks the same at every DPI.
#include <QColor>
#include <QPointF>
#include <QRect>
#include <vector>

class QPainter;

namespace kit {

class RateGraph {
public:
    // Room for `capacity` samples of each series (e.g. 3 minutes at 2 per second).
    explicit RateGraph(int capacity = 360);

    void Add(double first, double second);
    void Clear();
    int Count() const { return count_; }
    // The highest sample shown (the graph's top), never below 1.
    double Peak() const;

    // Draws both series into `area`, scaled to its height; `scale` is the screen's scale
    // factor against the 96-DPI design (line width and margins).
    void Paint(QPainter& painter, const QRect& area, double scale) const;

    QColor FirstColor{0x33, 0x66, 0xCC, 160};
    QColor SecondColor{0xE0, 0x80, 0x20, 160};

private:
    void Points(const std::vector<double>& ring, const QRect& area, double peak) const;

    std::vector<double> first_;
    std::vector<double> second_;
    int next_ = 0;
    int count_ = 0;
    mutable std::vector<QPointF> points_;
};

}  // namespace kit
