#pragma once
#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <functional>
#include <optional>

#include "base/rich_edit_ctrl.h"
#include "link/mbap_frame.h"
#include "link/modbus_frame.h"
#include "link/modbus_link.h"

// The network link: one TCP connection to a controller's server port carrying
// plain RTU frames, CRC included (our controllers' own server), or to a
// standard Modbus TCP gateway with the MBAP header and no CRC. It logs into
// the main window's console and hands answers up in the same record as the
// serial link, whatever the framing.
class TTcpLink : public TModbusLink {
    Q_OBJECT
public:
    enum class TState { Closed, Connecting, Connected };

    // How long connect on demand and picking a device wait for the connection.
    static constexpr int ConnectWaitMs = 300;
    // How long the console waits, events still dispatched, before it sends:
    // a connection just made, and any answer still on its way, arrive first.
    static constexpr int SettleWaitMs = 300;

    explicit TTcpLink(QObject *parent = nullptr);
    ~TTcpLink() override;

    // The main window's console: connection hints, errors, frames.
    void setLogCtrl(TRichEditCtrl *ctrl) { FLogCtrl = ctrl; }
    TRichEditCtrl *LogCtrl() const override { return FLogCtrl; }

    // Connect on demand in the variant of the purpose. The console then
    // always waits SettleWaitMs more before it sends.
    TReadiness makeReady(TPurpose purpose) override;
    // The frame with its CRC, logged as transmitted in every case: a frame the
    // socket did not take runs into its request's time-out.
    bool sendRequest(const QByteArray &frame) override;
    // Logged only when the socket took the bytes.
    bool sendFrame(const QByteArray &bytes) override;

    // The text of the found-devices lookup box (cxLookupUDPSearch).
    void setLookupText(std::function<QString()> text) { FLookupText = std::move(text); }
    // The DevID of the found-devices row whose DevIP equals the text (letter
    // case ignored), or nothing.
    void setDeviceLookup(std::function<std::optional<int>(const QString &)> lookup) {
        FDeviceLookup = std::move(lookup);
    }

    // The framing of the next request on; RTU over TCP unless chosen.
    void setFraming(TTcpFraming framing);
    TTcpFraming framing() const { return FFraming; }

    TState state() const { return FState; }
    bool isConnected() const { return FState == TState::Connected; }
    QString remoteAddress() const { return FAddress; }
    quint16 remotePort() const { return FPort; }
    QTcpSocket &ClientSocket1() { return FSocket; }

    // Starts a connection attempt and returns at once; the outcome is the
    // connected or the error event. An address that is not a dotted IPv4
    // address is refused at once (the error event runs, 10049) and false is
    // returned.
    bool Open(const QString &address, quint16 port);
    // Closes the socket; the disconnected handling (queue emptied) always runs.
    void Close();
    // All bytes in one write; a frame sent while not connected is lost
    // silently, and its request runs into its time-out.
    bool Send(const QByteArray &bytes);

    // Picking a device in the found-devices box: close, then connect to the
    // picked address at the TCP server port and wait for it.
    void PickDevice(const QString &address);

    // Connect on demand. Each does nothing when connected. False: refused
    // ("设备未连接，请先搜索设备" or an address the socket refuses); the caller stops.
    bool ConnectForRead();
    bool ConnectForCheck();
    void ConnectForRefresh();
    bool ConnectForConsole();
    // Looks the lookup box's text up in the found devices: the current device
    // address and IP follow a hit; a miss makes the address 0.
    void LookUpDevice();

    // The Windows socket code that the operator's "错误:%d" has always shown
    // for a socket error.
    static int windowsErrorCode(QAbstractSocket::SocketError error);

    static QString notConnectedText() { return QStringLiteral("设备未连接，请先搜索设备"); }

    // The port a Modbus TCP gateway listens on unless told otherwise.
    static constexpr quint16 StandardMbapPort = 502;

protected:
    QString wireText(const QByteArray &rtuFrame) const override;
    void requestAbandoned() override;

Q_SIGNALS:
    // The connection is gone or the attempt given up: pending requests are void.
    void Disconnected();
    void connectedChanged(bool connected);

private:
    void ClientSocket1Connect();
    void ClientSocket1Disconnect();
    void ClientSocket1Error(int code);
    void ClientSocket1Read();
    void onSocketError(QAbstractSocket::SocketError error);
    void setState(TState s);
    bool writeOut(const QByteArray &bytes, bool request) override;
    // Opens unless an attempt to the same place is still pending.
    bool openOrKeep(const QString &address);
    void warn(const QString &text);
    // Bytes of a Modbus TCP connection: frames by their headers, each paired
    // with the request in flight by its transaction id.
    void takeMbapBytes(const QByteArray &bytes);
    // The peer speaks the other framing: said once, and the connection is
    // closed, so the read stops at once instead of waiting out its time-outs.
    void wrongFraming(TTcpFraming peerSpeaks);
    // The request as it goes on the wire in the present framing, noted as in flight.
    QByteArray frameForWire(const QByteArray &rtuWithCrc);

    QTcpSocket FSocket;
    QPointer<TRichEditCtrl> FLogCtrl;
    std::function<QString()> FLookupText;
    std::function<std::optional<int>(const QString &)> FDeviceLookup;
    TState FState = TState::Closed;
    QString FAddress;
    quint16 FPort = 0;
    bool FClosing = false;
    TTcpFraming FFraming = TTcpFraming::Rtu;
    TMbapDeframer m_deframer;
    quint16 m_transaction = 0;
    std::optional<quint16> m_transactionInFlight;
    quint16 m_lastRxTransaction = 0;
    // Bytes received since the last request went out: the first piece after
    // a request is where a peer of the other framing shows itself.
    qint64 m_rxSinceSend = 0;
    QByteArray m_lastSent;
    bool m_requestInFlight = false;
    qint64 m_rxOnConnection = 0;
    bool m_framingHinted = false;
};
