/*
 * Draws a session's traffic history on the overview page. Report takes every status report, starts
 * an empty graph when a session enters Connecting, and adds a point only for a Connected report
 * that comes after time has passed. Each point holds the source's and the target's bytes per
 * second, which Rate works out from the byte counters. Attach moves the paint hook, so only one
 * panel draws the graph at a time.
 */
#include "ui/TrafficGraph.h"

#include <QPainter>

#include "kit/Panel.h"
#include "platform/Platform.h"
#include "sharing/TCPIP.h"
#include "ui/DisplayScaling.h"
#include "ui/UIBasic.h"

void TTrafficGraph::Attach(kit::Panel* page) {
    // The old page's hook is cleared first, so a page this graph no longer draws on never calls
    // into it.
    if (page_) page_->onPaint = nullptr;
    page_ = page;
    if (!page_) return;
    page_->onPaint = [this](kit::Control& panel, QPainter& painter) {
        // Between the column headers and the battery row, behind the figures.
        const QRect area(ScaleX(4), ScaleY(48), panel.Width() - 2 * ScaleX(4), ScaleY(76));
        graph_.Paint(painter, area, ScaleX(100) / 100.0);
    };
}

double TTrafficGraph::Rate(Counter& counter, const TZLVNTCPIPStatistics& stats, double seconds) {
    // An index of 0 is read as having no interface row. The counter is forgotten, so the next real
    // row only sets the starting count and gives no rate.
    if (stats.Row.dwIndex == 0) {
        counter.have = false;
        return 0;
    }
    const uint32_t bytes = stats.Row.dwInOctets + stats.Row.dwOutOctets;
    // Unsigned subtraction survives the 32-bit counter wrapping: 0xFFFFFFF0 followed by 0x00000010
    // gives 0x20, which is 32 bytes. A difference of 0x80000000 or more is taken as a counter that
    // restarted, and it gives 0.
    const uint32_t moved = bytes - counter.bytes;
    const bool counted = counter.have && moved < 0x80000000u;
    counter.have = true;
    counter.bytes = bytes;
    return counted && seconds > 0 ? moved / seconds : 0;
}

void TTrafficGraph::Report(uint8_t state, const TZLVNTCPIPStatistics& source,
                           const TZLVNTCPIPStatistics& target) {
    if (state == StatusConnecting && lastState_ != StatusConnecting) {
        graph_.Clear();
        source_ = target_ = {};
        haveTick_ = false;
    }
    lastState_ = state;
    if (state != StatusConnected) return;
    const uint32_t now = platform::IsInstalled() ? platform::GetTickCount() : 0;
    // The cast to uint32_t keeps the elapsed ticks right across the tick counter wrapping.
    const double seconds = haveTick_ ? static_cast<uint32_t>(now - lastTick_) / 1000.0 : 0;
    // Reports of the same cycle (a status text change) add no point of their own.
    if (haveTick_ && seconds <= 0) return;
    lastTick_ = now;
    haveTick_ = true;
    const double sourceRate = Rate(source_, source, seconds);
    const double targetRate = Rate(target_, target, seconds);
    // The first report after a reset only sets the counters. It adds no point.
    if (seconds > 0) graph_.Add(sourceRate, targetRate);
    if (page_ && page_->Visible()) page_->Invalidate();
}
