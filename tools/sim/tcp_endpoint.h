#pragma once
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class ControllerBus;
class FaultInjector;
class QTcpSocket;

// The controllers' TCP server: Modbus RTU frames, CRC included, with no Modbus/TCP header.
class TcpEndpoint : public QObject {
    Q_OBJECT
public:
    TcpEndpoint(ControllerBus &bus, FaultInjector &faults, int dropAfter, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_server.serverPort(); }

Q_SIGNALS:
    // Asks every connection to close once its answers are out (a controller restarts).
    void closeAll();

private:
    void accept();

    ControllerBus &m_bus;
    FaultInjector &m_faults;
    int m_dropAfter;
    int m_connections = 0;
    QTcpServer m_server;
};
