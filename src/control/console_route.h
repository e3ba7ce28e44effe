#pragma once
#include <QString>

#include "control/console_target.h"

class TDeviceRoad;
class TRichEditCtrl;

// The console a control-layer message goes to: the serial link's or the
// window's own, both reached through the road that holds them. nullptr while
// that console does not exist yet.
TRichEditCtrl *consoleFor(const TDeviceRoad &road, TConsoleTarget target);
// AddWarn on that console; lost when it does not exist.
void warnOn(const TDeviceRoad &road, TConsoleTarget target, const QString &text);
