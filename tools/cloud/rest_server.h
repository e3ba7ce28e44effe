#pragma once
#include <QAbstractHttpServer>

#include "rest_api.h"

// Serves the REST calls over HTTPS: POST only, the path picks the call.
class TRestServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit TRestServer(TRestApi &api, QObject *parent = nullptr) : QAbstractHttpServer(parent), m_api(api) {}

    // False with `error` when the certificate or key cannot be read or the port is taken.
    bool Start(const QString &bindAddress, quint16 port, const QString &certFile, const QString &keyFile,
               QString *error);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    TRestApi &m_api;
};
