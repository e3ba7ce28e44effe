/*
 * Translates between Modbus TCP and the serial form the bus understands. The endpoint gives every
 * accepted socket a connection object, which collects bytes, cuts them into frames and answers
 * these in order of arrival. A request loses its header and gains a CRC on the way to the bus, and
 * the reply goes the opposite way. Connections share the bus, but each has its own pending bytes.
 */
#include "mbap_endpoint.h"

#include "controller.h"
#include "controller_bus.h"
#include "crc16.h"
#include "sim_log.h"

#include <QTcpSocket>

namespace {

quint16 word(const QByteArray &b, qsizetype at) { return quint16(quint8(b[at]) << 8 | quint8(b[at + 1])); }

// Frames are cut by the header's length field; a header that is no Modbus
// (another protocol id, an impossible length) leaves no way to find the next
// one, so the connection is closed, as gateways do.
class MbapConnection : public QObject {
public:
    MbapConnection(QTcpSocket *socket, const QString &name, ControllerBus &bus, QObject *parent)
        : QObject(parent), m_socket(socket), m_name(name), m_bus(bus) {
        // The socket becomes a child of the connection, so the deleteLater() below frees both.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { take(m_socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            simlog::detail(m_name + QStringLiteral(" closed"));
            deleteLater();
        });
    }

private:
    void take(const QByteArray &bytes) {
        m_pending += bytes;
        // TCP may split a request or join several, so this loops over whole frames and keeps the
        // rest for the next call. Six bytes reach to the end of the length field; a length of 6
        // makes a frame of 12.
        while (m_pending.size() >= 6) {
            const int length = word(m_pending, 4);
            // The length counts the unit id, so 2 is the least that holds a function code, and 254
            // is the unit id plus the largest PDU of 253 bytes.
            if (word(m_pending, 2) != 0 || length < 2 || length > 254) {
                simlog::traffic(m_name, "<- (no Modbus TCP header)", m_pending);
                m_pending.clear();
                m_socket->disconnectFromHost();
                return;
            }
            if (m_pending.size() < 6 + length) return;
            const QByteArray frame = m_pending.left(6 + length);
            m_pending.remove(0, 6 + length);
            answer(frame);
        }
    }

    void answer(const QByteArray &frame) {
        simlog::traffic(m_name, "<-", frame);
        QByteArray rtu = frame.mid(6);
        const quint8 unit = quint8(rtu[0]);
        // The bus routes by address, so the first controller's own address is put in; an empty bus
        // has no front() to ask.
        if ((unit == 0 || unit == 255) && !m_bus.controllers().empty())
            rtu[0] = char(m_bus.controllers().front()->address());
        const auto reply = m_bus.handle(withModbusCrc(rtu));
        // Without a reply nothing is sent and the connection stays open, leaving the client to its
        // timeout.
        if (!reply) return;
        QByteArray pdu = reply->chopped(2);
        pdu[0] = char(unit);  // answered under the unit id asked
        // Copies transaction id and protocol id. The new length covers unit id and PDU: two
        // registers read make 1 + 1 + 1 + 4 = 7.
        QByteArray out = frame.left(4);
        out.append(char(pdu.size() >> 8));
        out.append(char(pdu.size() & 0xFF));
        out.append(pdu);
        simlog::traffic(m_name, "->", out);
        m_socket->write(out);
    }

    QTcpSocket *m_socket;
    QString m_name;
    ControllerBus &m_bus;
    QByteArray m_pending;
};

}  // namespace

MbapEndpoint::MbapEndpoint(ControllerBus &bus, QObject *parent) : QObject(parent), m_bus(bus) {
    connect(&m_server, &QTcpServer::newConnection, this, &MbapEndpoint::accept);
}

bool MbapEndpoint::listen(const QHostAddress &address, quint16 port, QString *error) {
    if (m_server.listen(address, port)) return true;
    *error = QStringLiteral("cannot listen on TCP %1:%2 (Modbus TCP): %3")
                 .arg(address.toString(), QString::number(port), m_server.errorString());
    return false;
}

void MbapEndpoint::accept() {
    // One signal may stand for several waiting connections, so all are taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        const QString name = QStringLiteral("mbap#%1").arg(++m_connections);
        simlog::detail(QStringLiteral("%1 open from %2:%3").arg(name, socket->peerAddress().toString()).arg(socket->peerPort()));
        new MbapConnection(socket, name, m_bus, this);
    }
}
