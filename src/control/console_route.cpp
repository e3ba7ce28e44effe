/*
 * Maps a target to one of the road's two log controls; a target other than Main means the serial
 * one.
 */
#include "control/console_route.h"

#include "base/rich_edit_ctrl.h"
#include "registers/device_road.h"

TRichEditCtrl *consoleFor(const TDeviceRoad &road, TConsoleTarget target) {
    return target == TConsoleTarget::Main ? road.mainLogCtrl() : road.serialLogCtrl();
}

void warnOn(const TDeviceRoad &road, TConsoleTarget target, const QString &text) {
    if (TRichEditCtrl *log = consoleFor(road, target)) log->AddWarn(text);
}
