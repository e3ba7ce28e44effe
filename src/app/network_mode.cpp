/*
 * Runs the window's work while controllers are reached over the network. Switching to this mode
 * ends serial activity and hands the search word and port to the UDP transceiver. A search empties
 * the old list and pumps events for a fixed time, DoNewDev adds controllers to the list, and
 * picking an address records the device in the process state and passes the address to the TCP
 * link. The searching flag links the search with the mode switch, because the operator can switch
 * modes while the wait is pumping events.
 */
#include "app/network_mode.h"

#include <QPointer>

#include "app/found_devices_model.h"
#include "app/ini_settings.h"
#include "app/main_window_state.h"
#include "base/process_state.h"
#include "base/rich_edit_ctrl.h"
#include "control/command_strip.h"
#include "control/io_panel_state.h"
#include "discovery/device.h"
#include "discovery/udp_trx.h"
#include "link/comm_ctrl.h"
#include "link/pumped_wait.h"
#include "link/tcp_link.h"
#include "link/tcp_port_edit.h"
#include "registers/device_road.h"

TNetworkMode::TNetworkMode(TDeviceRoad &road, TCommCtrl &comm, TTcpLink &tcp, TUdpTrx &trx, TFoundDevicesModel &found, TMainWindowState &state,
                           TIoPanelState &ioPanel, TCommandStrip &strip, QObject *parent)
    : QObject(parent),
      FRoad(road),
      FComm(comm),
      FTcp(tcp),
      FTrx(trx),
      FFound(found),
      FState(state),
      FIoPanel(ioPanel),
      FStrip(strip),
      m_searchWord(TUdpTrx::DefaultSearchWord()),
      m_searchPort(QString::number(TUdpTrx::DefaultSearchPort)) {}

void TNetworkMode::setSearchWordText(const QString &text) {
    if (m_searchWord == text) return;
    m_searchWord = text;
    Q_EMIT searchTextsChanged();
}

void TNetworkMode::setSearchPortText(const QString &text) {
    if (m_searchPort == text) return;
    m_searchPort = text;
    Q_EMIT searchTextsChanged();
}

quint16 TNetworkMode::searchPortFromText(const QString &text) {
    // A 32-bit integer, as the edit has always been read; only its low 16 bits count.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    // 65537 (0x10001) gives port 1 and -1 gives 65535; empty text, "12a" or a number beyond 32
    // bits fails to parse and gives the default.
    return ok ? quint16(quint32(value) & 0xFFFF) : TUdpTrx::DefaultSearchPort;
}

TTcpFraming TNetworkMode::framing() const { return FTcp.framing(); }

void TNetworkMode::setFraming(TTcpFraming framing) {
    // Saved before the comparison, so the choice reaches the settings even when the link already
    // uses this framing; the signal is sent for a real change only.
    iniOpt().setNetFraming(framing);
    if (FTcp.framing() == framing) return;
    FTcp.setFraming(framing);
    Q_EMIT framingChanged(framing);
}

void TNetworkMode::showTcpServerPort() {
    const QString text = QString::number(processState().tcpServerPort());
    if (m_tcpPort == text) return;
    m_tcpPort = text;
    Q_EMIT tcpPortTextChanged(text);
}

void TNetworkMode::dxBarEditTcpSPortPropertiesChange(const QString &text) {
    // The text is kept even when it is rejected below, so showTcpServerPort sees that the edit
    // differs from the port in use and can put that port back.
    m_tcpPort = text;
    const TTcpPortChange change = tcpPortFromText(text);
    switch (change.outcome) {
    case TTcpPortChange::Taken: processState().setTcpServerPort(change.port); break;
    case TTcpPortChange::OutOfRange: break;
    case TTcpPortChange::NotANumber:
        if (TRichEditCtrl *log = FRoad.mainLogCtrl()) log->AddWarn(change.error);
        break;
    }
}

void TNetworkMode::ActionUseTcpExecute() {
    TProcessState &ps = processState();
    ps.setSerialMode(false);
    // Passing the searching flag keeps the search action disabled when the switch happens during a
    // running wait; ActionSearchExecute enables it afterwards.
    FState.showSerialMode(false, m_searching);
    FState.setCountText(QString::number(FFound.count()));
    // The queue is emptied and both refreshes stop before the port closes, so requests gathered
    // for the serial device are not left behind.
    FRoad.clearQueue();
    FRoad.setAutoRefresh(false);
    FIoPanel.setAutoRefresh(false);
    if (FComm.OpenStatus()) FComm.Close();

    const quint16 port = searchPortFromText(m_searchPort);
    const TrUdpTrxParam param{m_searchWord, port, port};
    FTrx.SetTrxParam(&param);
}

void TNetworkMode::clearFound() {
    FFound.clear();
    // The transceiver's own list must go too: DoNewDev is meant for first answers, so a controller
    // still known there would not be listed again.
    FTrx.Devices().Clear();
    // Emptying the box from here is not the operator's pick: the connection stays.
    FState.setUdpLookupText(QString());
    FState.setCountText(QStringLiteral("0"));
    processState().setCurrentDevId(0);
}

void TNetworkMode::ActionSearchExecute() {
    // The wait below dispatches events, so a second search can be asked for before the first has
    // returned.
    if (m_searching) return;
    clearFound();
    m_searching = true;
    FState.setUdpSearchEnabled(false);
    FTrx.Search();
    // Answers are listed while the wait dispatches the sockets' events.
    const QPointer<TNetworkMode> self(this);
    pumpedWait(SearchWaitMs);
    // The window may be destroyed while events are pumped; after that no member may be touched.
    if (!self) return;
    m_searching = false;
    // The mode is read afresh, since the operator may have gone back to serial during the wait.
    FState.setUdpSearchEnabled(!processState().serialMode());
}

void TNetworkMode::dxBarButton1Click() { clearFound(); }

void TNetworkMode::cxLookupUDPSearchPropertiesChange(const QString &text) {
    FState.setUdpLookupText(text);
    TProcessState &ps = processState();
    // Text that matches no listed controller leaves the current device as it was, but is still
    // passed to the TCP link.
    if (const std::optional<int> id = FFound.devIdOfIp(text)) {
        ps.setCurrentDevId(*id);
        ps.setCurrentDevIp(text);
        FStrip.setWebpageVisible(true);
    }
    FTcp.PickDevice(text);
}

void TNetworkMode::DoNewDev(TDevice *ADev) {
    if (!ADev) return;
    // Late answers are listed in serial mode as well; ActionUseTcpExecute shows their count at the
    // next switch.
    FFound.appendDevice(*ADev);
    // The count beside the list is the network list's only while it is shown.
    if (!processState().serialMode()) FState.setCountText(QString::number(FFound.count()));
}
