// How the cloud simulator starts on a machine where others listen too: a
// booted desktop runs its own broker on the MQTT port, and localhost is ::1
// as well as 127.0.0.1. The test runs in a network namespace of its own with
// such an /etc/hosts, so the well-known ports are its to hold.
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "cloud_process.h"
#include "support/hosts_namespace.h"

namespace {

const char kHosts[] = "127.0.0.1 localhost\n::1 localhost\n";

// A TLS connection to `address`:`port` that verifies under the name
// localhost with the simulator's CA: only our own listener passes.
bool answersAsOurs(const QHostAddress &address, quint16 port, const QString &caFile) {
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(caFile));
    s.setSslConfiguration(conf);
    s.setPeerVerifyName(QStringLiteral("localhost"));
    s.connectToHostEncrypted(address.toString(), port);
    return s.waitForEncrypted(30000);
}

QMap<QString, QString> iniValues(const QString &path) {
    QMap<QString, QString> values;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return values;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (const qsizetype eq = line.indexOf('='); eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    return values;
}

}  // namespace

class TstCloudStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A port asked for and taken: no READY, and a message naming who holds it.
    void askedPortTakenNamesItsHolder_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("REST") << QStringLiteral("--rest-port");
        QTest::newRow("MQTT") << QStringLiteral("--mqtt-port");
    }
    void askedPortTakenNamesItsHolder() {
        QFETCH(QString, option);
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        QTemporaryDir dir;
        TCloudProcess cloud;
        const QString other = option == QLatin1String("--rest-port") ? QStringLiteral("--mqtt-port")
                                                                     : QStringLiteral("--rest-port");
        QVERIFY(!cloud.startWith({option, QString::number(holder.serverPort()), other, QStringLiteral("18999"),
                                  QStringLiteral("--dir"), dir.path()}));
        QCOMPARE(cloud.process().exitCode(), 1);
        const QString expected = QStringLiteral("port %1 (%2) is taken by %3 (pid %4)")
                                     .arg(QString::number(holder.serverPort()), option,
                                          QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                          QString::number(QCoreApplication::applicationPid()));
        QVERIFY2(cloud.errorString().contains(expected), qPrintable(cloud.errorString()));
    }

    // The defaults taken by another program: free ports instead, on every
    // address of the name, and READY only once our own listeners answer.
    void defaultPortsTakenGiveFreeOnes() {
        QTcpServer broker, web;
        QVERIFY(broker.listen(QHostAddress::LocalHost, 1883));
        QVERIFY(web.listen(QHostAddress::LocalHostIPv6, 8443));
        QTemporaryDir dir;
        TCloudProcess cloud;
        QVERIFY2(cloud.startWith({QStringLiteral("--dir"), dir.path()}), qPrintable(cloud.errorString()));
        QVERIFY(cloud.pushPort() != 1883 && cloud.pushPort() != 0);
        QVERIFY(cloud.restPort() != 8443 && cloud.restPort() != 0);
        for (const QHostAddress &a : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
            QVERIFY2(answersAsOurs(a, cloud.restPort(), cloud.caFile()), qPrintable(a.toString()));
            QVERIFY2(answersAsOurs(a, cloud.pushPort(), cloud.caFile()), qPrintable(a.toString()));
        }
        const QByteArray said = cloud.stderrText();
        QVERIFY2(said.contains("port 1883 is taken by tst_cloud_start"), said.constData());
        QVERIFY2(said.contains("port 8443 is taken by tst_cloud_start"), said.constData());
    }

    // Without --dir the files go where the tool of the same user looks, the
    // runtime folder, with the ports chosen; one simulator at a time.
    void plainStartPublishesForTheTool() {
        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const QString folder = runtime.filePath(QStringLiteral("zeqio-cloud"));
        const QString endpoint = folder + QStringLiteral("/cloud.ini");
        {
            TCloudProcess first;
            QVERIFY2(first.startWith({}), qPrintable(first.errorString()));
            QCOMPARE(first.caFile(), folder + QStringLiteral("/ca.pem"));
            const QMap<QString, QString> published = iniValues(endpoint);
            QCOMPARE(published.value(QStringLiteral("RestBase")), first.restBase());
            QCOMPARE(published.value(QStringLiteral("PushPort")), QString::number(first.pushPort()));
            QCOMPARE(published.value(QStringLiteral("CaFile")), first.caFile());

            TCloudProcess second;
            QVERIFY2(second.startWith({}), qPrintable(second.errorString()));
            QVERIFY(!second.caFile().startsWith(folder));
            QCOMPARE(iniValues(endpoint).value(QStringLiteral("RestBase")), first.restBase());
            second.stop();
            QVERIFY(QFile::exists(endpoint));
        }
        // Gone with its simulator: nothing points at ports nobody serves.
        QVERIFY(!QFile::exists(endpoint));
        QVERIFY(QFile::exists(folder + QStringLiteral("/ca.pem")));
        qunsetenv("XDG_RUNTIME_DIR");
    }
};

int main(int argc, char **argv) {
    enterHostsNamespace(argc, argv, kHosts, true);
    QCoreApplication app(argc, argv);
    TstCloudStart test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cloud_start.moc"
