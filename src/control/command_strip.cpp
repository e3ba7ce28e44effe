/*
 * Turns the strip's clicks into register writes queued on the road, and keeps the state of the
 * clock label and the page button. Restart and restore share writeCommand, while the clock click
 * builds its own frame. Both paths ask CheckSendReady first and queue nothing when it refuses. The
 * web page click leaves the queue alone and ends in a signal or a console warning.
 */
#include "control/command_strip.h"

#include "base/process_state.h"
#include "control/console_route.h"
#include "registers/device_road.h"
#include "registers/register_map.h"

namespace {
// The frame's address field is one byte, so only the low 8 bits are kept.
quint8 currentDevId() { return quint8(processState().currentDevId() & 0xFF); }
}  // namespace

TCommandStrip::TCommandStrip(TDeviceRoad &road, QObject *parent) : QObject(parent), FRoad(road) {}

void TCommandStrip::setClockText(const QString &text) {
    if (FClockText == text) return;
    FClockText = text;
    Q_EMIT clockTextChanged(text);
}

void TCommandStrip::setWebpageVisible(bool visible) {
    if (FWebpageVisible == visible) return;
    FWebpageVisible = visible;
    Q_EMIT webpageVisibleChanged(visible);
}

bool TCommandStrip::writeCommand(DeviceCommands::TCommandCode code) {
    if (!FRoad.CheckSendReady()) return false;
    // No confirmation and no follow-up read: the controller acts once it has
    // acknowledged the write.
    return FRoad.enqueueWrite(quint16(TRegisterMap::KeyCommand), DeviceCommands::commandFrame(currentDevId(), code));
}

bool TCommandStrip::cxButtonRestartClick() { return writeCommand(DeviceCommands::CmdRestart); }

bool TCommandStrip::cxButtonRestoreClick() { return writeCommand(DeviceCommands::CmdRestoreDefaults); }

bool TCommandStrip::cxButtonTimingClick() {
    // Checked before FNow is read, so the time is taken just as the frame is built.
    if (!FRoad.CheckSendReady()) return false;
    return FRoad.enqueueWrite(quint16(TRegisterMap::KeyClock), DeviceCommands::clockFrame(currentDevId(), FNow()));
}

DeviceCommands::TWebPageTarget TCommandStrip::cxBtnWebpageClick() {
    DeviceCommands::TWebPageTarget target = DeviceCommands::webPageTarget(processState().currentDevIp());
    if (target.ok()) Q_EMIT openUrlRequested(target.url);
    else warnOn(FRoad, TConsoleTarget::Main, target.error);
    return target;
}
