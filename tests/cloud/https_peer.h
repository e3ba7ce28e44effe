#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <functional>

// A scripted HTTPS server on 127.0.0.1: it records every request and answers
// each with what the script returns, keeping connections alive as a web
// server does.
class THttpsPeer : public QObject {
    Q_OBJECT
public:
    struct TRequest {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct TResponse {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool silent = false;  // never answer
        int trickleMs = 0;    // when set, the body goes one byte per this many ms
    };
    using TScript = std::function<TResponse(const TRequest &)>;

    bool listen(const QString &certPem, const QString &keyPem);
    quint16 port() const { return m_server.serverPort(); }
    void setScript(TScript script) { m_script = std::move(script); }
    const QList<TRequest> &requests() const { return m_requests; }

Q_SIGNALS:
    void requestSeen();

private:
    void serve(QSslSocket *s);

    QSslServer m_server;
    TScript m_script;
    QList<TRequest> m_requests;
    QHash<QSslSocket *, QByteArray> m_buffers;
};
