#pragma once
#include <QObject>
#include <QString>

#include "link/mbap_frame.h"

class TCommCtrl;
class TCommandStrip;
class TDevice;
class TDeviceRoad;
class TFoundDevicesModel;
class TIoPanelState;
class TMainWindowState;
class TTcpLink;
class TUdpTrx;

// The main window's network mode: switching to it, searching the local network,
// listing the controllers found and connecting to the one picked.
class TNetworkMode : public QObject {
    Q_OBJECT
public:
    // How long a search waits for answers before the search action is enabled again.
    static constexpr int SearchWaitMs = 500;

    TNetworkMode(TDeviceRoad &road, TCommCtrl &comm, TTcpLink &tcp, TUdpTrx &trx, TFoundDevicesModel &found, TMainWindowState &state,
                 TIoPanelState &ioPanel, TCommandStrip &strip, QObject *parent = nullptr);

    // The search menu's edits. The search word and port are not remembered:
    // every start shows "NET-IO" and "48899".
    QString searchWordText() const { return m_searchWord; }
    void setSearchWordText(const QString &text);
    QString searchPortText() const { return m_searchPort; }
    void setSearchPortText(const QString &text);
    // "TCPS端口": shows the TCP server port; an edit changes it.
    QString tcpPortText() const { return m_tcpPort; }
    void dxBarEditTcpSPortPropertiesChange(const QString &text);
    // Puts the TCP server port into "TCPS端口".
    void showTcpServerPort();
    // The framing of the network link beside it: our controllers' RTU over
    // TCP, or Modbus TCP for a standard gateway. Kept in Cfg.ini.
    TTcpFraming framing() const;
    void setFraming(TTcpFraming framing);

    // The search port a text gives: a whole number kept to its low 16 bits,
    // 48899 for anything else.
    static quint16 searchPortFromText(const QString &text);

    // "通过网络操作"
    void ActionUseTcpExecute();
    // "搜索": lists the controllers that answer; returns after the search wait.
    void ActionSearchExecute();
    // " 清空搜索记录"
    void dxBarButton1Click();
    // The operator picked a row of cxLookupUDPSearch (its DevIP is `text`).
    void cxLookupUDPSearchPropertiesChange(const QString &text);
    // A controller answered the search for the first time.
    void DoNewDev(TDevice *ADev);

    bool searching() const { return m_searching; }

Q_SIGNALS:
    void searchTextsChanged();
    void tcpPortTextChanged(const QString &text);
    void framingChanged(TTcpFraming framing);

private:
    void clearFound();

    TDeviceRoad &FRoad;
    TCommCtrl &FComm;
    TTcpLink &FTcp;
    TUdpTrx &FTrx;
    TFoundDevicesModel &FFound;
    TMainWindowState &FState;
    TIoPanelState &FIoPanel;
    TCommandStrip &FStrip;
    QString m_searchWord;
    QString m_searchPort;
    QString m_tcpPort;
    bool m_searching = false;
};
