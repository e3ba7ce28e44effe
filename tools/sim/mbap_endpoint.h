#pragma once
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class ControllerBus;

// A Modbus TCP gateway in front of the simulated controllers: requests with
// the 7-byte MBAP header (transaction id, protocol 0, length, unit id) and no
// CRC, routed to the controller whose address is the unit id. Unit 255 or 0
// reaches the first controller, as a gateway with one device behind it does.
class MbapEndpoint : public QObject {
    Q_OBJECT
public:
    explicit MbapEndpoint(ControllerBus &bus, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_server.serverPort(); }

private:
    void accept();

    ControllerBus &m_bus;
    QTcpServer m_server;
    int m_connections = 0;
};
