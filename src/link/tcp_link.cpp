#include "link/tcp_link.h"

#include <QHostAddress>

#include "base/ipv4_text.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "link/pumped_wait.h"

namespace {

// WSAEADDRNOTAVAIL: what a connection to no address at all gives.
constexpr int kNoAddressCode = 10049;

bool hasValidCrc(const QByteArray &bytes) { return bytes.size() >= 4 && crcTrailerGood(bytes, 0, int(bytes.size())); }

}  // namespace

TTcpLink::TTcpLink(QObject *parent) : TModbusLink(parent) {
    FSocket.setObjectName(QStringLiteral("ClientSocket1"));
    connect(&FSocket, &QTcpSocket::connected, this, &TTcpLink::ClientSocket1Connect);
    connect(&FSocket, &QTcpSocket::disconnected, this, [this] {
        if (FClosing) return;
        // The controller hung up: said once, with what it left unfinished.
        warn(resStr(QStringLiteral("resTcpPeerClosed")));
        ClientSocket1Disconnect();
    });
    connect(&FSocket, &QTcpSocket::errorOccurred, this, &TTcpLink::onSocketError);
    connect(&FSocket, &QTcpSocket::readyRead, this, &TTcpLink::ClientSocket1Read);
    // An answer settles the request: a time-out can no longer be its.
    connect(this, &TModbusLink::OnRcvModbus, this, [this] { m_requestInFlight = false; });
}

TTcpLink::~TTcpLink() {
    FClosing = true;
    FSocket.abort();
}

void TTcpLink::setState(TState s) {
    if (FState == s) return;
    const bool was = FState == TState::Connected;
    FState = s;
    if (was != (s == TState::Connected)) Q_EMIT connectedChanged(s == TState::Connected);
}

void TTcpLink::warn(const QString &text) {
    if (FLogCtrl) FLogCtrl->AddWarn(text);
}

bool TTcpLink::Open(const QString &address, quint16 port) {
    if (FSocket.state() != QAbstractSocket::UnconnectedState) Close();
    FAddress = address;
    FPort = port;
    // Only the four-field decimal form the lookup box and the settings carry;
    // QHostAddress would read "010" as octal and take forms such as "1".
    const auto ip = parseIpv4(address);
    if (!ip) {
        ClientSocket1Error(kNoAddressCode);
        return false;
    }
    setState(TState::Connecting);
    FSocket.connectToHost(QHostAddress(*ip), port);
    return true;
}

void TTcpLink::Close() {
    // The disconnected handling runs exactly once, here, whether a connection
    // stood, an attempt was pending, or nothing was left.
    FClosing = true;
    FSocket.abort();
    FClosing = false;
    ClientSocket1Disconnect();
}

TModbusLink::TReadiness TTcpLink::makeReady(TPurpose purpose) {
    switch (purpose) {
    case TPurpose::Read:
        return isConnected() || ConnectForRead() ? TReadiness::Ready : TReadiness::Refused;
    case TPurpose::Check:
        return isConnected() || ConnectForCheck() ? TReadiness::Ready : TReadiness::Refused;
    case TPurpose::Refresh:
        if (isConnected()) return TReadiness::Ready;
        // Before a controller is picked there is nothing to connect to: every
        // tick would be refused anew. One clear word, and the caller stops.
        if (!parseIpv4(processState().currentDevIp())) {
            warn(resStr(QStringLiteral("resRefreshNeedsDevice")));
            return TReadiness::Refused;
        }
        // The tick only connects; the next one reads.
        ConnectForRefresh();
        return TReadiness::Pending;
    case TPurpose::Console:
        if (!isConnected() && !ConnectForConsole()) return TReadiness::Refused;
        pumpedWait(SettleWaitMs);
        return TReadiness::Ready;
    }
    return TReadiness::Refused;
}

void TTcpLink::setFraming(TTcpFraming framing) {
    if (FFraming == framing) return;
    FFraming = framing;
    m_deframer.reset();
    m_transactionInFlight.reset();
}

