/*
 * Makes a short-lived certificate authority and one server certificate signed by it, by running
 * the openssl program three times. The first run makes the authority, the second the server's key
 * and signing request, the third signs that request with the extensions from a small text file.
 * Each run reads files the earlier ones wrote, so their order is fixed and the first failure ends
 * the chain. The intermediate files are removed whatever the outcome.
 */
#include "cert_maker.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>

namespace {

bool runOpenssl(const QStringList &args, QString *error) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted(10000)) {
        *error = QStringLiteral("openssl cannot be started: ") + p.errorString();
        return false;
    }
    // The exit code alone is not enough: a run that passes 60 seconds or ends by a crash counts as
    // failed too. The first argument, such as "req" or "x509", names the failed step in the
    // message.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2").arg(args.value(0), QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

QString subjectAltNames(const QStringList &names) {
    QStringList parts;
    for (const QString &n : names)
        parts << (QHostAddress(n).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + n;
    return parts.join(u',');
}

}  // namespace

bool MakeThrowawayCerts(const QString &dir, const QStringList &names, TCertFiles *out, QString *error) {
    const QDir d(dir);
    const QString caKey = d.filePath(QStringLiteral("ca.key"));
    const QString ca = d.filePath(QStringLiteral("ca.pem"));
    const QString key = d.filePath(QStringLiteral("server.key"));
    const QString csr = d.filePath(QStringLiteral("server.csr"));
    const QString cert = d.filePath(QStringLiteral("server.pem"));
    const QString ext = d.filePath(QStringLiteral("server.ext"));
    const QString serial = d.filePath(QStringLiteral("ca.srl"));
    // -nodes leaves the keys without a passphrase, so servers can load them with nobody there to
    // type one.
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

    QFile extFile(ext);
    if (!extFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write ") + ext;
        return false;
    }
    // Signing with x509 -req takes the extensions from this file, not from the request. CA:FALSE
    // keeps the server certificate from acting as an authority itself.
    extFile.write("basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n");
    extFile.write(("subjectAltName=" + subjectAltNames(names) + "\n").toUtf8());
    // Flushes the text to disk before openssl opens the file by its name.
    extFile.close();

    const bool ok =
        runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                       QStringList{QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), ca,
                                   QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                                   QStringLiteral("/CN=zeqio-cloud throwaway CA"), QStringLiteral("-addext"),
                                   QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                   QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   error) &&
        runOpenssl(QStringList{QStringLiteral("req")} + ecKey +
                       QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), csr,
                                   QStringLiteral("-subj"), QStringLiteral("/CN=") + names.value(0)},
                   error) &&
        runOpenssl(QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                               QStringLiteral("-CA"), ca, QStringLiteral("-CAkey"), caKey,
                               QStringLiteral("-CAserial"), serial, QStringLiteral("-CAcreateserial"),
                               QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("30"),
                               QStringLiteral("-extfile"), ext},
                   error);
    // Runs after a failure as well, so the authority's key does not stay behind when a later step
    // goes wrong.
    QFile::remove(caKey);
    QFile::remove(csr);
    QFile::remove(ext);
    QFile::remove(serial);
    // The caller's struct is filled only on success and keeps its former value otherwise.
    if (!ok) return false;
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    *out = TCertFiles{ca, cert, key};
    return true;
}
