#pragma once
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

// Asks our own REST listeners, as a client would, before the simulator says
// it is ready: a sign-in request over TLS to each address, the server's
// certificate verified against our CA under the host name clients use. So
// another program's server on the port never passes for ours.
class TRestSelfCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 30000;

    using QObject::QObject;
    void Start(const QList<QHostAddress> &addresses, quint16 port, const QString &peerName, const QString &caFile);

Q_SIGNALS:
    // Once: true when every address answered, else false with what went wrong.
    void Done(bool ok, const QString &error);

private:
    void finishOne(const QString &error);

    int m_waiting = 0;
    bool m_done = false;
};
