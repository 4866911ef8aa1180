// The geometry of the face's three views: the button grid of the main panel, the
// connection panel in portrait and landscape, and the statistics pages with their
// navigation buttons. Rerun on every resize; sizes are design units scaled to the screen.
#include <cmath>

#include "kit/BitBtn.h"
#include "kit/Label.h"
#include "kit/Panel.h"
#include "ui/DisplayScaling.h"
#include "ui/UIBasic.h"

namespace {

// The six labels of the connection panel.
const char* const kConnectionLabels[6] = {"lblBasicProfile", "lblBasicSource",
                                          "lblBasicSourceStatus", "lblBasicTarget",
                                          "lblBasicTargetStatus", "lblBasicStatus"};

// Controls are found by name and any of them may be missing, so a null control is passed over.
void Show(kit::Control* control, bool visible) {
    if (control) control->SetVisible(visible);
}

}  // namespace

void TZLVNUIBasic::LayoutMainPanel() {
    if (!pnlBasicMain) return;
    const double w = pnlBasicMain->ClientWidth();
    const double h = pnlBasicMain->ClientHeight();
    const int b = ScaleX(66), bh = ScaleY(66);
    // Three columns of buttons leave four equal gaps across and two rows leave three down: with w
    // 300 and b 66, gx is (300 − 198) / 4 = 25.5.
    const double gx = (w - 3.0 * b) / 4.0;
    const double gy = (h - 2.0 * bh) / 3.0;
    kit::BitBtn* grid[6] = {bbBasicProf[0], bbBasicProf[1], bbBasicProf[2],
                            bbBasicProf[3], bbBasicProf[4], bbBasicQuit};
    for (int i = 0; i < 6; ++i) {
        if (!grid[i]) continue;
        // Index 5, the quit button, lands at column 2, row 1, the bottom right; with gx 25.5,
        // column 1 starts at lround(2 × 25.5 + 66) = 117.
        const int c = i % 3, r = i / 3;
        grid[i]->SetBounds(static_cast<int>(std::lround((c + 1) * gx + c * b)),
                           static_cast<int>(std::lround((r + 1) * gy + r * bh)), b, bh);
    }
}

void TZLVNUIBasic::LayoutConnectedPanel() {
    if (!pnlBasicConnected) return;
    const int w = pnlBasicConnected->ClientWidth();
    const int h = pnlBasicConnected->ClientHeight();
    const int a = ScaleX(55), ah = ScaleY(55);
    const int m4 = ScaleX(4), m8 = ScaleX(8), m12 = ScaleX(12), m44 = ScaleX(44);
    const bool landscape = IsLandscape();
    // In landscape the labels stop short of the button column at the right edge; in portrait they
    // span the panel.
    const int labelWidth = landscape ? w - 2 * m12 - a : w - m8;
    for (const char* name : kConnectionLabels)
        if (kit::Control* label = pnlBasicConnected->Find(name)) label->SetWidth(labelWidth);
    if (landscape) {
        const int x = w - m4 - a;
        const int gw = ScaleX(55), gh = ScaleY(28);
        if (bbBasicStatistics) bbBasicStatistics->SetBounds(x, 0, a, ah);
        pnlBasicBattery->SetBounds(x, (h - gh) / 2, gw, gh);
        // Landscape stacks statistics, gauge and disconnect down the right edge, with the gauge
        // wide and low and centred between them.
        if (bbBasicDisconnect) bbBasicDisconnect->SetBounds(x, h - ah, a, ah);
    } else {
        const int y = h - ah - m4;
        const int gw = ScaleX(28), gh = ScaleY(55);
        // Portrait centres statistics on m44 from the left and disconnect on m44 from the right,
        // since w + a/2 − a − m44 equals w − m44 − a/2, with the upright gauge centred between
        // them.
        if (bbBasicStatistics) bbBasicStatistics->SetBounds(m44 - a / 2, y, a, ah);
        pnlBasicBattery->SetBounds((w - gw) / 2, y, gw, gh);
        if (bbBasicDisconnect) bbBasicDisconnect->SetBounds(w + a / 2 - a - m44, y, a, ah);
    }
    // A turned screen turns the gauge with it.
    if (Gauge.HasPicture() && UpdateBatteryGauge(static_cast<uint32_t>(Gauge.Percent())))
        pnlBasicBattery->Invalidate();
}

