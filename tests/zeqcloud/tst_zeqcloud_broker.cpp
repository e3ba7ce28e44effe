// The push library against a real mosquitto broker (TLS, password file,
// access list) with the cloud simulator's push side as the other client.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "broker_launcher.h"
#include "cert_maker.h"
#include "cloud_data.h"
#include "push_events.h"
#include "push_service.h"
#include "support/free_port.h"
#include "zeqcloud.h"

namespace {

// The last letter is outside ASCII, so a login succeeds only if the password survives the way from
// UTF-16 to the broker's password file. In kData the same letter stands as a JSON escape: the
// string is raw, so the JSON parser decodes it, not the compiler.
const QString kAlicePassword = QStringLiteral("alice-Pw-1\u00e9");
const QString kBobPassword = QStringLiteral("b0b-secret");
const QString kServicePassword = QStringLiteral("service-9f3c1a");

// The tests lean on these details: alice has DEV1 and DEV2, bob has DEV3. On DEV1 point 1 is
// read-only and changes by itself, while point 4 is writable and stays put. DEV3 is the one device
// that flaps, which deviceStatusPush needs.
const char kData[] = R"({
 "accounts": [{"account": "alice", "password": "alice-Pw-1\u00e9", "devices": ["DEV1", "DEV2"]},
              {"account": "bob", "password": "b0b-secret", "devices": ["DEV3"]}],
 "devices": [
  {"devid": "DEV1", "name": "one", "slaves": [{"slaveIndex": "1", "slaveName": "s", "points": [
     {"id": 1, "name": "t", "type": 0, "writeRead": 0, "value": "1.5", "changes": true},
     {"id": 4, "name": "o", "type": 1, "writeRead": 1, "value": "0"}]}]},
  {"devid": "DEV2", "name": "two", "slaves": [{"slaveIndex": "1", "slaveName": "s", "points": [
     {"id": 1, "name": "t", "type": 0, "writeRead": 0, "value": "7", "changes": true}]}]},
  {"devid": "DEV3", "name": "three", "flaps": true, "slaves": [{"slaveIndex": "1", "slaveName": "s", "points": [
     {"id": 1, "name": "t", "type": 0, "writeRead": 1, "value": "3"}]}]}]
})";

// The result is a temporary that lives to the end of the full expression, so its c_str() is good
// for the duration of the call it is passed to, but must not be stored.
std::u16string u16(const QString &s) { return s.toStdU16String(); }

bool initLib(const QString &host, int port, int security) { return ZEQ_Init(u16(host).c_str(), port, security); }
bool connectAs(const QString &user, const QString &password) {
    return ZEQ_Connect(u16(user).c_str(), u16(password).c_str());
}
int subscribe(const QString &dev) { return ZEQ_SubscribeDevParsed(u16(dev).c_str()); }
int unsubscribe(const QString &dev) { return ZEQ_UnSubscribeDevParsed(u16(dev).c_str()); }
int publishSet(const QString &dev, const QString &slave, const QString &point, const QString &value) {
    return ZEQ_PublishParsedSetSlaveDataPoint(u16(dev).c_str(), u16(slave).c_str(), u16(point).c_str(),
                                              u16(value).c_str());
}

TPushEvents &events() { return TPushEvents::instance(); }

// of() hands back a copy, so match runs without the recorder's lock and may itself look at the
// events.
bool hasEvent(TPushEvent::Kind kind, const std::function<bool(const TPushEvent &)> &match) {
    for (const TPushEvent &e : events().of(kind))
        if (match(e)) return true;
    return false;
}

// Polls until a matching event is in the list. One that was recorded before the call counts too,
// so a test waiting for a second event of the same sort has to clear the list first.
bool waitEvent(TPushEvent::Kind kind, const std::function<bool(const TPushEvent &)> &match, int ms = 20000) {
    return QTest::qWaitFor([&] { return hasEvent(kind, match); }, ms);
}

// Satisfied by a ConnAck with this code anywhere in the list, not necessarily the latest one.
bool waitConnAck(int code, int ms = 20000) {
    return waitEvent(TPushEvent::ConnAck, [code](const TPushEvent &e) { return e.number == code; }, ms);
}

