/*
 * Keeps two series of non-negative samples in ring buffers of fixed capacity and paints them as
 * two polylines scaled to a shared peak. Add writes both samples at next_ and advances it, and
 * count_ grows until it reaches capacity. Paint turns each ring into points_, oldest first,
 * reusing the same buffer for both series.
 */
#include "kit/RateGraph.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace kit {

RateGraph::RateGraph(int capacity)
    : first_(static_cast<size_t>(std::max(2, capacity)), 0.0),
      second_(first_.size(), 0.0) {
    points_.reserve(first_.size());
}

void RateGraph::Add(double first, double second) {
    first_[static_cast<size_t>(next_)] = std::max(0.0, first);
    second_[static_cast<size_t>(next_)] = std::max(0.0, second);
    // Example: with capacity 3, after four adds next_ is 1 and count_ is 3, so slot 0 holds the
    // newest sample.
    next_ = (next_ + 1) % static_cast<int>(first_.size());
    count_ = std::min(count_ + 1, static_cast<int>(first_.size()));
}

void RateGraph::Clear() {
    std::fill(first_.begin(), first_.end(), 0.0);
    std::fill(second_.begin(), second_.end(), 0.0);
    next_ = 0;
    count_ = 0;
}

double RateGraph::Peak() const {
    // Starting at 1 keeps an all-zero graph from dividing by zero and draws small rates low rather
    // than at full height.
    double peak = 1;
    const int capacity = static_cast<int>(first_.size());
    for (int i = 0; i < count_; ++i) {
        const size_t at = static_cast<size_t>((next_ - 1 - i + capacity) % capacity);
        peak = std::max({peak, first_[at], second_[at]});
    }
    return peak;
}

void RateGraph::Points(const std::vector<double>& ring, const QRect& area, double peak) const {
    points_.clear();
    const int capacity = static_cast<int>(ring.size());
    // The newest sample at the right edge; the whole capacity spans the width.
    const double step = area.width() / static_cast<double>(capacity - 1);
    for (int i = 0; i < count_; ++i) {
        // Oldest first: with capacity 5, count 3 and next_ 1, the slots read are 3, 4 and then 0.
        const size_t at = static_cast<size_t>((next_ - count_ + i + capacity) % capacity);
        // Fewer samples than capacity leave the left part of the area empty rather than stretching
        // the line.
        const double x = area.right() - (count_ - 1 - i) * step;
        const double y = area.bottom() - ring[at] / peak * area.height();
        points_.emplace_back(x, y);
    }
}

void RateGraph::Paint(QPainter& painter, const QRect& area, double scale) const {
    // A line needs at least two samples, and an area under 2 pixels has no room to draw one.
    if (count_ < 2 || area.width() < 2 || area.height() < 2) return;
    const double peak = Peak();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& [ring, color] : {std::pair{&first_, FirstColor}, std::pair{&second_, SecondColor}}) {
        Points(*ring, area, peak);
        painter.setPen(QPen(color, std::max(1.0, 1.5 * scale)));
        painter.drawPolyline(points_.data(), static_cast<int>(points_.size()));
    }
    painter.restore();
}

}  // namespace kit
