#pragma once
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>
#include <memory>
#include <vector>

class ControllerBus;
class QNetworkDatagram;

// Answers the network search: a datagram holding the search word gets "IP,MAC,name,address"
// from every simulated controller, each from a socket of its own as distinct hosts would.
class UdpSearch : public QObject {
    Q_OBJECT
public:
    UdpSearch(ControllerBus &bus, const QString &searchWord, const QHostAddress &reportIp, QObject *parent = nullptr);

    bool bind(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_socket.localPort(); }

    // The answer of one controller, given the IP it reports.
    static QByteArray answer(const QHostAddress &ip, const QString &mac, const QByteArray &name, int address);

private:
    void readPending();
    void reply(const QNetworkDatagram &search);
    QHostAddress arrivalAddress(const QNetworkDatagram &search) const;

    ControllerBus &m_bus;
    QByteArray m_word;
    QHostAddress m_reportIp;
    QHostAddress m_bindAddress;
    QUdpSocket m_socket;
    std::vector<std::unique_ptr<QUdpSocket>> m_answerSockets;  // controllers 2..N
};
