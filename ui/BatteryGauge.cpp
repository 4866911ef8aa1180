/*
 * Composes the battery gauge picture from skin bitmaps. Update paints the picture white and copies
 * the empty battery over it. It then copies the colour that ColourFor picks over the part that
 * FillFor measures. The last charge and orientation are kept, so an unchanged report returns
 * early; Reset drops the picture so the next Update composes it again.
 */
#include "ui/BatteryGauge.h"

#include <algorithm>
#include <cmath>

#include "ui/SkinBitmap.h"

namespace {

// Copies the part of `from` inside `area` (picture coordinates) onto the same place of
// `to`; whatever `from` does not cover stays as it is.
void CopyArea(QImage& to, const TSkinBitmap& from, const QRect& area) {
    // Clipped to both the source bitmap and the picture, so a skin bitmap smaller than the picture
    // leaves white around it.
    const QRect clipped = area.intersected(QRect(0, 0, from.Width, from.Height)).intersected(to.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(to.scanLine(y));
        for (int x = clipped.left(); x <= clipped.right(); ++x) line[x] = from.At(x, y);
    }
}

}  // namespace

int TBatteryGauge::FillFor(uint32_t percent, int scale) {
    if (!BatteryPercentKnown(percent)) return 0;
    const double span = static_cast<double>(kFillEnd - kFillStart) * scale;
    // At scale 1 and 50 % the span is 44, giving 22 pixels past the start and 29 in all; 0 % still
    // gives the 7-pixel start, and 100 % at scale 2 gives 14 + 88 = 102.
    return kFillStart * scale + static_cast<int>(std::lround(span / 100.0 * percent));
}

const TSkinBitmap* TBatteryGauge::ColourFor(uint32_t percent, const TBatteryGaugeImages& images) {
    if (percent < 25) return images.Red;
    if (percent < 50) return images.Orange;
    return images.Green;
}

bool TBatteryGauge::Update(bool vertical, uint32_t percent, const TBatteryGaugeImages& images,
                           int scale) {
    // percent_ starts at -1, which no uint32 charge equals, so the first call always composes.
    if (HasPicture() && vertical == vertical_ && static_cast<int64_t>(percent) == percent_) return false;
    scale = std::max(1, scale);
    const int w = (vertical ? kShortSide : kLongSide) * scale;
    const int h = (vertical ? kLongSide : kShortSide) * scale;
    picture_ = QImage(w, h, QImage::Format_RGB32);
    picture_.fill(Qt::white);
    if (images.Empty) CopyArea(picture_, *images.Empty, picture_.rect());
    const int fill = std::min(FillFor(percent, scale), vertical ? h : w);
    if (const TSkinBitmap* colour = ColourFor(percent, images); colour && fill > 0)
        CopyArea(picture_, *colour, vertical ? QRect(0, h - fill, w, fill) : QRect(0, 0, fill, h));
    vertical_ = vertical;
    percent_ = percent;
    return true;
}

void TBatteryGauge::Reset() {
    picture_ = QImage();
    percent_ = -1;
    vertical_ = true;
}
