#pragma once
#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHash>

#include "rest_api.h"

class QSslSocket;

// Serves the REST calls over HTTPS: POST only, the path picks the call.
// Clients are outside input: a TLS handshake must finish within a few
// seconds, a request body may not exceed MaxBodyBytes (413), and a
// connection that idles or lives too long is closed. At the limit of open
// connections a new client is still served: the connection that has been
// quiet longest makes room, so idle connections cannot lock others out.
class TRestServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    static constexpr int HandshakeTimeoutMs = 3000;
    static constexpr int MaxUnfinishedHandshakes = 64;
    static constexpr int MaxOpenConnections = 256;
    static constexpr qint64 MaxBodyBytes = 1 << 20;
    // What one connection may send over its life (many requests on one
    // connection are fine, an endless stream is not).
    static constexpr qint64 MaxConnectionBytes = 16 * MaxBodyBytes;
    static constexpr int IdleTimeoutMs = 30000;
    static constexpr int LifetimeMs = 10 * 60 * 1000;

    explicit TRestServer(TRestApi &api, QObject *parent = nullptr) : QAbstractHttpServer(parent), m_api(api) {
        m_clock.start();
    }

    // False with `error` when the certificate or key cannot be read or the port is taken.
    bool Start(const QString &bindAddress, quint16 port, const QString &certFile, const QString &keyFile,
               QString *error);
    // Connections open now.
    int OpenConnections() const { return int(m_lastHeard.size()); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void guard(QSslSocket *socket);
    void closeQuietest();

    TRestApi &m_api;
    QElapsedTimer m_clock;
    QHash<QSslSocket *, qint64> m_lastHeard;  // open connection -> when it last sent, ms
};
