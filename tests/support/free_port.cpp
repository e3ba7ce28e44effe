/*
 * Binds a short-lived loopback socket to port 0, so the system picks the port.
 */
#include "support/free_port.h"

#include <QTcpServer>
#include <QUdpSocket>

quint16 freeTcpPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

quint16 freeUdpPort() {
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}
