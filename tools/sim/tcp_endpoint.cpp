/*
 * Accepts TCP clients and gives each a connection object, which feeds received bytes to its own
 * ModbusChannel and writes the channel's output to the socket. The bus and the fault injector are
 * shared between connections. After a set number of answers, or when a restart begins, a
 * connection stops taking input and disconnects once its output is idle.
 */
#include "tcp_endpoint.h"

#include "controller_bus.h"
#include "modbus_channel.h"
#include "sim_log.h"

#include <QTcpSocket>

namespace {

// One client connection with its own frame assembly and output.
class TcpConnection : public QObject {
public:
    TcpConnection(QTcpSocket *socket, const QString &name, ControllerBus &bus, FaultInjector &faults,
                  int dropAfter, QObject *parent)
        : QObject(parent),
          m_socket(socket),
          m_dropAfter(dropAfter),
          m_channel(name, bus, faults, [socket](const QByteArray &b) { socket->write(b); }, 0) {
        // As a child, the socket is deleted by the QObject destructor, after m_channel, whose
        // write function uses it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            // Bytes that arrive while closing are read but dropped, so they start no further
            // request.
            const QByteArray bytes = m_socket->readAll();
            if (!m_closing) m_channel.feed(bytes);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            simlog::detail(m_channel.name() + QStringLiteral(" closed"));
            // The signal comes from the child socket, so deleting at once would destroy the sender
            // in the middle of its own signal.
            deleteLater();
        });
        connect(&m_channel, &ModbusChannel::answered, this, [this] {
            // With a limit of 3, the third answer starts the close; 0 sets no limit.
            if (m_dropAfter > 0 && ++m_answers >= m_dropAfter) closeWhenSent();
        });
        connect(&m_channel.output(), &OutputPacer::idle, this, [this] {
            if (m_closing) m_socket->disconnectFromHost();
        });
    }

    void closeWhenSent() {
        m_closing = true;
        m_channel.assembler().clear();
        // Output that is already idle has nothing left to finish, so the close cannot wait for the
        // idle signal.
        if (m_channel.output().isIdle()) m_socket->disconnectFromHost();
    }

private:
    QTcpSocket *m_socket;
    int m_dropAfter;
    int m_answers = 0;
    bool m_closing = false;
    ModbusChannel m_channel;
};

}  // namespace

TcpEndpoint::TcpEndpoint(ControllerBus &bus, FaultInjector &faults, int dropAfter, QObject *parent)
    : QObject(parent), m_bus(bus), m_faults(faults), m_dropAfter(dropAfter) {
    connect(&m_server, &QTcpServer::newConnection, this, &TcpEndpoint::accept);
    // A restarting controller drops its connections, as its network stack starts afresh.
    connect(&bus, &ControllerBus::restartBegun, this, &TcpEndpoint::closeAll);
}

bool TcpEndpoint::listen(const QHostAddress &address, quint16 port, QString *error) {
    if (m_server.listen(address, port)) return true;
    *error = QStringLiteral("cannot listen on TCP %1:%2: %3").arg(address.toString()).arg(port).arg(m_server.errorString());
    return false;
}

void TcpEndpoint::accept() {
    // One signal may stand for several waiting clients, so take them until none is left.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        const QString name = QStringLiteral("tcp#%1").arg(++m_connections);
        simlog::detail(QStringLiteral("%1 open from %2:%3").arg(name, socket->peerAddress().toString()).arg(socket->peerPort()));
        auto *conn = new TcpConnection(socket, name, m_bus, m_faults, m_dropAfter, this);
        // With conn as the context, Qt drops this link when the connection is deleted.
        connect(this, &TcpEndpoint::closeAll, conn, [conn] { conn->closeWhenSent(); });
    }
}
