#pragma once
// The battery gauge of the connection panel: the skin's empty battery with the bottom
// (standing) or left (lying) part of a red, orange or green battery copied over it, as
// far as the charge reaches. The picture is composed again only when the charge or the
// orientation changes. GUI thread only.
#include <QImage>
#include <cstdint>

struct TSkinBitmap;

// One orientation's pictures from the skin; any may be missing (nullptr).
struct TBatteryGaugeImages {
    const TSkinBitmap* Empty = nullptr;
    const TSkinBitmap* Green = nullptr;
    const TSkinBitmap* Orange = nullptr;
    const TSkinBitmap* Red = nullptr;
};

// A charge the system does not know (255), or any value past 100.
inline bool BatteryPercentKnown(uint32_t percent) { return percent <= 100; }

class TBatteryGauge {
public:
    // Design size of the standing picture (lying: turned); the fill runs from 7 to 51 along
    // the long side. A high-resolution skin doubles all of it.
    static constexpr int kShortSide = 28;
    static constexpr int kLongSide = 55;
    static constexpr int kFillStart = 7;
    static constexpr int kFillEnd = 51;

    // Composes the picture for `percent`; false (nothing done) when a picture for the same
    // charge and orientation exists. `scale` is 2 for a high-resolution skin, else 1.
    bool Update(bool vertical, uint32_t percent, const TBatteryGaugeImages& images, int scale);
    // Pixels of the long side the fill covers; 0 for an unknown charge (an empty gauge).
    static int FillFor(uint32_t percent, int scale);
    // Below 25 red, below 50 orange, otherwise green.
    static const TSkinBitmap* ColourFor(uint32_t percent, const TBatteryGaugeImages& images);

    bool HasPicture() const { return !picture_.isNull(); }
    const QImage& Picture() const { return picture_; }
    // What the picture was composed for; -1 before the first one.
    int64_t Percent() const { return percent_; }
    bool Vertical() const { return vertical_; }
    void Reset();

private:
    QImage picture_;
    int64_t percent_ = -1;
    bool vertical_ = true;
};
