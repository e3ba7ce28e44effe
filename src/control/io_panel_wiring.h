#pragma once
#include <QObject>

#include "control/io_panel_state.h"

class TDeviceRoad;

// Ties the "数据操控" page's state to the send queue and the decoder: output
// presses become coil writes, the auto-refresh switch runs the refresh timer,
// and what the decoder reads or the queue gives up shows on the page.
class TIoPanelWiring : public QObject {
    Q_OBJECT
public:
    TIoPanelWiring(TDeviceRoad &road, TIoPanelState &state, QObject *parent = nullptr);

    // The operator pressed output switch n (1..8).
    TIoPanelState::TPressOutcome AbToggleSwitch1MouseDown(int n);
    // The auto-refresh switch changed: the refresh timer runs exactly while it is on.
    void dxToggleSwitch1Click(bool on);

private:
    TDeviceRoad &FRoad;
    TIoPanelState &FState;
};