// One line per event for failure messages, with the kind as its enum number: a SubAck with id 7
// for DEV1 starts "1 7 ZEQ_SubscribeDevParsed | DEV1". The three texts go into a single arg()
// call, so a percent sign inside one of them is not taken for a placeholder.
QString dump() {
    QStringList lines;
    for (const TPushEvent &e : events().all())
        lines << QStringLiteral("%1 %2 %3 | %4 | %5").arg(e.kind).arg(e.number).arg(e.a, e.b, e.c);
    return lines.join(u'\n');
}

// Malformed text gives an empty object, so the checks on its fields fail instead of crashing.
QJsonObject json(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

}  // namespace

// One broker and one cloud service serve all the tests, and the library and the recorder are
// global to the process. The tests stay apart because init() empties the event list before each
// one and cleanup() disconnects after it. Every test therefore starts with its own Init and
// Connect.
class TstZeqcloudBroker : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    TCertFiles m_certs;
    TBrokerLauncher m_broker;
    TBrokerLauncher::TSettings m_settings;
    TCloudData m_data;
    // A pointer because the service is built from m_data, which is filled only in initTestCase.
    // Declared after m_data, it is also destroyed before it.
    std::unique_ptr<TPushService> m_cloud;

    // Leaves alice logged in and ready to receive answers. Waiting for ConnAck alone would not do
    // for setRequest: an answer sent before the subscription below is in force could be missed.
    void connectAlice() {
        QVERIFY(initLib(QStringLiteral("localhost"), m_settings.port, ZEQ_SECURITY_TLS));
        QVERIFY(connectAs(QStringLiteral("alice"), kAlicePassword));
        QVERIFY2(waitConnAck(0), qPrintable(dump()));
        // The library's own subscription for the answers to set requests.
        QVERIFY2(waitEvent(TPushEvent::SubAck,
                           [](const TPushEvent &e) {
                               // For this internal subscription the event carries the account
                               // where a device subscription carries the device id, so later waits
                               // for "DEV1" cannot be met by it.
                               return e.a == QLatin1String("ZEQ_Connect") && e.b == QLatin1String("alice");
                           }),
                 qPrintable(dump()));
    }

