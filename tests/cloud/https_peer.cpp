/*
 * Accepts TLS connections on a free loopback port and cuts the bytes of each into whole requests,
 * which are recorded, handed to the script and answered in the order they arrive. The listening
 * step loads the certificate and hooks each new socket to the parser. The parser keeps what is
 * left over per socket, so a request may come in many pieces and several may come at once. The
 * script is looked up for each request, so it can be replaced while connections stay open.
 */
#include "cloud/https_peer.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

bool THttpsPeer::listen(const QString &certPem, const QString &keyPem) {
    QFile keyFile(keyPem);
    if (!keyFile.open(QIODevice::ReadOnly)) return false;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const auto certs = QSslCertificate::fromPath(certPem);
    if (certs.isEmpty()) return false;
    conf.setLocalCertificate(certs.first());
    conf.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(conf);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (m_server.hasPendingConnections()) {
            auto *s = qobject_cast<QSslSocket *>(m_server.nextPendingConnection());
            if (!s) continue;
            s->setParent(this);
            connect(s, &QSslSocket::readyRead, this, [this, s] { serve(s); });
            connect(s, &QSslSocket::disconnected, this, [this, s] {
                m_buffers.remove(s);
                s->deleteLater();
            });
        }
    });
    // Port 0 lets the system pick a free port, which port() then tells.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void THttpsPeer::serve(QSslSocket *s) {
    QByteArray &buf = m_buffers[s];
    buf += s->readAll();
    for (;;) {
        const qsizetype end = buf.indexOf("\r\n\r\n");
        // The header is not complete yet: its bytes stay in the buffer until the next readyRead.
        if (end < 0) return;
        TRequest r;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = r.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line that ends the header. With 100 bytes of header and a length of
        // 20, nothing is taken before 124 bytes are there.
        if (buf.size() < end + 4 + length) return;
        r.body = buf.mid(end + 4, length);
        buf.remove(0, end + 4 + length);
        m_requests.append(r);
        const TResponse a = m_script ? m_script(r) : TResponse{};
        Q_EMIT requestSeen();
        if (a.silent) continue;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + (a.status < 300 ? " OK" : " Status") +
                         "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        for (const auto &h : a.headers) out += h.first + ": " + h.second + "\r\n";
        if (a.trickleMs <= 0) {
            s->write(out + "\r\n" + a.body);
            continue;
        }
        s->write(out + "\r\n");
        auto *t = new QTimer(s);
        // Content-Length has already promised the whole body, so the client goes on waiting while
        // one byte leaves per tick. The timer is a child of the socket and ends with it.
        connect(t, &QTimer::timeout, s, [s, t, body = a.body, at = qsizetype(0)]() mutable {
            if (at >= body.size()) return t->stop();
            s->write(body.mid(at++, 1));
        });
        t->start(a.trickleMs);
    }
}
