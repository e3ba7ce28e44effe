#include "discovery/udp_svr.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

#include "base/resource_strings.h"
#include "discovery/datagram_text.h"
#include "discovery/udp_platform.h"

TUdpSvr::TUdpSvr(QObject *AOwner) : QObject(AOwner), FAddressSource(&GetLocalIPList) {}

TUdpSvr::~TUdpSvr() {
    Deactivate();
    ClearBindings();
}

TRichEditCtrl *TUdpSvr::CreatLogCtrl(TLogModel *ARichEdit) {
    FLogCtrl.reset();
    FLogCtrl = std::make_unique<TRichEditCtrl>(ARichEdit, QString());
    FLogCtrl->HeadFilter = headSet({htLineType, htHexAscType, htWhois, htTime});
    FLogCtrl->MsgFontSize = 12;
    return FLogCtrl.get();
}

void TUdpSvr::SetAddressSource(TAddressSource source) {
    FAddressSource = source ? std::move(source) : TAddressSource(&GetLocalIPList);
}

bool TUdpSvr::UpToDate(const QStringList &addresses, quint16 port) const {
    if (FBindings.size() != std::size_t(addresses.size()) || FBindPort != port) return false;
    for (std::size_t i = 0; i < FBindings.size(); ++i)
        if (FBindings[i]->IP != addresses[qsizetype(i)]) return false;
    return true;
}

bool TUdpSvr::F5Bindings(quint16 AiPort) {
    const QStringList addresses = FAddressSource();
    if (FActive && UpToDate(addresses, AiPort)) return true;
    // With no address at all keep what there is: an interface that is down for
    // a moment should not cost the bindings.
    if (addresses.isEmpty()) return true;

    Deactivate();
    ClearBindings();

    if (FLogCtrl) {
        QString list;
        for (const QString &a : addresses) list += a + QStringLiteral("\r\n");
        FLogCtrl->AddHint(QStringLiteral("Local IP:\r\n%1\r\n").arg(list));
    }

    FBindPort = AiPort;
    for (const QString &a : addresses) {
        auto b = std::make_unique<TUdpBinding>();
        b->IP = a;
        b->Port = AiPort;
        b->index = int(FBindings.size());
        FBindings.push_back(std::move(b));
    }
    ++FGeneration;
    // Bind first and look for the holder only when the port is taken: a socket
    // that does not block the bind (an IPv6-only one) is no reason to refuse.
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    if (Activate(&error)) return true;
    if (error == QAbstractSocket::AddressInUseError) {
        ClearBindings();
        if (FLogCtrl) FLogCtrl->AddWarn(PortOccupiedText(AiPort, GetUdpPortOwnerPid(AiPort)));
    }
    return false;
}

QString TUdpSvr::PortOccupiedText(quint16 port, int pid) {
    const QString head = QStringLiteral("%1\r\nPort: %2\r\n").arg(resStr(QStringLiteral("resPortIsOccupied"))).arg(port);
    // The holder's descriptors are readable only to its own user (and root).
    if (pid <= 0) return head + resStr(QStringLiteral("resPortHeldByOtherUser"));
    return head + QStringLiteral("Process ID: %1\r\nPath: %2").arg(QString::number(pid), GetProcessPath(pid));
}

bool TUdpSvr::Activate(QAbstractSocket::SocketError *error) {
    for (auto &b : FBindings) {
        auto *socket = new QUdpSocket(this);
        b->socket = socket;
        const QHostAddress local(b->IP);
        // Qt allows broadcast on every IPv4 UDP socket it opens. Without address
        // reuse the bind fails when any other socket holds the port.
        if (local.protocol() != QAbstractSocket::IPv4Protocol ||
            !socket->bind(local, b->Port, QAbstractSocket::DontShareAddress)) {
            if (error) *error = socket->error();
            Deactivate();
            return false;
        }
        b->Port = socket->localPort();
        TUdpBinding *binding = b.get();
        connect(socket, &QUdpSocket::readyRead, this, [this, binding] { ReadPending(binding); });
    }
    FActive = true;
    return true;
}

