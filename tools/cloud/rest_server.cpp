/*
 * Runs an HTTP server on top of a TLS listener and limits what each connection may cost. Start
 * loads the certificate and key, listens and binds; from then on each new socket passes through
 * guard, which sets its timers and looks at incoming bytes before the HTTP server reads them.
 * Requests that get through reach handleRequest, which passes path and body to m_api and writes
 * the JSON answer. m_lastHeard is the shared record of open connections: guard fills it, and
 * closeQuietest picks from it.
 */
#include "rest_server.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <memory>
#include <optional>

bool TRestServer::Start(const QString &bindAddress, quint16 port, const QString &certFile, const QString &keyFile,
                        QString *error) {
    QFile c(certFile), k(keyFile);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the server certificate or key");
        return false;
    }
    const QSslCertificate cert(&c, QSsl::Pem);
    // Takes an elliptic-curve key in PEM form; an RSA key comes out null and is refused below.
    const QSslKey key(&k, QSsl::Ec, QSsl::Pem);
    if (cert.isNull() || key.isNull()) {
        *error = QStringLiteral("the server certificate or key is not usable");
        return false;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(cert);
    conf.setPrivateKey(key);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    auto *server = new QSslServer(this);
    server->setSslConfiguration(conf);
    // Connections still in their handshake count as pending: without a time
    // limit a few idle clients would fill the queue for good.
    server->setHandshakeTimeout(HandshakeTimeoutMs);
    server->setMaxPendingConnections(MaxUnfinishedHandshakes);
    // Connected before bind, and to the start of the handshake, so the limits also cover a client
    // that never completes it.
    connect(server, &QSslServer::startedEncryptionHandshake, this, &TRestServer::guard);
    if (!server->listen(QHostAddress(bindAddress), port)) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(bindAddress).arg(port);
        // Without this, each failed Start would leave a dead server behind as a child of this
        // object.
        delete server;
        return false;
    }
    bind(server);
    return true;
}

namespace {

// The declared body length of a request whose head is in `head`; none when
// no head or no length is there.
std::optional<qint64> declaredLength(const QByteArray &head) {
    // The line break before the name keeps the request line from matching. At most 18 digits are
    // captured, which always fits a qint64.
    static const QRegularExpression length(QStringLiteral("\\r\\ncontent-length:[ \\t]*(\\d{1,18})"),
                                           QRegularExpression::CaseInsensitiveOption);
    // If the header is repeated, the largest value counts: 10 and 2000000 give 2000000. Starting
    // at -1 keeps a declared length of 0 apart from no length.
    qint64 largest = -1;
    auto it = length.globalMatch(QString::fromLatin1(head));
    while (it.hasNext()) largest = qMax(largest, it.next().captured(1).toLongLong());
    if (largest < 0) return std::nullopt;
    return largest;
}

// Emptying the socket first leaves the HTTP server's handler nothing to read. disconnectFromHost
// waits for the written answer to go out, which abort would not.
void refuse(QSslSocket *socket, const QByteArray &status) {
    socket->readAll();
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

}  // namespace

// Connected before the HTTP server's own handlers, so it sees each piece of
// a request first and can take it away.
void TRestServer::guard(QSslSocket *socket) {
    // Room is made before the insert: at 256 entries one goes, leaving 255, and the new socket
    // brings the count back to 256.
    if (m_lastHeard.size() >= MaxOpenConnections) closeQuietest();
    m_lastHeard.insert(socket, m_clock.elapsed());
    // The pointer serves only as a key here; the socket behind it is already being destroyed.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_lastHeard.remove(socket); });
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->start(IdleTimeoutMs);
    connect(idle, &QTimer::timeout, socket, &QSslSocket::abort);
    // Traffic does not restart this one, unlike the idle timer: after 600000 ms even a busy
    // connection ends.
    QTimer::singleShot(LifetimeMs, socket, &QSslSocket::disconnectFromHost);
    auto received = std::make_shared<qint64>(0);
    auto refused = std::make_shared<bool>(false);
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, idle, received, refused] {
        // After a refusal the client may still be sending; its bytes are thrown away so that they
        // are not taken for a request.
        if (*refused) {
            socket->readAll();
            return;
        }
        idle->start(IdleTimeoutMs);
        // Looked up, not inserted: a socket that closeQuietest has counted out must not enter the
        // table again.
        const auto heard = m_lastHeard.find(socket);
        if (heard != m_lastHeard.end()) *heard = m_clock.elapsed();
        // peek leaves the bytes in the socket for the HTTP server to read afterwards.
        const QByteArray piece = socket->peek(socket->bytesAvailable());
        *received += piece.size();
        const qsizetype headEnd = piece.indexOf("\r\n\r\n");
        // If the blank line is in this piece, the search ends there and body text after it is not
        // taken for headers.
        const QByteArray head = piece.left(headEnd < 0 ? 64 * 1024 : qMin<qsizetype>(headEnd, 64 * 1024));
        const auto length = declaredLength(head);
        // A declared length of 1048576 passes, 1048577 does not; the second test bounds the sum
        // over all requests of the connection.
        if ((length && *length > MaxBodyBytes) || *received > MaxConnectionBytes) {
            *refused = true;
            refuse(socket, "413 Payload Too Large");
        } else if (head.toLower().contains("\r\ntransfer-encoding:")) {
            // Only bodies of a declared length are taken, so each has a bound.
            *refused = true;
            refuse(socket, "411 Length Required");
        }
    });
}

void TRestServer::closeQuietest() {
    QSslSocket *quietest = nullptr;
    qint64 oldest = 0;
    for (auto it = m_lastHeard.cbegin(); it != m_lastHeard.cend(); ++it)
        if (!quietest || it.value() < oldest) {
            quietest = it.key();
            oldest = it.value();
        }
    if (!quietest) return;
    // Counted out now: the socket itself goes later, from the event loop.
    m_lastHeard.remove(quietest);
    quietest->abort();
}

bool TRestServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    if (request.method() != QHttpServerRequest::Method::Post) {
        const QJsonObject body{{QStringLiteral("status"), TRestApi::StatusMalformed},
                               {QStringLiteral("message"), QStringLiteral("only POST is served")}};
        responder.write(QJsonDocument(body), QHttpServerResponder::StatusCode::MethodNotAllowed);
        // Answered, though refused: false would make QAbstractHttpServer call missingHandler as
        // well.
        return true;
    }
    const TRestApi::TAnswer a = m_api.Handle(request.url().path(), request.body());
    responder.write(QJsonDocument(a.body), QHttpServerResponder::StatusCode(a.http));
    return true;
}

void TRestServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
