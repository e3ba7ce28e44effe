#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

// The JSON POST to the cloud (PostJson): one request at a time, the body as
// given, no header of our own, cookies kept, redirects followed, 60 s for the
// whole call, connection and answer together. The server's certificate is always verified,
// against the system's authorities and the optional CA file.
class TCloudRest : public QObject {
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 60000;
    // A page of twelve devices with their data points is some hundred
    // kilobytes; an answer growing past this is abandoned as it arrives.
    static constexpr qint64 MaxAnswerBytes = 8 << 20;

    explicit TCloudRest(QObject *parent = nullptr);
    ~TCloudRest() override;

    // "https://host[:port]"; the paths are appended to it.
    void setBase(const QUrl &base) { m_base = base; }
    QUrl base() const { return m_base; }
    // PEM certificates trusted besides the system's, read at each call (the
    // file may appear later); false when the file has none now.
    bool setCaFile(const QString &path);
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }

    bool busy() const { return m_reply != nullptr; }
    // Starts the request; false (and nothing sent) while another is under way.
    bool PostJson(const QString &path, const QByteArray &body);
    // Drops the request under way without a report.
    void abort();

Q_SIGNALS:
    // The answer's body as text. An HTTP error status still carries an
    // answer for the reader to judge.
    void answered(const QString &path, const QString &text);
    // The request failed on the way: no connection, time-out, a certificate
    // that does not verify, an answer larger than MaxAnswerBytes. `host` and
    // `reason` name what failed.
    void failed(const QString &path, const QString &host, const QString &reason);

private:
    void finished();

    QNetworkAccessManager *m_nam;
    QPointer<QNetworkReply> m_reply;
    QString m_path;
    QString m_sslReasons;
    QUrl m_base;
    QString m_caFile;
    QList<QSslCertificate> m_usedCas;
    QTimer m_deadline;
    int m_timeoutMs = TimeoutMs;
    qint64 m_maxAnswerBytes = MaxAnswerBytes;
    bool m_tooLarge = false;
};
