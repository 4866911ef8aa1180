#pragma once
// The simulated phone's screen on the host desktop: its metrics, where it sits, and a
// picture of what it shows (the splash window darkens a copy of it).
#include <QImage>
#include <QPoint>

#include "platform/SystemInfo.h"

namespace kit {

// The installed phone's metrics; the defaults when no services are installed.
platform::ScreenMetrics PhoneScreenMetrics();
// Desktop position of the phone screen's top-left corner: phone forms sit there, and
// positions of free forms (Form::PlaceOnScreen) count from it.
QPoint PhoneScreenOrigin();
// The phone screen as it looks now: every visible form drawn back to front (the active
// one last) on black, screen-sized.
QImage CapturePhoneScreen();

}  // namespace kit