private Q_SLOTS:
    // The order matters: the certificates and the accounts go into the settings before the broker
    // starts, and the broker has to be up before the cloud service logs in to it. The handlers are
    // registered last, but still before the library's first connection.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(MakeThrowawayCerts(m_dir.path(), {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}, &m_certs,
                                    &error),
                 qPrintable(error));
        QVERIFY2(m_data.Load(kData, &error), qPrintable(error));
        m_settings.dir = m_dir.path();
        // IPv4 only, although the clients connect to "localhost"; the certificate is made for both
        // spellings, as some tests use the address itself.
        m_settings.bindAddress = QStringLiteral("127.0.0.1");
        m_settings.port = freeTcpPort();
        m_settings.certs = m_certs;
        m_settings.addAccounts(m_data);
        m_settings.serviceUser = QStringLiteral("cloud-service");
        m_settings.servicePassword = kServicePassword;
        QVERIFY2(m_broker.Start(m_settings, &error), qPrintable(error));
        m_cloud = std::make_unique<TPushService>(m_data);
        QVERIFY2(m_cloud->Start(QStringLiteral("localhost"), m_settings.port, m_certs.caFile, m_settings.serviceUser,
                                kServicePassword, &error),
                 qPrintable(error));
        TPushEvents::installHandlers();
        ZEQ_SetCaFile(u16(m_certs.caFile).c_str());
    }

    // Both clients go before the broker, so neither sees its connection break during the teardown.
    void cleanupTestCase() {
        ZEQ_Disconnect();
        m_cloud.reset();
        m_broker.Stop();
    }

    void init() { events().clear(); }

    // Runs after every test, so the search for passwords covers the log lines and error texts of
    // failed logins too. "wrong-pass" is the made-up password of connectOutcome.
    void cleanup() {
        ZEQ_Disconnect();
        // No password, in whatever form, in any text the library handed out.
        for (const TPushEvent &e : events().all())
            for (const QString &secret : {kAlicePassword, kBobPassword, kServicePassword, QStringLiteral("wrong-pass")})
                for (const QString &t : {e.a, e.b, e.c}) QVERIFY2(!t.contains(secret), qPrintable(t));
        // Undoes unreadableCaFile, which points the library at a missing file; the tests after it
        // would otherwise fail on TLS.
        ZEQ_SetCaFile(u16(m_certs.caFile).c_str());
    }

    // The ports probe both ends of the range: 0 is no usable port, and 65536 is one more than 16
    // bits can hold. Nothing here starts a listener on 1883, so "accepted" is about the arguments
    // and not about a connection.
    void initArguments_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("security");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("tls") << "localhost" << 1883 << ZEQ_SECURITY_TLS << true;
        QTest::newRow("plain by explicit choice") << "127.0.0.1" << 1883 << ZEQ_SECURITY_PLAIN << true;
        QTest::newRow("unknown security") << "localhost" << 1883 << 1 << false;
        QTest::newRow("negative security") << "localhost" << 1883 << -2 << false;
        QTest::newRow("empty host") << "" << 1883 << ZEQ_SECURITY_TLS << false;
        QTest::newRow("port 0") << "localhost" << 0 << ZEQ_SECURITY_TLS << false;
        QTest::newRow("port too big") << "localhost" << 65536 << ZEQ_SECURITY_TLS << false;
    }
    void initArguments() {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(int, security);
        QFETCH(bool, accepted);
        QCOMPARE(initLib(host, port, security), accepted);
        // Without a usable Init nothing is started.
        if (!accepted) QVERIFY(!connectAs(QStringLiteral("alice"), kAlicePassword));
    }

    void requestsRefusedWithoutConnection() {
        // An Init that is bound to fail puts the library into the uninitialised state, whatever
        // the tests before this one left behind. A refused Init thus also cancels an earlier good
        // one.
        QVERIFY(!initLib(QString(), 0, ZEQ_SECURITY_TLS));
        QCOMPARE(subscribe(QStringLiteral("DEV1")), ZEQ_ERR_NOT_INITIALISED);
        QVERIFY(initLib(QStringLiteral("localhost"), m_settings.port, ZEQ_SECURITY_TLS));
        // An empty account name is refused at once by the return value, without any ConnAck.
        QVERIFY(!connectAs(QString(), kAlicePassword));
        QVERIFY(connectAs(QStringLiteral("alice"), kAlicePassword));
        // The id becomes part of an MQTT topic: a slash would add a level, and # and + are
        // wildcards that could match other devices. All three calls have to refuse such ids, and
        // the empty one, with ZEQ_ERR_INVALID even though the broker may not have answered yet.
        for (const QString &bad : {QStringLiteral("a/b"), QStringLiteral("#"), QStringLiteral("x+"), QString()}) {
            QCOMPARE(subscribe(bad), ZEQ_ERR_INVALID);
            QCOMPARE(unsubscribe(bad), ZEQ_ERR_INVALID);
            QCOMPARE(publishSet(bad, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")), ZEQ_ERR_INVALID);
        }
    }

    // The code is the broker's own answer; in MQTT 3.1.1, 5 means not authorised. The last two
    // rows use passwords that are right for someone else, so a broker that compared the password
    // without regard to the account would be noticed.
    void connectOutcome_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::newRow("right password") << "alice" << kAlicePassword << 0;
        QTest::newRow("wrong password") << "alice" << "wrong-pass" << 5;
        QTest::newRow("unknown account") << "mallory" << kBobPassword << 5;
        QTest::newRow("another account's password") << "bob" << kAlicePassword << 5;
    }
    void connectOutcome() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, code);
        QVERIFY(initLib(QStringLiteral("localhost"), m_settings.port, ZEQ_SECURITY_TLS));
        QVERIFY(connectAs(user, password));
        // Waits for any outcome and compares afterwards, so a wrong code shows up as a mismatch of
        // two numbers and not as a timeout.
        QVERIFY2(waitEvent(TPushEvent::ConnAck, [](const TPushEvent &) { return true; }), qPrintable(dump()));
        const TPushEvent first = events().of(TPushEvent::ConnAck).first();
        QCOMPARE(first.number, code);
        QVERIFY(!first.a.isEmpty());
        if (code != 0) {
            // A refused account is not tried again by itself.
            QTest::qWait(2500);
            // The size is compared with 1, so even a second refusal with the same code fails the
            // test.
            QCOMPARE(events().of(TPushEvent::ConnAck).size(), 1);
        }
    }

    void subscribePushUnsubscribe() {
        connectAlice();
        const int mid = subscribe(QStringLiteral("DEV1"));
        QVERIFY(mid > 0);
        // The acknowledgement has to carry the id that the call returned, together with the name
        // of the function and the device, so that a program can match it to its request.
        QVERIFY2(waitEvent(TPushEvent::SubAck,
                           [mid](const TPushEvent &e) {
                               return e.number == mid && e.a == QLatin1String("ZEQ_SubscribeDevParsed") &&
                                      e.b == QLatin1String("DEV1") && e.c == QLatin1String("1,1");
                           }),
                 qPrintable(dump()));
        QVERIFY2(waitEvent(TPushEvent::DataPoint, [](const TPushEvent &e) { return e.a == QLatin1String("DEV1"); }),
                 qPrintable(dump()));
        const TPushEvent push = events().of(TPushEvent::DataPoint).first();
        const QJsonArray points = json(push.b).value(QStringLiteral("dataPoints")).toArray();
        // DEV1 has the points 1 and 4, but only point 1 is marked as changing, so the push holds a
        // single entry. Its value moves, hence the check for a non-empty text instead of "1.5".
        QCOMPARE(points.size(), 1);
        QCOMPARE(points[0].toObject().value(QStringLiteral("slaveIndex")).toString(), QStringLiteral("1"));
        QCOMPARE(points[0].toObject().value(QStringLiteral("pointId")).toString(), QStringLiteral("1"));
        QVERIFY(!points[0].toObject().value(QStringLiteral("value")).toString().isEmpty());
        // DEV2 pushes too, but nobody asked for it.
        QVERIFY(!hasEvent(TPushEvent::DataPoint, [](const TPushEvent &e) { return e.a != QLatin1String("DEV1"); }));

        const int umid = unsubscribe(QStringLiteral("DEV1"));
        QVERIFY(umid > 0);
        QVERIFY2(waitEvent(TPushEvent::UnsubAck,
                           [umid](const TPushEvent &e) {
                               return e.number == umid && e.a == QLatin1String("ZEQ_UnSubscribeDevParsed") &&
                                      e.b == QLatin1String("DEV1");
                           }),
                 qPrintable(dump()));
        // Cleared after the acknowledgement, because pushes from before it are legitimate.
        // Whatever arrives in the following wait was sent despite the unsubscribe.
        events().clear();
        QTest::qWait(2500);
        QVERIFY2(events().of(TPushEvent::DataPoint).isEmpty(), qPrintable(dump()));
    }

    void subscribeBeforeAccepted() {
        // Asked for before the broker accepted: kept and sent once it does.
        QVERIFY(initLib(QStringLiteral("localhost"), m_settings.port, ZEQ_SECURITY_TLS));
        QVERIFY(connectAs(QStringLiteral("alice"), kAlicePassword));
        // The error code means "not sent yet", not "dropped": the push from DEV2 further down can
        // only come if the request was kept. No second subscribe call is made.
        QCOMPARE(subscribe(QStringLiteral("DEV2")), ZEQ_ERR_NOT_CONNECTED);
        QVERIFY2(waitEvent(TPushEvent::DataPoint, [](const TPushEvent &e) { return e.a == QLatin1String("DEV2"); }),
                 qPrintable(dump()));
    }

    // Uses bob because DEV3, the flapping device, is his. The wait is longer than the default,
    // since the test does nothing to bring the status change about.
    void deviceStatusPush() {
        QVERIFY(initLib(QStringLiteral("localhost"), m_settings.port, ZEQ_SECURITY_TLS));
        QVERIFY(connectAs(QStringLiteral("bob"), kBobPassword));
        QVERIFY2(waitConnAck(0), qPrintable(dump()));
        QVERIFY(subscribe(QStringLiteral("DEV3")) > 0);
        QVERIFY2(waitEvent(TPushEvent::DevStatus, [](const TPushEvent &e) { return e.a == QLatin1String("DEV3"); }, 30000),
                 qPrintable(dump()));
        const QJsonObject status = json(events().of(TPushEvent::DevStatus).first().b);
        QCOMPARE(status.value(QStringLiteral("deviceId")).toString(), QStringLiteral("DEV3"));
        // A missing field or a text would fail here. The number itself is left open, as the device
        // goes back and forth.
        QVERIFY(status.value(QStringLiteral("onlineStatus")).isDouble());
    }

    // The statuses as the rows use them: 0 for a value that was set, 2 for a point or slave that
    // does not exist, 3 for a read-only point, 4 for a device of another account. A refused
    // request is still answered, and the answer repeats what was asked.
    void setRequest_data() {
        QTest::addColumn<QString>("dev");
        QTest::addColumn<QString>("slave");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::newRow("writable switch") << "DEV1" << "1" << "4" << "1" << 0;
        QTest::newRow("quotes survive") << "DEV1" << "1" << "4" << "say \"hi\"\\" << 0;
        QTest::newRow("read-only point") << "DEV1" << "1" << "1" << "9" << 3;
        QTest::newRow("unknown point") << "DEV1" << "1" << "99" << "1" << 2;
        QTest::newRow("unknown slave") << "DEV1" << "7" << "4" << "1" << 2;
        QTest::newRow("another account's device") << "DEV3" << "1" << "1" << "1" << 4;
    }
    void setRequest() {
        QFETCH(QString, dev);
        QFETCH(QString, slave);
        QFETCH(QString, point);
        QFETCH(QString, value);
        QFETCH(int, status);
        connectAlice();
        // Only a successful set leads to a push, so only those rows subscribe. The SubAck is
        // awaited before publishing, or the push could go out before the subscription is in force.
        if (status == 0) {
            QVERIFY(subscribe(dev) > 0);
            QVERIFY(waitEvent(TPushEvent::SubAck, [&dev](const TPushEvent &e) { return e.b == dev; }));
        }
        const int mid = publishSet(dev, slave, point, value);
        QVERIFY(mid > 0);
        // Two separate confirmations: PubAck, matched by message id, says the broker has taken the
        // message, while OpResponse is the cloud service's verdict on it. A refused set therefore
        // gets its PubAck as well.
        QVERIFY2(waitEvent(TPushEvent::PubAck, [mid](const TPushEvent &e) { return e.number == mid; }), qPrintable(dump()));
        QVERIFY2(waitEvent(TPushEvent::OpResponse, [&dev](const TPushEvent &e) { return e.a == dev; }), qPrintable(dump()));
        const QJsonObject answer = json(events().of(TPushEvent::OpResponse).first().b);
        // The default of -1 matters: with toInt()'s usual 0, an answer without a status would pass
        // for a success.
        QCOMPARE(answer.value(QStringLiteral("status")).toInt(-1), status);
        QCOMPARE(answer.value(QStringLiteral("deviceId")).toString(), dev);
        QCOMPARE(answer.value(QStringLiteral("pointId")).toString(), point);
        QCOMPARE(answer.value(QStringLiteral("value")).toString(), value);
        // A missing id reads as 0 and fails.
        QVERIFY(answer.value(QStringLiteral("requestId")).toInt() > 0);
        if (status != 0) return;
        // The new value is pushed to the device's subscribers.
        QVERIFY2(waitEvent(TPushEvent::DataPoint,
                           [&](const TPushEvent &e) {
                               // DEV1 also pushes point 1 as it changes, so the first DataPoint
                               // need not be the one sought. Both the point and the written value
                               // have to match within the same entry.
                               for (const QJsonValue &p : json(e.b).value(QStringLiteral("dataPoints")).toArray())
                                   if (p[QStringLiteral("pointId")].toString() == point &&
                                       p[QStringLiteral("value")].toString() == value)
                                       return e.a == dev;
                               return false;
                           }),
                 qPrintable(dump()));
    }

    // Goes through a whole outage in order: established, lost, unreachable, accepted again. The
    // test calls neither Connect nor Subscribe a second time, so all that follows the restart is
    // the library's own doing.
    void brokerRestart() {
        connectAlice();
        const int mid = subscribe(QStringLiteral("DEV1"));
        QVERIFY(mid > 0);
        QVERIFY(waitEvent(TPushEvent::DataPoint, [](const TPushEvent &e) { return e.a == QLatin1String("DEV1"); }));

        m_broker.Kill();
        QVERIFY2(waitConnAck(ZEQ_CONN_LOST), qPrintable(dump()));
        // Nobody listens now: the retries say so, none blames TLS.
        QVERIFY2(waitConnAck(ZEQ_CONN_UNREACHABLE), qPrintable(dump()));
        for (const TPushEvent &e : events().of(TPushEvent::ConnAck)) QVERIFY2(e.number != ZEQ_CONN_TLS_FAILED, qPrintable(dump()));
        QString error;
        QVERIFY2(m_broker.Restart(&error), qPrintable(error));
        // The ConnAck 0, the SubAck and the pushes from before the outage are still in the list
        // and would satisfy the three waits below at once.
        events().clear();
        // Allows more time than the default, since the library reconnects on its own schedule.
        QVERIFY2(waitConnAck(0, 60000), qPrintable(dump()));
        // Subscriptions come back by themselves, and so do the pushes.
        QVERIFY2(waitEvent(TPushEvent::SubAck, [](const TPushEvent &e) { return e.b == QLatin1String("DEV1"); }),
                 qPrintable(dump()));
        QVERIFY2(waitEvent(TPushEvent::DataPoint, [](const TPushEvent &e) { return e.a == QLatin1String("DEV1"); }, 60000),
                 qPrintable(dump()));
    }

    // The stranger differs from the normal broker in its directory, port and certificates alone.
    // It knows the same accounts and its certificate is made for the same host name, so the issuer
    // is the one thing left to refuse.
    void brokerFromAnotherCaRefused() {
        QTemporaryDir otherDir;
        TCertFiles other;
        QString error;
        QVERIFY2(MakeThrowawayCerts(otherDir.path(), {QStringLiteral("localhost")}, &other, &error), qPrintable(error));
        TBrokerLauncher stranger;
        TBrokerLauncher::TSettings s = m_settings;
        s.dir = otherDir.path();
        s.port = freeTcpPort();
        s.certs = other;
        QVERIFY2(stranger.Start(s, &error), qPrintable(error));

        // We trust only our own CA (and the system's), not the stranger's.
        QVERIFY(initLib(QStringLiteral("localhost"), s.port, ZEQ_SECURITY_TLS));
        QVERIFY(connectAs(QStringLiteral("alice"), kAlicePassword));
        QVERIFY2(waitConnAck(ZEQ_CONN_TLS_FAILED), qPrintable(dump()));
        // Looks at the first ConnAck, so the reason has to be given on the first try and not just
        // after some retries.
        QVERIFY(events().of(TPushEvent::ConnAck).first().a.contains(QLatin1String("certificate")));
        QTest::qWait(2500);
        // Codes from 0 up are answers of a broker, such as the 0 and 5 in connectOutcome, while
        // the library's own TLS failure lies below 0. One of the former would mean that the login
        // had reached the stranger.
        QVERIFY2(!hasEvent(TPushEvent::ConnAck, [](const TPushEvent &e) { return e.number >= 0; }), qPrintable(dump()));
        stranger.Stop();
        // The same seen from the other side: mosquitto logs this line when it accepts a client.
        // The output is read after Stop().
        QVERIFY2(!stranger.Output().contains(QLatin1String("New client connected")), qPrintable(stranger.Output()));
    }

    // Neither Init nor Connect reports the missing file; both return true, and the failure arrives
    // as a ConnAck. The broker itself is reachable and its certificate in order, so falling back
    // to no check at all would show up as a 0 here.
    void unreadableCaFile() {
        ZEQ_SetCaFile(u"/nonexistent/ca.pem");
        QVERIFY(initLib(QStringLiteral("localhost"), m_settings.port, ZEQ_SECURITY_TLS));
        QVERIFY(connectAs(QStringLiteral("alice"), kAlicePassword));
        QVERIFY2(waitConnAck(ZEQ_CONN_TLS_FAILED), qPrintable(dump()));
    }

    // The port was free a moment ago, so the connection is refused at the TCP level. That has to
    // be told apart from a TLS failure, as in brokerRestart.
    void nobodyListening() {
        QVERIFY(initLib(QStringLiteral("127.0.0.1"), freeTcpPort(), ZEQ_SECURITY_TLS));
        QVERIFY(connectAs(QStringLiteral("alice"), kAlicePassword));
        QVERIFY2(waitConnAck(ZEQ_CONN_UNREACHABLE), qPrintable(dump()));
    }

    void plainConnectionIsLogged() {
        // Our broker only speaks TLS, so the plain attempt fails, but it is
        // logged as unencrypted first.
        QVERIFY(initLib(QStringLiteral("127.0.0.1"), m_settings.port, ZEQ_SECURITY_PLAIN));
        QVERIFY(connectAs(QStringLiteral("alice"), kAlicePassword));
        QVERIFY2(waitEvent(TPushEvent::Log,
                           [](const TPushEvent &e) {
                               return e.number == ZEQ_LOG_WARNING && e.a.contains(QLatin1String("unencrypted"));
                           }),
                 qPrintable(dump()));
        // Any code but 0 will do, because the point is that the attempt fails, not how a TLS
        // listener's reaction to plain bytes is classed.
        QVERIFY2(waitEvent(TPushEvent::ConnAck, [](const TPushEvent &e) { return e.number != 0; }), qPrintable(dump()));
    }
};

QTEST_GUILESS_MAIN(TstZeqcloudBroker)
#include "tst_zeqcloud_broker.moc"