QByteArray TTcpLink::frameForWire(const QByteArray &rtuWithCrc) {
    m_rxSinceSend = 0;
    m_requestInFlight = true;
    m_lastSent = rtuWithCrc;
    if (FFraming == TTcpFraming::Rtu) return rtuWithCrc;
    QByteArray pdu = rtuWithCrc.chopped(2);
    // Unit 0 is a broadcast to a gateway, which answers nothing; the address 0
    // that network mode reads with means "whoever is at the other end", which
    // a Modbus TCP server knows as unit 255.
    if (!pdu.isEmpty() && quint8(pdu[0]) == 0) pdu[0] = char(0xFF);
    // The transaction id tells a repeated or late answer from the one asked for.
    m_transactionInFlight = ++m_transaction;
    return mbapWrap(*m_transactionInFlight, pdu);
}

bool TTcpLink::sendRequest(const QByteArray &frame) {
    // RTU over TCP keeps the line's silences too: a gateway hands the frames
    // on to a serial line, and a repeat comes back the same way.
    sendWhenQuiet(appendCrc(frame), true);
    return FSocket.state() == QAbstractSocket::ConnectedState;
}

bool TTcpLink::sendFrame(const QByteArray &bytes) {
    // A socket that is still not connected takes nothing; logging the frame as
    // transmitted then would tell the operator it went out.
    if (FSocket.state() != QAbstractSocket::ConnectedState) return false;
    // Inside the link every frame has its CRC; a Modbus TCP frame carries
    // none on the wire, so one the console added goes there, and one it did
    // not add is made here for the answer's pairing only.
    QByteArray asRtu = bytes;
    if (FFraming == TTcpFraming::Mbap && !hasValidCrc(bytes)) asRtu = appendCrc(bytes);
    sendWhenQuiet(asRtu, false);
    return true;
}

bool TTcpLink::writeOut(const QByteArray &bytes, bool request) {
    // The request goes on the wire in the framing chosen; the transaction id
    // is taken now, as it goes.
    const QByteArray wire = frameForWire(bytes);
    const bool sent = Send(wire);
    // A request's frame is logged in every case: one the socket did not take
    // runs into its request's time-out. The console's only when it went.
    if (FLogCtrl && (sent || request)) FLogCtrl->AddTx(BufToHexStr(wire, QStringLiteral(" ")), haUnknow);
    return sent;
}

bool TTcpLink::Send(const QByteArray &bytes) {
    if (FSocket.state() != QAbstractSocket::ConnectedState) return false;
    return FSocket.write(bytes) == bytes.size();
}

void TTcpLink::ClientSocket1Connect() {
    m_rxOnConnection = 0;
    m_framingHinted = false;
    forgetLine();
    setState(TState::Connected);
    if (FLogCtrl) FLogCtrl->AddHint(QStringLiteral("已连接:%1").arg(FAddress));
}

void TTcpLink::ClientSocket1Disconnect() {
    dropBytes();
    m_deframer.reset();
    m_transactionInFlight.reset();
    m_requestInFlight = false;
    setState(TState::Closed);
    Q_EMIT Disconnected();
    Q_EMIT linkLost();
}

void TTcpLink::onSocketError(QAbstractSocket::SocketError error) {
    // The peer closing the connection is its disconnected event, not a fault:
    // nothing is logged for it.
    if (error == QAbstractSocket::RemoteHostClosedError && FState == TState::Connected) return;
    int code = windowsErrorCode(error);
    if (error == QAbstractSocket::NetworkError) {
        // Qt folds several system errors into NetworkError; its text still tells them apart.
        const QString text = FSocket.errorString();
        if (text.contains(QLatin1String("Network unreachable"), Qt::CaseInsensitive)) code = 10051;
        else if (text.contains(QLatin1String("Host unreachable"), Qt::CaseInsensitive)) code = 10065;
        else if (text.contains(QLatin1String("timed out"), Qt::CaseInsensitive)) code = 10060;
    }
    ClientSocket1Error(code);
}

