#include "kit/Screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "kit/Form.h"
#include "platform/Platform.h"

namespace kit {

platform::ScreenMetrics PhoneScreenMetrics() {
    if (platform::IsInstalled() && platform::Sys().system)
        return platform::Sys().system->GetScreenMetrics();
    return {};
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
    Form* front = Form::FromHandle(GetForegroundWindow());
    auto draw = [&](Form* f) { f->render(&p, f->pos() - origin); };
    for (Form* f : Form::All())
        if (f != front && f->isVisible()) draw(f);
    if (front && front->isVisible()) draw(front);
    return screen;
}

}  // namespace kit
