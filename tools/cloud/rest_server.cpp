#include "rest_server.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>

bool TRestServer::Start(const QString &bindAddress, quint16 port, const QString &certFile, const QString &keyFile,
                        QString *error) {
    QFile c(certFile), k(keyFile);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the server certificate or key");
        return false;
    }
    const QSslCertificate cert(&c, QSsl::Pem);
    const QSslKey key(&k, QSsl::Ec, QSsl::Pem);
    if (cert.isNull() || key.isNull()) {
        *error = QStringLiteral("the server certificate or key is not usable");
        return false;
    }
    sslSetup(cert, key, QSsl::TlsV1_2OrLater);
    if (listen(QHostAddress(bindAddress), port) == 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(bindAddress).arg(port);
        return false;
    }
    return true;
}

bool TRestServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    if (request.method() != QHttpServerRequest::Method::Post) {
        const QJsonObject body{{QStringLiteral("status"), TRestApi::StatusMalformed},
                               {QStringLiteral("message"), QStringLiteral("only POST is served")}};
        responder.write(QJsonDocument(body), QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
    }
    const TRestApi::TAnswer a = m_api.Handle(request.url().path(), request.body());
    responder.write(QJsonDocument(a.body), QHttpServerResponder::StatusCode(a.http));
    return true;
}

void TRestServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