void TUdpSvr::Deactivate() {
    FActive = false;
    for (auto &b : FBindings) {
        if (!b->socket) continue;
        b->socket->disconnect(this);
        b->socket->close();
        // A read handler further up the stack may still be inside this socket.
        b->socket->deleteLater();
        b->socket = nullptr;
    }
}

void TUdpSvr::ClearBindings() {
    FBindings.clear();
    ++FGeneration;
}

void TUdpSvr::SendBufTo(const QString &AIP, quint16 APort, const QByteArray &ABuffer, int AiBindingIndex) {
    if (AiBindingIndex >= 0 && std::size_t(AiBindingIndex) < FBindings.size()) {
        SendBufByBinding(*FBindings[std::size_t(AiBindingIndex)], AIP, APort, ABuffer);
        return;
    }
    const quint64 generation = FGeneration;
    for (std::size_t i = 0; i < FBindings.size() && generation == FGeneration; ++i)
        SendBufByBinding(*FBindings[i], AIP, APort, ABuffer);
}

void TUdpSvr::SendStrTo(const QString &AIP, quint16 APort, const QString &AsStr, int AiBindingIndex) {
    SendBufTo(AIP, APort, textToDatagram(AsStr), AiBindingIndex);
}

void TUdpSvr::SearchDev(const QString &AsKey, quint16 AiPort) {
    F5Bindings(AiPort);
    SendStrTo(BroadcastIP(), AiPort, AsKey, -1);
}

void TUdpSvr::SendBufByBinding(TUdpBinding &ABinding, const QString &AIP, quint16 APort, const QByteArray &ABuffer) {
    if (!ABinding.socket || ABinding.socket->state() != QAbstractSocket::BoundState) return;
    const QString whois = QStringLiteral("%1:%2 -> %3:%4")
                              .arg(ABinding.IP, QString::number(ABinding.Port), AIP, QString::number(APort));
    const qint64 sent = ABinding.socket->writeDatagram(ABuffer, QHostAddress(AIP), APort);
    if (sent < 0) {
        // The send is refused (no route, unknown address): tell the operator and
        // let the other bindings still have their go.
        LogLine(ABinding.socket->errorString(), ltWarn, haUnknow, whois);
        return;
    }
    LogLine(datagramToText(ABuffer), ltTx, haAsc, whois);
}

void TUdpSvr::ReadPending(TUdpBinding *ABinding) {
    const QPointer<TUdpSvr> self(this);
    const quint64 generation = FGeneration;
    QUdpSocket *socket = ABinding->socket;
    while (socket && socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram(ReceiveBufferSize);
        if (!d.isValid()) {
            // The socket stays open; the next datagram raises readyRead again.
            DoOnUDPException(socket->errorString());
            return;
        }
        ABinding->PeerIP = QHostAddress(d.senderAddress().toIPv4Address()).toString();
        ABinding->PeerPort = quint16(d.senderPort());
        DoUDPRead(d.data(), *ABinding);
        // The handler may have rebound the server or destroyed it.
        if (!self || generation != FGeneration) return;
        socket = ABinding->socket;
    }
}

void TUdpSvr::DoUDPRead(const QByteArray &AData, const TUdpBinding &ABinding) {
    const QString text = datagramToText(AData);
    const TeLineType type = text.startsWith(QLatin1String("ERR")) ? ltRxErr : ltRxOk;
    LogLine(text, type, haAsc,
            QStringLiteral("%1:%2 <- %3:%4")
                .arg(ABinding.IP, QString::number(ABinding.Port), ABinding.PeerIP, QString::number(ABinding.PeerPort)));
    Q_EMIT OnUDPRead(AData, ABinding);
}

void TUdpSvr::DoOnUDPException(const QString &AMessage) { LogLine(AMessage, ltWarn, haUnknow, objectName()); }

void TUdpSvr::LogLine(const QString &AsText, TeLineType ALineType, THexAscType AHat, const QString &AsWhois) {
    if (!FLogCtrl) return;
    FLogCtrl->AddLine(AsText, ALineType, AsWhois, ALineType > ltRxOther ? haUnknow : AHat, QString());
}
