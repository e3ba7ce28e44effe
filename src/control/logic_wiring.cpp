/*
 * Passes row writes and warnings from the panel to the road, and decoded logic commands from the
 * road's decoder to the panel. Road and panel are captured by reference and not owned.
 */
#include "control/logic_wiring.h"

#include "control/console_route.h"
#include "control/logic_panel_model.h"
#include "registers/device_road.h"
#include "registers/response_decoder.h"

TLogicWiring::TLogicWiring(TDeviceRoad &road, TLogicPanelModel &panel, QObject *parent)
    : QObject(parent), FRoad(road) {
    panel.setReadinessCheck([&road] { return road.CheckSendReady(); });
    connect(&panel, &TLogicPanelModel::writeRequested, this,
            [this](quint16 key, const QByteArray &frame) { FRoad.enqueueWrite(key, frame); });
    connect(&panel, &TLogicPanelModel::warning, this,
            [this](const QString &text, TConsoleTarget target) { warnOn(FRoad, target, text); });
    // The result of decode is dropped: a command whose first register has no row changes nothing.
    connect(&road.decoder(), &TResponseDecoder::logicCommandRead, &panel,
            [&panel](quint16 start, const QByteArray &bytes) { panel.decode(start, bytes); });
}
