// Bytes a client sends to the cloud simulator's REST server, over a real TLS
// connection on loopback: the HTTP layer (request line, headers, body
// lengths, pipelined requests, the size and connection guards) in front of
// the REST calls. "$TOKEN" in the input stands for a signed-in guest's token.
// Nothing may crash, and whatever comes back is an HTTP/1.1 answer.
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <memory>

#include "cert_maker.h"
#include "cloud_data.h"
#include "rest_api.h"
#include "rest_server.h"

#include "fuzz_app.h"
#include "fuzz_check.h"

namespace {

struct Harness {
    TFuzzApp<> app;
    QTemporaryDir dir;
    TCertFiles certs;
    TCloudData data;
    std::unique_ptr<TRestApi> api;
    std::unique_ptr<TRestServer> server;
    quint16 port = 0;
    QList<QSslCertificate> ca;
    QByteArray token;

    Harness() {
        QString error;
        FUZZ_CHECK(MakeThrowawayCerts(dir.path(), {QStringLiteral("127.0.0.1")}, &certs, &error));
        FUZZ_CHECK(data.Load(TCloudData::DefaultJson(), &error));
        api = std::make_unique<TRestApi>(data);
        server = std::make_unique<TRestServer>(*api);
        FUZZ_CHECK(server->Start(QStringLiteral("127.0.0.1"), 0, certs.certFile, certs.keyFile, &error));
        FUZZ_CHECK(!server->serverPorts().isEmpty());
        port = server->serverPorts().first();
        ca = QSslCertificate::fromPath(certs.caFile);
        const QByteArray login = QJsonDocument(QJsonObject{{QStringLiteral("account"), QStringLiteral("guest")},
                                                           {QStringLiteral("password"),
                                                            TRestApi::PasswordDigest(QStringLiteral("zeqio-guest"))}})
                                     .toJson(QJsonDocument::Compact);
        token = api->Handle(QStringLiteral("/zeqCloud/user/login"), login)
                    .body.value(QStringLiteral("data"))[QStringLiteral("token")]
                    .toString()
                    .toUtf8();
        FUZZ_CHECK(!token.isEmpty());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness h;
    QByteArray request(reinterpret_cast<const char *>(data), qsizetype(size));
    request.replace("$TOKEN", h.token);

    QSslSocket socket;
    QSslConfiguration conf = socket.sslConfiguration();
    conf.setCaCertificates(h.ca);
    socket.setSslConfiguration(conf);
    QEventLoop loop;
    QByteArray answer;
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, [&] { socket.write(request); });
    QObject::connect(&socket, &QSslSocket::readyRead, &loop, [&] {
        answer += socket.readAll();
        // One whole answer is enough: a kept connection would only idle on.
        const qsizetype head = answer.indexOf("\r\n\r\n");
        if (head < 0) return;
        const qsizetype at = answer.toLower().indexOf("content-length:");
        if (at < 0 || at > head) return;
        const qint64 length = answer.mid(at + 15, head - at - 15).split('\r').first().trimmed().toLongLong();
        if (answer.size() >= head + 4 + length) loop.quit();
    });
    QObject::connect(&socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
    // A request the server waits on (a body still to come) ends here.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), h.port);
    loop.exec();
    if (!answer.isEmpty()) FUZZ_CHECK(answer.startsWith("HTTP/1.1 ") && answer.size() >= 12);
    socket.abort();
    // Let the server see the connection go before the next input.
    QCoreApplication::processEvents();
    return 0;
}
