#pragma once
#include <QString>
#include <QtGlobal>

class QUdpSocket;

// One local address the UDP server is bound to. The peer fields describe the
// datagram being handed over right now; they are set before each read event.
struct TUdpBinding {
    QString IP;
    quint16 Port = 0;
    QString PeerIP;
    quint16 PeerPort = 0;
    int index = 0;
    // Owned by the server; null or closed when the binding is not active.
    QUdpSocket *socket = nullptr;
};