void TTcpLink::ClientSocket1Error(int code) {
    // Close first: the pending requests are dropped before the operator reads why.
    Close();
    warn(QStringLiteral("错误:%1").arg(code));
}

int TTcpLink::windowsErrorCode(QAbstractSocket::SocketError error) {
    // The operator and the maker's support know these failures by the Windows
    // socket codes (WSAE...), so the obvious ones keep them; any other error
    // shows Qt's own number for it.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;          // WSAECONNREFUSED
    case QAbstractSocket::SocketTimeoutError: return 10060;              // WSAETIMEDOUT
    case QAbstractSocket::RemoteHostClosedError: return 10054;           // WSAECONNRESET
    case QAbstractSocket::HostNotFoundError: return 11001;               // WSAHOST_NOT_FOUND
    case QAbstractSocket::NetworkError: return 10065;                    // WSAEHOSTUNREACH
    case QAbstractSocket::SocketAccessError: return 10013;               // WSAEACCES
    case QAbstractSocket::SocketResourceError: return 10055;             // WSAENOBUFS
    case QAbstractSocket::AddressInUseError: return 10048;               // WSAEADDRINUSE
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;  // WSAEADDRNOTAVAIL
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045; // WSAEOPNOTSUPP
    case QAbstractSocket::DatagramTooLargeError: return 10040;           // WSAEMSGSIZE
    default: return int(error);
    }
}

void TTcpLink::ClientSocket1Read() {
    // A gateway forwards an answer in as many segments as it likes: the
    // answer is found in the bytes, not in the reads.
    const QByteArray bytes = FSocket.readAll();
    if (bytes.isEmpty()) return;
    const bool firstAfterRequest = m_requestInFlight && m_rxSinceSend == 0;
    m_rxSinceSend += bytes.size();
    m_rxOnConnection += bytes.size();
    if (FFraming == TTcpFraming::Mbap) {
        takeMbapBytes(bytes);
        return;
    }
    if (firstAfterRequest && startsLikeMbapAnswerTo(bytes, m_lastSent)) {
        wrongFraming(TTcpFraming::Mbap);
        return;
    }
    takeBytes(bytes);
}

void TTcpLink::takeMbapBytes(const QByteArray &bytes) {
    const TMbapDeframer::TOut out = m_deframer.feed(bytes);
    for (const TMbapDeframer::TDrop &drop : out.drops) {
        if (startsWithRtuFrame(drop.bytes)) {
            wrongFraming(TTcpFraming::Rtu);
            return;
        }
        const QString hex = BufToHexStr(drop.bytes.left(64), QStringLiteral(" "));
        warn(resStr(drop.why == TMbapDeframer::TDrop::TWhy::Protocol ? QStringLiteral("resMbapBadProtocol")
                                                                      : QStringLiteral("resMbapBadLength"))
                 .arg(hex, QString::number(drop.value)));
    }
    for (const TMbapFrame &f : out.frames) {
        if (!m_transactionInFlight || f.transaction != *m_transactionInFlight) {
            // RTU cannot tell a repeated or late answer from the one asked
            // for; the transaction id can.
            const QString hex = BufToHexStr(mbapWrap(f.transaction, QByteArray(1, char(f.unit)) + f.pdu),
                                            QStringLiteral(" "));
            warn(m_transactionInFlight ? resStr(QStringLiteral("resMbapOtherTransaction"))
                                             .arg(hex, QString::number(f.transaction),
                                                  QString::number(*m_transactionInFlight))
                                       : resStr(QStringLiteral("resMbapNoRequest"))
                                             .arg(hex, QString::number(f.transaction)));
            continue;
        }
        m_transactionInFlight.reset();
        m_requestInFlight = false;
        m_lastRxTransaction = f.transaction;
        TMbapFrame answer = f;
        // A gateway answers a request to unit 255 (our address 0) under 255 or
        // under the controller's own address; the RTU form of address 0 takes either.
        takeBytes(mbapToRtu(answer));
    }
}

