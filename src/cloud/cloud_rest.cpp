#include "cloud/cloud_rest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>

#include "base/resource_strings.h"

TCloudRest::TCloudRest(QObject *parent) : QObject(parent), m_nam(new QNetworkAccessManager(this)) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_reply) m_reply->abort();
    });
    // Session cookies of the cloud travel back with the next call.
    m_nam->cookieJar();
}

TCloudRest::~TCloudRest() { abort(); }

bool TCloudRest::setCaFile(const QString &path) {
    m_caFile = path;
    return !path.isEmpty() && !QSslCertificate::fromPath(path, QSsl::Pem).isEmpty();
}

bool TCloudRest::PostJson(const QString &path, const QByteArray &body) {
    if (m_reply) return false;
    QUrl url = m_base;
    url.setPath(url.path() + path);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    // The client's own default, named so that it does not warn on every call.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QList<QSslCertificate> cas =
        m_caFile.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(m_caFile, QSsl::Pem);
    tls.addCaCertificates(cas);
    request.setSslConfiguration(tls);
    // A kept connection keeps the TLS settings it was made with: a new set of
    // trusted authorities needs a new connection.
    if (cas != m_usedCas) {
        m_nam->clearConnectionCache();
        m_usedCas = cas;
    }

    m_path = path;
    m_sslReasons.clear();
    m_reply = m_nam->post(request, body);
    // The errors are only collected for the report; they are never ignored.
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList reasons;
        for (const QSslError &e : errors) reasons.append(e.errorString());
        m_sslReasons = reasons.join(QStringLiteral("; "));
    });
    connect(m_reply, &QNetworkReply::finished, this, &TCloudRest::finished);
    // The reply keeps the whole body in memory: one that grows past the cap
    // (or announces it) is cut at once, not read to its end.
    m_tooLarge = false;
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!m_reply || (received <= m_maxAnswerBytes && total <= m_maxAnswerBytes)) return;
        m_tooLarge = true;
        m_reply->abort();
    });
    // The transfer time-out only measures silence; a server that trickles
    // bytes is cut when the whole call has taken as long.
    m_deadline.start(m_timeoutMs);
    return true;
}

void TCloudRest::abort() {
    m_deadline.stop();
    if (!m_reply) return;
    QNetworkReply *r = m_reply;
    m_reply = nullptr;
    r->disconnect(this);
    r->abort();
    r->deleteLater();
}

void TCloudRest::finished() {
    QNetworkReply *r = m_reply;
    if (!r) return;
    m_reply = nullptr;
    m_deadline.stop();
    r->deleteLater();
    const QString path = m_path;
    const bool httpAnswer = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!m_tooLarge && (r->error() == QNetworkReply::NoError || (httpAnswer && r->error() > QNetworkReply::UnknownProxyError))) {
        Q_EMIT answered(path, QString::fromUtf8(r->readAll()));
        return;
    }
    QString reason = m_tooLarge ? resStr(QStringLiteral("resCloudAnswerTooLarge"))
                                      .arg(path, QString::number(m_maxAnswerBytes / double(1 << 20)))
                     : r->error() == QNetworkReply::OperationCanceledError
                         ? QStringLiteral("no answer within %1 s").arg(m_timeoutMs / 1000.0)
                         : r->errorString();
    if (!m_sslReasons.isEmpty() && !reason.contains(m_sslReasons)) reason += QStringLiteral(" (") + m_sslReasons + u')';
    const QUrl url = r->url();
    Q_EMIT failed(path, url.host() + (url.port() > 0 ? QStringLiteral(":%1").arg(url.port()) : QString()), reason);
}
