/*
 * Converts design units, from a 240 x 320 portrait layout at 96 DPI, into device pixels. Every
 * public function reads the screen metrics again through Metrics, which returns
 * default-constructed metrics when no platform is installed. EffectiveDpi reduces the metrics to a
 * single DPI, and Scale applies it as v * dpi / 96. ScaleControlTree walks a control and its
 * children depth first; it rescales bounds while keeping anchored edges tied to the parent's
 * edges, and it also rescales fonts and list column widths.
 */
#include "ui/DisplayScaling.h"

#include <algorithm>
#include <cmath>

#include "kit/Control.h"
#include "kit/ListView.h"
#include "platform/Platform.h"
#include "platform/SystemInfo.h"

namespace {

constexpr double kDesignDpi = 96.0;
// These are the design screen's sides in inches: 240 and 320 units at 96 DPI give 2.5 and about
// 3.33.
constexpr double kShortSideInches = 240.0 / 96.0;
constexpr double kLongSideInches = 320.0 / 96.0;

platform::ScreenMetrics Metrics() {
    if (platform::IsInstalled() && platform::Sys().system)
        return platform::Sys().system->GetScreenMetrics();
    return {};
}

int EffectiveDpi(const platform::ScreenMetrics& m) {
    // A square screen counts as landscape, matching IsLandscape.
    const bool landscape = m.width >= m.height;
    // A profile with a broken DPI must not divide by zero: take the design DPI.
    double dpiX = m.dpiX > 0 ? m.dpiX : kDesignDpi;
    double dpiY = m.dpiY > 0 ? m.dpiY : kDesignDpi;
    const double minWidth = landscape ? kLongSideInches : kShortSideInches;
    const double minHeight = landscape ? kShortSideInches : kLongSideInches;
    // When the screen at its own DPI is smaller in inches than the design screen, the DPI is
    // lowered so that the design units just fit. For example, 480 px at 240 DPI in portrait is 2
    // in, under 2.5, so dpiX becomes round(480 / 2.5) = 192.
    if (m.width / dpiX < minWidth) dpiX = std::round(m.width / minWidth);
    if (m.height / dpiY < minHeight) dpiY = std::round(m.height / minHeight);
    // Taking the smaller axis keeps both dimensions inside the screen; zero-size metrics yield 0
    // here and fall back to 96.
    const int dpi = static_cast<int>(std::min(dpiX, dpiY));
    return dpi > 0 ? dpi : static_cast<int>(kDesignDpi);
}

// Rounded to nearest: for example 100 units at 192 DPI give lround(100 * 192 / 96) = 200.
int Scale(int v, int dpi) { return static_cast<int>(std::lround(v * static_cast<double>(dpi) / kDesignDpi)); }

}  // namespace

bool IsLandscape() {
    const platform::ScreenMetrics m = Metrics();
    return m.width >= m.height;
}

int GetScreenDPI() { return EffectiveDpi(Metrics()); }

// ScaleX and ScaleY use the same DPI and give identical results.
int ScaleX(int v) { return Scale(v, GetScreenDPI()); }
int ScaleY(int v) { return Scale(v, GetScreenDPI()); }

int GetLogicalScreenWidth() {
    return static_cast<int>(std::lround(Metrics().width * kDesignDpi / GetScreenDPI()));
}

int GetLogicalScreenHeight() {
    return static_cast<int>(std::lround(Metrics().height * kDesignDpi / GetScreenDPI()));
}

void ScaleControlTree(kit::Control* control) {
    if (!control) return;
    const int dpi = GetScreenDPI();
    auto s = [dpi](int v) { return Scale(v, dpi); };
    const kit::Align align = control->GetAlign();
    const kit::Anchors& anchors = control->GetAnchors();
    // A top-level control (a form) already has the screen's size; only its content scales.
    if (kit::Control* parent = control->Parent()) {
        const int pw = parent->ClientWidth();
        const int ph = parent->ClientHeight();
        const int l0 = control->Left(), w0 = control->Width();
        const int t0 = control->Top(), h0 = control->Height();
        // The right and bottom margins are taken from the current pixels, before this control's
        // bounds change.
        const int rm = pw - l0 - w0;
        const int bm = ph - t0 - h0;
        int l = l0, w = w0, t = t0, h = h0;
        // With Top, Bottom or Client alignment the horizontal bounds are left as they are.
        if (align != kit::Align::Top && align != kit::Align::Bottom &&
            align != kit::Align::Client) {
            // Anchored on both sides: the left margin and the right margin are scaled, and the
            // width takes whatever the parent's client width leaves over.
            if (anchors.left && anchors.right) {
                w = pw - s(l0 + rm);
                l = s(l0);
            } else if (anchors.right) {
                w = s(w0);
                l = pw - s(w0 + rm);
            } else {
                w = s(w0);
                l = s(l0);
            }
        }
        if (align != kit::Align::Left && align != kit::Align::Right &&
            align != kit::Align::Client) {
            if (anchors.top && anchors.bottom) {
                h = ph - s(t0 + bm);
                t = s(t0);
            } else if (anchors.bottom) {
                h = s(h0);
                t = ph - s(h0 + bm);
            } else {
                h = s(h0);
                t = s(t0);
            }
        }
        control->SetBounds(l, t, w, h);
    }
    // Font height and list column widths are scaled with the same DPI as the bounds.
    control->SetFontHeight(s(control->FontHeight()));
    if (auto* list = dynamic_cast<kit::ListView*>(control)) {
        for (int i = 0; i < list->ColumnCount(); ++i)
            list->SetColumnWidth(i, s(list->ColumnWidth(i)));
    }
    // Copy: scaling may re-align, never re-parent, but stay safe against it.
    const std::vector<kit::Control*> children = control->Children();
    // Each parent gets its new bounds before its children are visited, so the children read the
    // parent's updated client size.
    for (kit::Control* child : children) ScaleControlTree(child);
}
