/*
 * Listens for search datagrams and answers a matching one with a text for each controller that is
 * not offline, unless the bus is muted. bind() has to succeed first: it opens the listening
 * socket, which also answers for the first controller, and the further sockets that reply() picks
 * by controller position. The reported IPs count up from a first one, which is either given or
 * worked out from how the search arrived.
 */
#include "udp_search.h"

#include "controller_bus.h"
#include "sim_log.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <algorithm>

UdpSearch::UdpSearch(ControllerBus &bus, const QString &searchWord, const QHostAddress &reportIp, QObject *parent)
    : QObject(parent), m_bus(bus), m_word(searchWord.toUtf8()), m_reportIp(reportIp) {
    connect(&m_socket, &QUdpSocket::readyRead, this, &UdpSearch::readPending);
}

bool UdpSearch::bind(const QHostAddress &address, quint16 port, QString *error) {
    // Kept as a fallback for arrivalAddress().
    m_bindAddress = address;
    if (!m_socket.bind(address, port)) {
        *error = QStringLiteral("cannot bind UDP %1:%2: %3").arg(address.toString()).arg(port).arg(m_socket.errorString());
        return false;
    }
    // Starts at 1 because controller 0 answers from m_socket. The sockets are counted here, so the
    // bus must hold all its controllers before this runs. Port 0 lets the system choose a free
    // one.
    for (size_t k = 1; k < m_bus.controllers().size(); ++k) {
        auto s = std::make_unique<QUdpSocket>();
        if (!s->bind(address, 0)) {
            *error = QStringLiteral("cannot bind a UDP answer socket: %1").arg(s->errorString());
            return false;
        }
        m_answerSockets.push_back(std::move(s));
    }
    return true;
}

QByteArray UdpSearch::answer(const QHostAddress &ip, const QString &mac, const QByteArray &name, int address) {
    QByteArray field = name;
    // A name with a separator in it goes between double quotes, doubled quotes inside.
    if (field.contains(',') || field.contains('"') || std::any_of(field.begin(), field.end(), [](char c) {
            // Spaces and control characters count as separators too. The cast keeps UTF-8 bytes
            // above 127 from being negative, and so from passing this test, where char is signed.
            // For example, Pump "2" becomes "Pump ""2""".
            return quint8(c) <= 32;
        }))
        field = '"' + QByteArray(field).replace("\"", "\"\"") + '"';
    return ip.toString().toLatin1() + ',' + mac.toLatin1() + ',' + field + ',' + QByteArray::number(address);
}

void UdpSearch::readPending() {
    // Qt does not signal again while a datagram is left unread, so empty the queue here.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram dg = m_socket.receiveDatagram();
        if (!dg.isValid()) continue;
        QByteArray text = dg.data();
        simlog::detail(QStringLiteral("udp <- %1:%2 %3")
                           .arg(dg.senderAddress().toString())
                           .arg(dg.senderPort())
                           .arg(QString::fromLatin1(text)));
        while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
        // Apart from trailing line ends the match is exact, including case: with the word NET-IO,
        // a trailing space or lower-case letters get no answer.
        if (text != m_word || m_bus.isMuted()) continue;
        reply(dg);
    }
}

QHostAddress UdpSearch::arrivalAddress(const QNetworkDatagram &search) const {
    // A destination that is not IPv4 converts to 0, which the next test treats like a broadcast.
    const QHostAddress dest(search.destinationAddress().toIPv4Address());
    bool broadcast = dest.isBroadcast() || dest.isNull() || dest == QHostAddress(QHostAddress::AnyIPv4) ||
                     dest.isMulticast();
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(search.interfaceIndex());
    // A subnet's own broadcast address looks like a host address until it is compared with the
    // interface's entries.
    for (const auto &entry : iface.addressEntries())
        if (entry.broadcast() == dest) broadcast = true;
    // The search was sent straight to this address, so it is the one to report.
    if (!broadcast) return dest;
    // A broadcast: report the address of the interface it came in on.
    for (const auto &entry : iface.addressEntries())
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) return entry.ip();
    // The interface has no IPv4 address or is unknown: use the bound address if it is a specific
    // one, else loopback.
    if (m_bindAddress != QHostAddress(QHostAddress::AnyIPv4)) return m_bindAddress;
    return QHostAddress(QHostAddress::LocalHost);
}

void UdpSearch::reply(const QNetworkDatagram &search) {
    const QHostAddress first = m_reportIp.isNull() ? arrivalAddress(search) : m_reportIp;
    const auto &controllers = m_bus.controllers();
    for (size_t k = 0; k < controllers.size(); ++k) {
        const Controller *c = controllers[k];
        // An offline controller keeps its place: if the first IP ends in .20 and the second
        // controller is offline, the third still reports .22.
        if (c->isOffline()) continue;
        const QHostAddress ip(first.toIPv4Address() + quint32(k));
        const QByteArray text = answer(ip, c->identity().mac, c->deviceName(), c->address());
        QUdpSocket &from = k == 0 ? m_socket : *m_answerSockets[k - 1];
        from.writeDatagram(text, search.senderAddress(), quint16(search.senderPort()));
        simlog::detail(QStringLiteral("udp -> %1:%2 from port %3 %4")
                           .arg(search.senderAddress().toString())
                           .arg(search.senderPort())
                           .arg(from.localPort())
                           .arg(QString::fromUtf8(text)));
    }
}