void TZLVNUIBasic::LayoutStatisticsPanel() {
    if (!pnlStats) return;
    const int w = pnlStats->ClientWidth();
    const int h = pnlStats->ClientHeight();
    const int c = ScaleX(72);
    const int bw = ScaleX(55), bh = ScaleY(55);
    const int m4 = ScaleX(4), m8 = ScaleX(8), m12 = ScaleX(12), m44 = ScaleX(44);
    const bool landscape = IsLandscape();
    const int reserved = landscape ? bw + m4 + m12 : 0;
    const int aw = landscape ? ScaleX(55) : ScaleX(42);
    const int ah = landscape ? ScaleY(42) : ScaleY(55);

    for (int i = 0; i < kStatisticsPages; ++i) {
        kit::Panel* page = StatsPages[i];
        if (!page) continue;
        // Only the chosen page is shown; the rest are hidden, including all of them while
        // StatisticsPage is still −1.
        if (i != StatisticsPage) {
            page->SetVisible(false);
            continue;
        }
        if (page->Parent() != pnlStats) page->SetParent(pnlStats);
        // The page keeps its own height and leaves room on the right for the landscape button
        // column.
        page->SetBounds(0, 0, w - reserved, page->Height());
        page->SetVisible(true);
        page->BringToFront();
        const int pw = page->ClientWidth();
        // The name column takes what two value columns and margins leave: with pw 320, c 72 and a
        // scale of 1, nw is 160, inbound starts at 168 and outbound at 244, both ending at 316, as
        // does an address column 148 wide.
        const int nw = pw - m8 - 2 * c - m8;
        const int x1 = nw + 2 * m4;
        const int x2 = x1 + c + m4;
        for (const PageLabel& l : pageLabels_[i]) {
            switch (l.column) {
            case Column::Full: l.label->SetWidth(pw - m8); break;
            case Column::RowName: l.label->SetWidth(nw); break;
            case Column::Inbound: l.label->SetBounds(x1, l.label->Top(), c, l.label->Height()); break;
            case Column::Outbound: l.label->SetBounds(x2, l.label->Top(), c, l.label->Height()); break;
            case Column::Address:
                l.label->SetBounds(x1, l.label->Top(), m8 + 2 * c - m4, l.label->Height());
                break;
            case Column::Fixed: break;
            }
            // Fitting follows the width change, as the font size depends on the width just set.
            FitText(l.label);
        }
    }

    // The 4 is in device pixels.
    if (!landscape) {
        if (bbStatsClose) bbStatsClose->SetBounds((w - bw) / 2, h - bh - 4, bw, bh);
        if (bbStatsLeft) bbStatsLeft->SetBounds(m44 - aw / 2, h - bh - 4, aw, ah);
        if (bbStatsRight) bbStatsRight->SetBounds(w - m44 - aw / 2, h - bh - 4, aw, ah);
    } else {
        if (bbStatsClose) bbStatsClose->SetBounds(w - bw - 4, (h - bh) / 2, bw, bh);
        // d splits the spare height into four equal gaps: with h 300, bh 55 and ah 42, d is 40,
        // putting up at 40, close at 122 and down at 218.
        const int d = (h - bh - 2 * ah) / 4;
        if (bbStatsUp) bbStatsUp->SetBounds(w - bw - 4, d, aw, ah);
        if (bbStatsDown) bbStatsDown->SetBounds(w - bw - 4, h - d - ah, aw, ah);
    }
    // Portrait pages with left and right, landscape with up and down.
    Show(bbStatsLeft, !landscape);
    Show(bbStatsRight, !landscape);
    Show(bbStatsUp, landscape);
    Show(bbStatsDown, landscape);
}
