// The push library against a broker that listens on only one of the
// addresses its host name resolves to, as on a stock Debian, whose
// /etc/hosts maps localhost to ::1 as well as 127.0.0.1.
#include <QTemporaryDir>
#include <QtTest>

#include "broker_launcher.h"
#include "cert_maker.h"
#include "cloud_data.h"
#include "push_events.h"
#include "support/free_port.h"
#include "support/hosts_namespace.h"
#include "zeqcloud.h"

namespace {

// ::1 first, as the resolver orders them anyway.
const char kHosts[] = "::1 zeqio-dual\n127.0.0.1 zeqio-dual\n";
// Must stay the same name as in kHosts, since it is both what the library resolves and what the
// certificate is made for.
const QString kName = QStringLiteral("zeqio-dual");

const char kData[] = R"({
 "accounts": [{"account": "alice", "password": "alice-pw", "devices": ["DEV1"]}],
 "devices": [{"devid": "DEV1", "name": "one", "slaves": [{"slaveIndex": "1", "slaveName": "s", "points": [
     {"id": 1, "name": "t", "type": 0, "writeRead": 0, "value": "1.5"}]}]}]
})";

std::u16string u16(const QString &s) { return s.toStdU16String(); }

}  // namespace

class TstZeqcloudAddresses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TPushEvents::installHandlers(); }

    void connectsWhereverTheBrokerListens_data() {
        QTest::addColumn<QString>("listenOn");
        QTest::newRow("IPv4 only, the name's second address") << QStringLiteral("127.0.0.1");
        QTest::newRow("IPv6 only, the name's first address") << QStringLiteral("::1");
    }
    void connectsWhereverTheBrokerListens() {
        QFETCH(QString, listenOn);
        QTemporaryDir dir;
        QString error;
        TCertFiles certs;
        // Just the name is passed here, neither address, so the check has to use the host name
        // given to ZEQ_Init and not the address that was reached.
        QVERIFY2(MakeThrowawayCerts(dir.path(), {kName}, &certs, &error), qPrintable(error));
        TCloudData data;
        QVERIFY2(data.Load(kData, &error), qPrintable(error));
        TBrokerLauncher broker;
        TBrokerLauncher::TSettings settings;
        settings.dir = dir.path();
        settings.bindAddress = listenOn;
        settings.port = freeTcpPort();
        settings.certs = certs;
        settings.addAccounts(data);
        settings.serviceUser = QStringLiteral("cloud-service");
        settings.servicePassword = QStringLiteral("service-pw");
        QVERIFY2(broker.Start(settings, &error), qPrintable(error));

        // The recorder outlives a row: without this, the ConnAck 0 of the first row would end the
        // second row's wait at once.
        TPushEvents::instance().clear();
        ZEQ_SetCaFile(u16(certs.caFile).c_str());
        QVERIFY(ZEQ_Init(u16(kName).c_str(), settings.port, ZEQ_SECURITY_TLS));
        QVERIFY(ZEQ_Connect(u16(QStringLiteral("alice")).c_str(), u16(QStringLiteral("alice-pw")).c_str()));
        // Accepted, with the certificate checked against the name (not an address).
        auto accepted = [] {
            // Looks through all ConnAcks and not just the first, so a failure reported earlier
            // does not end the wait; the loop after the wait deals with those.
            for (const TPushEvent &e : TPushEvents::instance().of(TPushEvent::ConnAck))
                if (e.number == 0) return true;
            return false;
        };
        QVERIFY2(QTest::qWaitFor(accepted, 60000), qPrintable(broker.Output()));
        // A failed try at one address must not surface as an outcome of its own. In the IPv4 row,
        // an "unreachable" for ::1 followed by a 0 would pass the wait but fail here.
        for (const TPushEvent &e : TPushEvents::instance().of(TPushEvent::ConnAck)) QCOMPARE(e.number, 0);
        ZEQ_Disconnect();
        broker.Stop();
    }
};

// Written out because the QTEST macros leave no room for a step before the application object. The
// hosts text has to be in place before anything looks up zeqio-dual.
int main(int argc, char **argv) {
    enterHostsNamespace(argc, argv, kHosts);
    QCoreApplication app(argc, argv);
    TstZeqcloudAddresses test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_zeqcloud_addresses.moc"
