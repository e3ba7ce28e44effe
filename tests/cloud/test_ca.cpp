/*
 * Runs the openssl command three times to build an authority and a server certificate signed by
 * it. The paths are filled in and the extension file is written first; then the runs are chained
 * so that the first failure stops the rest and leaves its text in the error field. Each file name
 * starts with the tag, so two authorities can share a folder.
 */
#include "cloud/test_ca.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
// Fails when openssl is missing, takes over 60 seconds, crashes or ends with a code other than 0.
// Only then is the error text written.
bool run(const QStringList &args, QString *error) {
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1: %2").arg(args.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}
}  // namespace

bool TTestCa::make(const QString &where, const QString &tag) {
    dir = where;
    const QDir d(dir);
    const QString caKey = d.filePath(tag + QStringLiteral("-ca.key"));
    caPem = d.filePath(tag + QStringLiteral("-ca.pem"));
    keyPem = d.filePath(tag + QStringLiteral("-server.key"));
    certPem = d.filePath(tag + QStringLiteral("-server.pem"));
    const QString csr = d.filePath(tag + QStringLiteral("-server.csr"));
    const QString ext = d.filePath(tag + QStringLiteral("-server.ext"));
    QFile e(ext);
    if (!e.open(QIODevice::WriteOnly)) return false;
    e.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    e.close();
    // Without -nodes openssl would ask for a passphrase. The key type has to match the QSsl::Ec
    // with which the peer loads the key.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The last run needs the authority's files from the first and the signing request from the
    // second.
    return run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                   QStringList{QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), caPem, QStringLiteral("-days"),
                               QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=ZeqIO test CA ") + tag,
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
               &error) &&
           run(QStringList{QStringLiteral("req")} + ec +
                   QStringList{QStringLiteral("-keyout"), keyPem, QStringLiteral("-out"), csr, QStringLiteral("-subj"),
                               QStringLiteral("/CN=127.0.0.1")},
               &error) &&
           run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"), caPem,
                QStringLiteral("-CAkey"), caKey, QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), certPem,
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), ext},
               &error);
}