void TTcpLink::wrongFraming(TTcpFraming peerSpeaks) {
    warn(resStr(peerSpeaks == TTcpFraming::Mbap ? QStringLiteral("resPeerSpeaksMbap")
                                                : QStringLiteral("resPeerSpeaksRtu"))
             .arg(FAddress, QString::number(FPort)));
    Close();
}

QString TTcpLink::wireText(const QByteArray &rtuFrame) const {
    if (FFraming == TTcpFraming::Rtu || rtuFrame.size() < 3) return TModbusLink::wireText(rtuFrame);
    // As the gateway sent it: the header, the unit id and the PDU, no CRC.
    return BufToHexStr(mbapWrap(m_lastRxTransaction, rtuFrame.chopped(2)), QStringLiteral(" "));
}

void TTcpLink::requestAbandoned() {
    const bool wasInFlight = m_requestInFlight;
    m_requestInFlight = false;
    m_transactionInFlight.reset();
    // A server of the other framing usually says nothing at all: the first
    // time-out of a connection that never carried a byte back is the moment
    // to point at the framing, once.
    if (!wasInFlight || m_framingHinted || m_rxOnConnection > 0 || !FLogCtrl) return;
    if (FFraming == TTcpFraming::Rtu && FPort == StandardMbapPort) {
        m_framingHinted = true;
        FLogCtrl->AddHint(resStr(QStringLiteral("resPort502Hint")));
    } else if (FFraming == TTcpFraming::Mbap) {
        m_framingHinted = true;
        FLogCtrl->AddHint(resStr(QStringLiteral("resMbapSilentHint")).arg(FAddress, QString::number(FPort)));
    }
}

bool TTcpLink::openOrKeep(const QString &address) {
    const quint16 port = processState().tcpServerPort();
    // An attempt to the same place that has not got through yet is waited for
    // again rather than restarted, which would start it over every time.
    if (FState == TState::Connecting && FAddress == address && FPort == port) return true;
    return Open(address, port);
}

void TTcpLink::PickDevice(const QString &address) {
    if (isConnected()) Close();
    FAddress = address;
    if (address.isEmpty()) return;
    if (Open(address, processState().tcpServerPort())) pumpedWait(ConnectWaitMs);
}

bool TTcpLink::ConnectForRead() {
    if (isConnected()) return true;
    const QString text = FLookupText ? FLookupText() : QString();
    if (text.isEmpty() && processState().currentDevId() == 0) {
        warn(notConnectedText());
        return false;
    }
    if (!openOrKeep(text)) return false;
    pumpedWait(ConnectWaitMs);
    LookUpDevice();
    return true;
}

bool TTcpLink::ConnectForCheck() {
    if (isConnected()) return true;
    const QString text = FLookupText ? FLookupText() : QString();
    if (text.isEmpty() && processState().currentDevId() == 0) {
        warn(notConnectedText());
        return false;
    }
    if (!openOrKeep(processState().currentDevIp())) return false;
    pumpedWait(ConnectWaitMs);
    if (!isConnected()) LookUpDevice();
    return true;
}

void TTcpLink::ConnectForRefresh() {
    if (isConnected()) return;
    if (openOrKeep(processState().currentDevIp())) pumpedWait(ConnectWaitMs);
}

bool TTcpLink::ConnectForConsole() {
    if (isConnected()) return true;
    const QString text = FLookupText ? FLookupText() : QString();
    if (text.isEmpty()) {
        warn(notConnectedText());
        return false;
    }
    if (!openOrKeep(processState().currentDevIp())) return false;
    pumpedWait(ConnectWaitMs);
    return true;
}

void TTcpLink::LookUpDevice() {
    const QString text = FLookupText ? FLookupText() : QString();
    const std::optional<int> id = FDeviceLookup ? FDeviceLookup(text) : std::nullopt;
    TProcessState &ps = processState();
    if (!id) {
        ps.setCurrentDevId(0);
        return;
    }
    ps.setCurrentDevId(*id);
    ps.setCurrentDevIp(text);
    Q_EMIT deviceLookedUp(text);
}
