/*
 * Connects the manual console to the road: its frames go directly to the link, its warnings to the
 * console each one names.
 */
#include "control/console_sender.h"

#include "control/console_route.h"
#include "control/manual_console.h"
#include "link/modbus_link.h"
#include "registers/device_road.h"

TConsoleSender::TConsoleSender(TDeviceRoad &road, TManualConsole &console, QObject *parent)
    : QObject(parent), FRoad(road) {
    connect(&console, &TManualConsole::sendRequested, this, &TConsoleSender::SendConsoleFrame);
    connect(&console, &TManualConsole::warning, this,
            [this](const QString &text, TConsoleTarget target) { warnOn(FRoad, target, text); });
}

bool TConsoleSender::SendConsoleFrame(const QString &hexText, const QByteArray &bytes) {
    Q_UNUSED(hexText);
    TModbusLink &link = FRoad.link();
    // A frame refused here is not kept for a later try; the operator has to send it again.
    if (link.makeReady(TModbusLink::TPurpose::Console) != TModbusLink::TReadiness::Ready) return false;
    return link.sendFrame(bytes);
}
