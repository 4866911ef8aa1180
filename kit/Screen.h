#pragma once
// The simulated phone's screen on the host desktop: its metrics, where it sits, and a
// picture of what it shows (the splash window darkens a copy of it).
#include <QImage>
#include <QPoint>

#include "platform/SystemInfo.h"

namespace kit {

// The installed phone's metrics; the defaults when no services are installed.
platform::ScreenMetrics PhoneScreenMetrics();
// The DPI the program's layouts are scaled by (the device DPI, lowered where the screen
// would offer fewer than 240 x 320 or 320 x 240 units of 1/96 inch), and a length of the
// kit's own drawing (menus, arrows, check marks, scroll bars) in 96-DPI units turned into
// pixels at that DPI. Read again on every call, as the metrics may change.
int PhoneScreenDpi();
int ScaleToScreen(int units);
// Desktop position of the phone screen's top-left corner: phone forms sit there, and
// positions of free forms (Form::PlaceOnScreen) count from it.
QPoint PhoneScreenOrigin();
// The phone screen as it looks now: every visible form drawn back to front (the active
// one last) on black, screen-sized.
QImage CapturePhoneScreen();

}  // namespace kit
