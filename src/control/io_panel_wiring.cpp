/*
 * Connects a panel state and a device road to each other; nearly all of the work is done by the
 * connections the constructor makes. A press leaves the state as a frame, gets the current device
 * id as its first byte and joins the road's queue. The switch is settled later, either by the
 * decoder's echo or by the road's timeout. Both objects are held by reference and not owned.
 */
#include "control/io_panel_wiring.h"

#include "base/process_state.h"
#include "control/console_route.h"
#include "registers/device_road.h"
#include "registers/register_map.h"
#include "registers/response_decoder.h"

TIoPanelWiring::TIoPanelWiring(TDeviceRoad &road, TIoPanelState &state, QObject *parent)
    : QObject(parent), FRoad(road), FState(state) {
    // This is a stored function and not a Qt connection, so destroying the wiring does not remove
    // it; the road must live as long as the state can still call it.
    state.setReadinessCheck([&road] { return road.CheckSendReady(); });
    // The frame is taken by value because its first byte is overwritten. Only the low byte of the
    // id is used: 258 (0x102) would give 2. An empty frame is queued unchanged.
    connect(&state, &TIoPanelState::writeRequested, this, [this](QByteArray frame) {
        // In network mode the readiness check may have looked the device up
        // anew while the press was handled; the write goes to the device
        // selected now.
        if (!frame.isEmpty()) frame[0] = char(quint8(processState().currentDevId() & 0xFF));
        FRoad.enqueueWrite(quint16(TRegisterMap::KeyOutputs), frame);
    });
    connect(&state, &TIoPanelState::warning, this,
            [this](const QString &text, TConsoleTarget target) { warnOn(FRoad, target, text); });
    connect(&state, &TIoPanelState::autoRefreshChanged, this, &TIoPanelWiring::dxToggleSwitch1Click);
    // The state is the context object here, so Qt drops the connection when it is destroyed and
    // the captured reference is not used afterwards.
    connect(&road, &TDeviceRoad::autoRefreshSwitchedOff, &state, [&state] { state.setAutoRefresh(false); });
    connect(&road, &TDeviceRoad::switchTimedOut, &state,
            [&state](const QByteArray &toSendBuf) { state.settleSwitchOnTimeout(toSendBuf); });

    // What the read said of each point: the page draws a value as fresh only
    // when the road says it is.
    TPointStates &points = road.points();
    connect(&points, &TPointStates::changed, &state,
            [&state, &points](const QString &id) { state.showPointState(id, points.state(id)); });
    // This signal names no point, so the state of each known id is passed on again.
    connect(&points, &TPointStates::allChanged, &state, [&state, &points] {
        for (const QString &id : TIoPanelState::pointIds()) state.showPointState(id, points.state(id));
    });

    TResponseDecoder &decoder = road.decoder();
    connect(&decoder, &TResponseDecoder::switchEchoed, &state,
            [&state](const QByteArray &toSendBuf, quint8 funCode) { state.settleSwitchOnEcho(toSendBuf, funCode); });
    connect(&decoder, &TResponseDecoder::inputsRead, &state, &TIoPanelState::showInputBits);
    connect(&decoder, &TResponseDecoder::outputsRead, &state, &TIoPanelState::showOutputBits);
    connect(&decoder, &TResponseDecoder::analogBlockRead, &state,
            [&state](quint16 start, quint16 first, quint16 second) { state.showAnalogBlock(start, first, second); });
    connect(&decoder, &TResponseDecoder::deviceNameRead, &state, &TIoPanelState::setDeviceNameText);
    connect(&decoder, &TResponseDecoder::softwareVersionRead, &state, &TIoPanelState::setSoftwareVersionText);
    connect(&decoder, &TResponseDecoder::hardwareVersionRead, &state, &TIoPanelState::setHardwareVersionText);
}

TIoPanelState::TPressOutcome TIoPanelWiring::AbToggleSwitch1MouseDown(int n) {
    // The id is handed over as a function, so it is read when the state asks for it and not when
    // the press arrives.
    return FState.AbToggleSwitch1MouseDown(n, [] { return processState().currentDevId(); });
}

void TIoPanelWiring::dxToggleSwitch1Click(bool on) {
    FRoad.setAutoRefresh(on);
    // Setting the state can emit autoRefreshChanged, which leads back here; the comparison ends
    // that circle once both agree.
    if (FState.autoRefresh() != on) FState.setAutoRefresh(on);
}
