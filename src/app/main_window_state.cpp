/*
 * Moves the flags tied to the serial or network mode together in one call; each flag that really
 * changes emits changed() by itself, so a listener can see half-switched states.
 */
#include "app/main_window_state.h"

TMainWindowState::TMainWindowState(QObject *parent) : QObject(parent) {}

void TMainWindowState::showSerialMode(bool serial, bool networkSearchBusy) {
    setSerialChecked(serial);
    setUartSearchEnabled(serial);
    setUdpSearchEnabled(!serial && !networkSearchBusy);
    setSerialStripVisible(serial);
    setNetworkStripVisible(!serial);
    setFwButtonVisible(serial);
    setPortButtonVisible(serial);
    if (!serial) setPortAction(TPortAction::UartOpen);
}
