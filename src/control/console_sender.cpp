#include "control/console_sender.h"

#include "base/process_state.h"
#include "base/rich_edit_ctrl.h"
#include "control/console_route.h"
#include "control/manual_console.h"
#include "link/comm_ctrl.h"
#include "link/modbus_frame.h"
#include "link/pumped_wait.h"
#include "link/tcp_link.h"
#include "registers/device_road.h"

TConsoleSender::TConsoleSender(TDeviceRoad &road, TManualConsole &console, QObject *parent)
    : QObject(parent), FRoad(road) {
    connect(&console, &TManualConsole::sendRequested, this, &TConsoleSender::SendConsoleFrame);
    connect(&console, &TManualConsole::warning, this,
            [this](const QString &text, TConsoleTarget target) { warnOn(FRoad, target, text); });
}

bool TConsoleSender::SendConsoleFrame(const QString &hexText, const QByteArray &bytes) {
    if (processState().serialMode()) {
        // The serial link builds the same bytes from the text and logs them itself.
        return FRoad.comm().SendReadUartParam(hexText);
    }
    TTcpLink &tcp = FRoad.tcp();
    if (!tcp.isConnected() && !tcp.ConnectForConsole()) return false;
    // Give a connection just made, and any answer still on its way, time to
    // arrive before the frame goes out.
    pumpedWait(SettleWaitMs);
    // A socket that is still not connected takes nothing; logging the frame as
    // transmitted then would tell the operator it went out.
    if (!tcp.Send(bytes)) return false;
    if (TRichEditCtrl *log = FRoad.mainLogCtrl()) log->AddTx(BufToHexStr(bytes, QStringLiteral(" ")), haUnknow);
    return true;
}
