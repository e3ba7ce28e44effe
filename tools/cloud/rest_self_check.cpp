/*
 * Opens one TLS connection per address, sends each a small POST and reports a single verdict
 * through Done. Start sets how many answers are awaited and wires the sockets; success, TLS
 * errors, socket errors and the timeout all run through a socket's settle lambda into finishOne,
 * which counts successes down and lets the first failure decide. With an empty list Done fires
 * inside Start, so it has to be connected beforehand.
 */
#include "rest_self_check.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <memory>

void TRestSelfCheck::Start(const QList<QHostAddress> &addresses, quint16 port, const QString &peerName,
                           const QString &caFile) {
    m_waiting = int(addresses.size());
    m_done = false;
    if (addresses.isEmpty()) return finishOne(QStringLiteral("no address to ask"));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities instead of adding to them, so a chain must end in caFile to
    // pass.
    conf.setCaCertificates(QSslCertificate::fromPath(caFile));
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    for (const QHostAddress &address : addresses) {
        auto *socket = new QSslSocket(this);
        socket->setSslConfiguration(conf);
        socket->setPeerVerifyName(peerName);
        const QString where = QStringLiteral("%1 port %2").arg(address.toString()).arg(port);
        // The handlers below hold copies of these pointers and so share one state: a reply may
        // come in several pieces, and several signals may try to end the same socket.
        auto answer = std::make_shared<QByteArray>();
        auto settled = std::make_shared<bool>(false);
        // An empty error means success. The flag makes a socket count once, whichever signals
        // follow.
        auto settle = [this, socket, settled](const QString &error) {
            if (*settled) return;
            *settled = true;
            socket->abort();
            socket->deleteLater();
            finishOne(error);
        };
        connect(socket, &QSslSocket::encrypted, socket, [socket] {
            socket->write("POST /zeqCloud/user/login HTTP/1.1\r\nHost: check\r\nContent-Type: application/json\r\n"
                          "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
        });
        connect(socket, &QSslSocket::readyRead, socket, [socket, answer, settle] {
            *answer += socket->readAll();
            // Any answer of the REST interface carries a status; a server
            // that is not ours does not get this far (its certificate).
            if (answer->startsWith("HTTP/1.1 ") && answer->contains("\r\n\r\n") && answer->contains("\"status\""))
                settle(QString());
        });
        connect(socket, &QSslSocket::sslErrors, socket, [where, settle](const QList<QSslError> &errors) {
            settle(QStringLiteral("the HTTPS server on %1 is not ours: %2").arg(where, errors.value(0).errorString()));
        });
        connect(socket, &QSslSocket::errorOccurred, socket, [where, socket, settle] {
            settle(QStringLiteral("no REST answer on %1: %2").arg(where, socket->errorString()));
        });
        QTimer::singleShot(TimeoutMs, socket, [where, settle] { settle(QStringLiteral("no REST answer on %1").arg(where)); });
        socket->connectToHostEncrypted(address.toString(), port, peerName);
    }
}

// With three addresses m_waiting goes 3, 2, 1, 0 and Done(true) comes at 0. A failure emits
// Done(false) at once, and m_done then swallows what the other sockets still report.
void TRestSelfCheck::finishOne(const QString &error) {
    if (m_done) return;
    if (!error.isEmpty()) {
        m_done = true;
        Q_EMIT Done(false, error);
        return;
    }
    if (--m_waiting > 0) return;
    m_done = true;
    Q_EMIT Done(true, QString());
}
