/*
 * Places and measures the simulated phone screen on the host desktop. Metrics come from the
 * installed platform services or defaults. The DPI derived from them drives ScaleToScreen. The
 * origin centres the phone in the primary desktop's free area, and capture uses it to map each
 * form's desktop position into the image.
 */
#include "kit/Screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "kit/Form.h"
#include "platform/Platform.h"

namespace kit {

platform::ScreenMetrics PhoneScreenMetrics() {
    if (platform::IsInstalled() && platform::Sys().system)
        return platform::Sys().system->GetScreenMetrics();
    return {};
}

int PhoneScreenDpi() {
    const platform::ScreenMetrics m = PhoneScreenMetrics();
    constexpr double kDesignDpi = 96.0;
    const bool landscape = m.width >= m.height;
    const double minWidth = (landscape ? 320.0 : 240.0) / kDesignDpi;  // inches
    const double minHeight = (landscape ? 240.0 : 320.0) / kDesignDpi;
    double dpiX = m.dpiX > 0 ? m.dpiX : kDesignDpi;
    double dpiY = m.dpiY > 0 ? m.dpiY : kDesignDpi;
    // A screen too small in inches at its DPI gets the DPI that makes it exactly minimum-sized:
    // 240 x 320 portrait at 192 DPI is 1.25 x 1.67 inches, so both axes drop to 96.
    if (m.width / dpiX < minWidth) dpiX = std::round(m.width / minWidth);
    if (m.height / dpiY < minHeight) dpiY = std::round(m.height / minHeight);
    const int dpi = static_cast<int>(std::min(dpiX, dpiY));
    // A zero width or height yields 0 here, so fall back to 96.
    return dpi > 0 ? dpi : static_cast<int>(kDesignDpi);
}

int ScaleToScreen(int units) {
    return static_cast<int>(std::lround(units * PhoneScreenDpi() / 96.0));
}

QPoint PhoneScreenOrigin() {
    const platform::ScreenMetrics m = PhoneScreenMetrics();
    const QScreen* desktop = QGuiApplication::primaryScreen();
    if (!desktop) return {};
    const QRect area = desktop->availableGeometry();
    return QPoint(area.x() + std::max(0, (area.width() - m.width) / 2),
                  area.y() + std::max(0, (area.height() - m.height) / 2));
}

QImage CapturePhoneScreen() {
    const platform::ScreenMetrics m = PhoneScreenMetrics();
    QImage screen(std::max(1, m.width), std::max(1, m.height), QImage::Format_RGB32);
    screen.fill(Qt::black);
    QPainter p(&screen);
    const QPoint origin = PhoneScreenOrigin();
    // Everything but the foreground form is drawn first, so the active one ends on top.
    Form* front = Form::FromHandle(GetForegroundWindow());
    auto draw = [&](Form* f) { f->render(&p, f->pos() - origin); };
    for (Form* f : Form::All())
        if (f != front && f->isVisible()) draw(f);
    if (front && front->isVisible()) draw(front);
    return screen;
}

}  // namespace kit
