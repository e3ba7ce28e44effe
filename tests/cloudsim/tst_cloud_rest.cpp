// The cloud simulator's REST answers, asked by an independent client: curl,
// trusting only the simulator's throwaway CA.
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <vector>
#include <QtTest>

#include "cloud_process.h"

namespace {

// One answer as curl saw it. The defaults stand for a curl that did not finish in time. http is
// also 0 when curl ended without an HTTP status, and body is empty when raw is not a JSON object.
struct TReply {
    int curlExit = -1;
    int http = 0;
    QJsonObject body;
    QByteArray raw;
};

// Gives the form in which the login call takes a password: the MD5 of its Latin-1 bytes as 32
// upper-case hex digits.
QString digest(const QString &password) {
    return QString::fromLatin1(QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
}

QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

}  // namespace

// The tests share one simulator and two tokens, and Qt Test runs the slots in the order they are
// declared. That order matters: oneAccountCannotDenyAnother signs guest in until its oldest
// sessions are dropped, so tests that use m_guestToken must stand before it.
class TstCloudRest : public QObject {
    Q_OBJECT

    TCloudProcess m_cloud;
    // Taken before the other demo sign-ins and still used near the end, so the session has to
    // survive those that come between.
    QString m_demoToken;
    QString m_guestToken;

    // Runs one request in a separate curl process and blocks until it ends. The body goes in
    // through stdin, which avoids the length limits of a command line and lets a test send
    // megabytes or bytes that are not JSON.
    TReply curl(const QString &path, const QByteArray &body, const QStringList &extra = {}, bool trustCa = true) {
        QProcess p;
        // The -w format puts a newline and the status code after the body, so a single stdout
        // stream carries both.
        QStringList args{QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("-w"),
                         QStringLiteral("\n%{http_code}"), QStringLiteral("--max-time"), QStringLiteral("60")};
        if (trustCa) args << QStringLiteral("--cacert") << m_cloud.caFile();
        // --data-binary makes curl send a POST, and unlike --data it leaves line breaks in the
        // body as they are. A caller that passes GET in extra gets a request without a body.
        if (!extra.contains(QStringLiteral("GET")))
            args << QStringLiteral("--data-binary") << QStringLiteral("@-");
        args << extra << m_cloud.restBase() + path;
        p.start(QStringLiteral("curl"), args);
        p.write(body);
        // curl reads "@-" up to the end of input, so without this it would wait for more until its
        // time limit. Data still queued is written before the channel closes.
        p.closeWriteChannel();
        TReply r;
        // Longer than curl's own 60 seconds, so a stalled request normally ends with an exit code
        // from curl and not with the default reply.
        if (!p.waitForFinished(90000)) return r;
        r.curlExit = p.exitCode();
        const QByteArray out = p.readAllStandardOutput();
        // Splits at the last newline, because the body may contain newlines too. For {"status":0},
        // a newline and 200, the newline is at index 12: raw gets the 12 bytes before it and http
        // becomes 200.
        const qsizetype nl = out.lastIndexOf('\n');
        r.raw = out.left(nl);
        r.http = out.mid(nl + 1).toInt();
        r.body = QJsonDocument::fromJson(r.raw).object();
        return r;
    }

    // Returns an empty string on every kind of failure, since a missing member reads as an empty
    // object or string at each step. Callers therefore only test for emptiness.
    QString signIn(const QString &account, const QString &password) {
        const TReply r = curl(QStringLiteral("/zeqCloud/user/login"),
                              compact({{QStringLiteral("account"), account}, {QStringLiteral("password"), digest(password)}}));
        return r.body.value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString();
    }

    // Chains two calls: the device ids on the first page of 12 become the deviceIds of the second
    // call, whose data array is returned. The ids are also appended to *ids, which must not be
    // null.
    QJsonArray descriptionsOfPage(const QString &token, QStringList *ids) {
        const TReply page = curl(QStringLiteral("/zeqCloud/dev/getDevs"),
                                 compact({{QStringLiteral("token"), token},
                                          {QStringLiteral("page_param"), QJsonObject{{QStringLiteral("offset"), 0},
                                                                                     {QStringLiteral("limit"), 12}}}}));
        QJsonArray devIds;
        for (const QJsonValue &d : page.body[QStringLiteral("data")][QStringLiteral("dev")].toArray()) {
            devIds.append(d[QStringLiteral("devid")]);
            *ids << d[QStringLiteral("devid")].toString();
        }
        const TReply info = curl(QStringLiteral("/zeqCloud/datadic/getDataPointInfoByDevice"),
                                 compact({{QStringLiteral("deviceIds"), devIds}, {QStringLiteral("token"), token}}));
        return info.body.value(QStringLiteral("data")).toArray();
    }

private Q_SLOTS:
    // A failure here keeps the test functions from running, so they can rely on a live simulator
    // and two non-empty, different tokens.
    void initTestCase() {
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorString()));
        m_demoToken = signIn(QStringLiteral("demo"), QStringLiteral("zeqio-demo"));
        m_guestToken = signIn(QStringLiteral("guest"), QStringLiteral("zeqio-guest"));
        QVERIFY(!m_demoToken.isEmpty());
        QVERIFY(!m_guestToken.isEmpty());
        QVERIFY(m_demoToken != m_guestToken);
    }

    void cleanupTestCase() { m_cloud.stop(); }

    void signInAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Takes JSON values and not strings, so that a row can also send a member of the wrong
        // type.
        const auto login = [](const QJsonValue &account, const QJsonValue &password) {
            return compact({{QStringLiteral("account"), account}, {QStringLiteral("password"), password}});
        };
        // Expected statuses: 0 for a sign-in, 2 for a well-formed request with wrong credentials,
        // 1 for a body that cannot be used. An unknown account gets the same 2 as a wrong
        // password, so the status does not tell which of the two was wrong.
        QTest::newRow("right digest") << login("demo", digest("zeqio-demo")) << 0;
        QTest::newRow("lower-case digest") << login("demo", digest("zeqio-demo").toLower()) << 0;
        QTest::newRow("wrong password") << login("demo", digest("zeqio-dem0")) << 2;
        QTest::newRow("password as typed") << login("demo", "zeqio-demo") << 2;
        QTest::newRow("unknown account") << login("nobody", digest("zeqio-demo")) << 2;
        QTest::newRow("another account's password") << login("guest", digest("zeqio-demo")) << 2;
        QTest::newRow("password missing") << compact({{QStringLiteral("account"), "demo"}}) << 1;
        QTest::newRow("password a number") << login("demo", 12345) << 1;
        QTest::newRow("not JSON") << QByteArray("account=demo") << 1;
        QTest::newRow("JSON array") << QByteArray("[\"demo\"]") << 1;
        QTest::newRow("empty body") << QByteArray() << 1;
    }
    void signInAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const TReply r = curl(QStringLiteral("/zeqCloud/user/login"), body);
        QCOMPARE(r.curlExit, 0);
        // Refusals at this level still travel as HTTP 200; the outcome is in the body's status
        // member.
        QCOMPARE(r.http, 200);
        // toInt() would turn a missing status into 0, which means success, so the type is checked
        // first.
        QVERIFY2(r.body.value(QStringLiteral("status")).isDouble(), r.raw.constData());
        QCOMPARE(r.body.value(QStringLiteral("status")).toInt(), status);
        const QJsonValue token = r.body.value(QStringLiteral("data"))[QStringLiteral("token")];
        // Compares two conditions, so it works both ways: a successful sign-in must bring a token
        // of at least 16 characters, and a refused one must not.
        QCOMPARE(token.isString() && token.toString().size() >= 16, status == 0);
    }

    void tokenRefusals_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("token");
        QTest::addColumn<int>("status");
        const QStringList paths{"/zeqCloud/dev/getDevs", "/zeqCloud/datadic/getDataPointInfoByDevice",
                                "/zeqCloud/datadic/getLastData"};
        for (const QString &p : paths) {
            // Keeps the last path segment for the row name: "/zeqCloud/dev/getDevs" gives
            // "getDevs". Three paths with three tokens each make nine rows.
            const QString call = p.section(u'/', -1);
            // Undefined marks the row in which the token member is left out altogether;
            // tokenRefusals() checks for it before inserting.
            QTest::addRow("%s: no token", qPrintable(call)) << p << QJsonValue(QJsonValue::Undefined) << 3;
            QTest::addRow("%s: unknown token", qPrintable(call)) << p << QJsonValue("0123456789abcdef") << 3;
            QTest::addRow("%s: token a number", qPrintable(call)) << p << QJsonValue(7) << 3;
        }
    }
    void tokenRefusals() {
        QFETCH(QString, path);
        QFETCH(QJsonValue, token);
        QFETCH(int, status);
        // Holds well-formed arguments for all three calls at once, so the token is the only thing
        // left to refuse.
        QJsonObject body{{QStringLiteral("deviceIds"), QJsonArray{"ZEQ2026000001"}},
                         {QStringLiteral("devDataIds"), QJsonArray{}},
                         {QStringLiteral("page_param"), QJsonObject{{QStringLiteral("offset"), 0}, {QStringLiteral("limit"), 12}}}};
        if (!token.isUndefined()) body.insert(QStringLiteral("token"), token);
        const TReply r = curl(path, compact(body));
        QCOMPARE(r.curlExit, 0);
        // The default of -1 keeps an answer without a status from passing as 0.
        QCOMPARE(r.body.value(QStringLiteral("status")).toInt(-1), status);
        QVERIFY(!r.body.contains(QStringLiteral("data")));
    }

    void malformedBodies_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("getDevs: no page_param") << "/zeqCloud/dev/getDevs" << QJsonObject{};
        QTest::newRow("getDevs: negative offset")
            << "/zeqCloud/dev/getDevs" << QJsonObject{{"page_param", QJsonObject{{"offset", -12}, {"limit", 12}}}};
        QTest::newRow("getDevs: limit as text")
            << "/zeqCloud/dev/getDevs" << QJsonObject{{"page_param", QJsonObject{{"offset", 0}, {"limit", "12"}}}};
        QTest::newRow("getDevs: fractional offset")
            << "/zeqCloud/dev/getDevs" << QJsonObject{{"page_param", QJsonObject{{"offset", 0.5}, {"limit", 12}}}};
        QTest::newRow("getDataPointInfo: ids not an array")
            << "/zeqCloud/datadic/getDataPointInfoByDevice" << QJsonObject{{"deviceIds", "ZEQ2026000001"}};
        QTest::newRow("getDataPointInfo: id a number")
            << "/zeqCloud/datadic/getDataPointInfoByDevice" << QJsonObject{{"deviceIds", QJsonArray{1}}};
        QTest::newRow("getLastData: list missing") << "/zeqCloud/datadic/getLastData" << QJsonObject{};
        QTest::newRow("getLastData: dataId a number")
            << "/zeqCloud/datadic/getLastData"
            << QJsonObject{{"devDataIds", QJsonArray{QJsonObject{{"devId", "ZEQ2026000001"}, {"slaveIndex", "1"}, {"dataId", 1}}}}};
    }
    void malformedBodies() {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        // A valid token is added to each row, so that the expected 1 comes from the malformed
        // arguments and not from the token check, which answers 3.
        body.insert(QStringLiteral("token"), m_demoToken);
        const TReply r = curl(path, compact(body));
        QCOMPARE(r.curlExit, 0);
        QCOMPARE(r.body.value(QStringLiteral("status")).toInt(-1), 1);
    }

    void devicePages_data() {
        QTest::addColumn<bool>("guest");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("ids");
        // With 30 devices and pages of 12, offset 24 leaves the last six, ZEQ2026000025 to
        // ZEQ2026000030. The numbers are inserted without padding, which fits only because they
        // all have two digits.
        QStringList page3;
        for (int n = 25; n <= 30; ++n) page3 << QStringLiteral("ZEQ20260000%1").arg(n);
        QTest::newRow("demo page 3") << false << 24 << 30 << page3;
        // An offset beyond the last device is no error: the status stays 0, the list is empty and
        // total still says 30.
        QTest::newRow("demo past the end") << false << 36 << 30 << QStringList();
        // total counts the devices of the asking account, 2 here, and not those of the whole
        // simulator.
        QTest::newRow("guest sees own devices only") << true << 0 << 2 << QStringList{"ZEQ2026000001", "ZEQ2026000003"};
    }
    void devicePages() {
        QFETCH(bool, guest);
        QFETCH(int, offset);
        QFETCH(int, total);
        QFETCH(QStringList, ids);
        const TReply r = curl(QStringLiteral("/zeqCloud/dev/getDevs"),
                              compact({{"sort", "up"},
                                       {"property_needed", QJsonArray{"group", "name", "img", "onlineStatus", "pass"}},
                                       {"token", guest ? m_guestToken : m_demoToken},
                                       {"page_param", QJsonObject{{"offset", offset}, {"limit", 12}}}}));
        QCOMPARE(r.body.value(QStringLiteral("status")).toInt(-1), 0);
        const QJsonObject data = r.body.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("total")).toInt(), total);
        QStringList got;
        for (const QJsonValue &d : data.value(QStringLiteral("dev")).toArray()) {
            got << d[QStringLiteral("devid")].toString();
            QVERIFY(d[QStringLiteral("name")].isString());
            const int status = d[QStringLiteral("onlineStatus")].toInt(-1);
            QVERIFY(status == 0 || status == 1);
        }
        // Compares lists, so the order of the devices counts as well as the set.
        QCOMPARE(got, ids);
    }

    // Checks that the first 12 demo devices together offer the cases a client has to handle: five
    // pairs of type and access, a data point without a unit, one without writeRead in first place,
    // and a Chinese slave name. Changing the simulator's default data can break this test.
    void defaultDataCoversEveryRow() {
        QStringList ids;
        const QJsonArray devices = descriptionsOfPage(m_demoToken, &ids);
        QCOMPARE(devices.size(), 12);
        QSet<QPair<int, int>> kinds;
        bool noUnit = false, noWriteReadFirst = false, chinese = false;
        for (const QJsonValue &d : devices) {
            // Reset for each device and not for each slave, so only the first data point met in a
            // device counts as first.
            bool first = true;
            for (const QJsonValue &s : d[QStringLiteral("slaves")].toArray()) {
                chinese = chinese || s[QStringLiteral("slaveName")].toString().contains(QStringLiteral("\u4e3b\u673a"));
                for (const QJsonValue &p : s[QStringLiteral("iotDataDescription")].toArray()) {
                    const QJsonValue wr = p[QStringLiteral("iotModbusDataCmd")][QStringLiteral("writeRead")];
                    if (first && wr.isUndefined()) noWriteReadFirst = true;
                    first = false;
                    if (!p.toObject().contains(QStringLiteral("unit"))) noUnit = true;
                    // The isDouble() check matters because toInt() gives 0 for a missing
                    // writeRead, which would pass for a real access value of 0.
                    if (wr.isDouble()) kinds.insert({p[QStringLiteral("type")].toInt(), wr.toInt()});
                }
            }
        }
        for (const QPair<int, int> &k : {qMakePair(0, 0), qMakePair(0, 1), qMakePair(1, 0), qMakePair(1, 1), qMakePair(0, 2)})
            QVERIFY2(kinds.contains(k), qPrintable(QStringLiteral("type %1 access %2").arg(k.first).arg(k.second)));
        QVERIFY(noUnit);
        QVERIFY(noWriteReadFirst);
        QVERIFY(chinese);
    }

    // Guest owns the first of these devices but not the second, and the third does not exist. Both
    // of the latter are dropped without an error, so the answer does not tell a foreign device
    // from an unknown one.
    void otherAccountsDevicesLeftOut() {
        const TReply r = curl(QStringLiteral("/zeqCloud/datadic/getDataPointInfoByDevice"),
                              compact({{"deviceIds", QJsonArray{"ZEQ2026000001", "ZEQ2026000002", "NO-SUCH"}},
                                       {"token", m_guestToken}}));
        QCOMPARE(r.body.value(QStringLiteral("status")).toInt(-1), 0);
        const QJsonArray data = r.body.value(QStringLiteral("data")).toArray();
        QCOMPARE(data.size(), 1);
        QCOMPARE(data[0][QStringLiteral("deviceId")].toString(), QStringLiteral("ZEQ2026000001"));
    }

    // Asks for four values, of which two exist. The unknown data point 99 and the unknown device
    // are left out, and the call still succeeds.
    void lastValues() {
        const auto want = [](const char *dev, const char *slave, const char *id) {
            return QJsonObject{{"devId", dev}, {"slaveIndex", slave}, {"dataId", id}};
        };
        const TReply r = curl(QStringLiteral("/zeqCloud/datadic/getLastData"),
                              compact({{"devDataIds", QJsonArray{want("ZEQ2026000001", "1", "6"),
                                                                 want("ZEQ2026000001", "2", "2"),
                                                                 want("ZEQ2026000001", "1", "99"),
                                                                 want("NO-SUCH", "1", "1")}},
                                       {"token", m_demoToken}}));
        QCOMPARE(r.body.value(QStringLiteral("status")).toInt(-1), 0);
        const QJsonArray data = r.body.value(QStringLiteral("data")).toArray();
        QCOMPARE(data.size(), 2);
        // Ids, slave index and value all have to be strings, even where they hold a number.
        for (const QJsonValue &v : data)
            for (const char *key : {"deviceId", "slaveIndex", "dataPointId", "value"})
                QVERIFY2(v[QLatin1String(key)].isString(), key);
        // Reading by position relies on the answer keeping the order of the request: slave 1 with
        // data point 6 first, then slave 2 with data point 2.
        QCOMPARE(data[0][QStringLiteral("value")].toString(), QStringLiteral("auto"));
        QCOMPARE(data[1][QStringLiteral("dataPointId")].toString(), QStringLiteral("2"));
    }

    void transportRefusals() {
        // Unlike the refusals in the body's status, a wrong method and an unknown path show in the
        // HTTP code itself.
        QCOMPARE(curl(QStringLiteral("/zeqCloud/user/login"), "{}", {QStringLiteral("-X"), QStringLiteral("GET")}).http, 405);
        QCOMPARE(curl(QStringLiteral("/zeqCloud/user/nothing"), "{}").http, 404);
        // Without our CA curl refuses the certificate: it is not a public one.
        QCOMPARE(curl(QStringLiteral("/zeqCloud/user/login"), "{}", {}, false).curlExit, 60);
    }

    // Over the broker, as an independent client: each account gets only its
    // own devices' pushes, whatever it subscribes.
    void pushesReachOnlyTheirAccount_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("own");  // empty: every device
        QTest::newRow("guest") << "guest" << "zeqio-guest" << QStringList{"ZEQ2026000001", "ZEQ2026000003"};
        QTest::newRow("demo") << "demo" << "zeqio-demo" << QStringList();
    }
    void pushesReachOnlyTheirAccount() {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QStringList, own);
        QProcess sub;
        // The broker takes the plain password, not the digest of the REST login. The wide filter
        // zeq/# asks for more than an account's own devices on purpose, -v puts the topic before
        // each payload, and -W 4 ends the client after four seconds.
        sub.start(QStringLiteral("mosquitto_sub"),
                  {"-h", "localhost", "-p", QString::number(m_cloud.pushPort()), "--cafile", m_cloud.caFile(), "-u",
                   account, "-P", password, "-t", "zeq/dev/+/data", "-t", "zeq/dev/+/status", "-t", "zeq/#", "-v",
                   "-W", "4"});
        // Only the end of the process is checked, not its exit code, because stopping on the -W
        // timeout is the normal course here.
        QVERIFY(sub.waitForFinished(20000));
        QSet<QString> devices;
        for (const QByteArray &line : sub.readAllStandardOutput().split('\n'))
            if (line.startsWith("zeq/dev/")) devices.insert(QString::fromUtf8(line.split('/').value(2)));
        // Without this check a client that received nothing would pass the guest row, whose loop
        // would have nothing to look at.
        QVERIFY2(!devices.isEmpty(), sub.readAllStandardError().constData());
        if (own.isEmpty()) {
            // Seeing a push from a device guest does not own shows that such pushes do occur,
            // which gives the guest row its meaning.
            QVERIFY(devices.contains(QStringLiteral("ZEQ2026000004")));  // not guest's
        } else {
            for (const QString &d : std::as_const(devices)) QVERIFY2(own.contains(d), qPrintable(d));
        }
    }

    // Clients that never finish TLS, or send far too much, do not stop it.
    void idleConnectionsThenSignIn() {
        // Holds the sockets open until the test returns, so the sign-in has to succeed while they
        // are still connected. They never send a byte.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        const QUrl base(m_cloud.restBase());
        for (int i = 0; i < 100; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(base.port()));
        }
        for (auto &s : idle) s->waitForConnected(5000);
        QVERIFY(!signIn(QStringLiteral("demo"), QStringLiteral("zeqio-demo")).isEmpty());
    }
    // One account signing in over and over costs only that account its
    // oldest sessions; 300 idle TLS connections do not lock another account
    // out, which keeps working meanwhile.
    void oneAccountCannotDenyAnother() {
        // Uses Qt's network classes and not curl(), so that a thousand sign-ins do not start a
        // thousand processes.
        QNetworkAccessManager nam;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // Replaces the default list of authorities, so only the simulator's CA is accepted.
        conf.setCaCertificates(QSslCertificate::fromPath(m_cloud.caFile()));
        auto post = [&](const QString &path, const QJsonObject &body) {
            QNetworkRequest request(QUrl(m_cloud.restBase() + path));
            request.setSslConfiguration(conf);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            std::unique_ptr<QNetworkReply> reply(nam.post(request, compact(body)));
            // Runs the event loop while waiting, which the reply needs in order to make progress.
            // On a timeout the caller gets an empty object, which then shows up as an empty token
            // or as status -1.
            if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 60000)) return QJsonObject();
            return QJsonDocument::fromJson(reply->readAll()).object();
        };
        const QJsonObject guest{{QStringLiteral("account"), QStringLiteral("guest")},
                                {QStringLiteral("password"), digest(QStringLiteral("zeqio-guest"))}};
        QStringList guestTokens;
        // The count has to exceed the number of sessions the simulator keeps for one account, or
        // the first token would still be valid at the end.
        for (int i = 0; i < 1000; ++i) {
            const QJsonObject r = post(QStringLiteral("/zeqCloud/user/login"), guest);
            guestTokens << r[QStringLiteral("data")][QStringLiteral("token")].toString();
            QVERIFY2(!guestTokens.last().isEmpty(), qPrintable(QString::number(i)));
        }
        const QJsonObject page{{QStringLiteral("offset"), 0}, {QStringLiteral("limit"), 12}};
        auto devsStatus = [&](const QString &token) {
            return post(QStringLiteral("/zeqCloud/dev/getDevs"),
                        {{QStringLiteral("token"), token}, {QStringLiteral("page_param"), page}})[QStringLiteral("status")]
                .toInt(-1);
        };
        // The demo token dates from initTestCase and is older than every guest token collected
        // here, so it would be the first to go if the accounts shared one limit.
        QCOMPARE(devsStatus(m_demoToken), 0);
        QCOMPARE(devsStatus(guestTokens.last()), 0);
        QCOMPARE(devsStatus(guestTokens.first()), 3);  // guest's own oldest went

        // Each one through its handshake, then silent; above the server's
        // limit of open connections the quietest make room.
        std::vector<std::unique_ptr<QSslSocket>> idle;
        const QUrl base(m_cloud.restBase());
        // Counts finished handshakes, not open connections, so it can reach 300 even if the server
        // has closed some of the earlier ones by then.
        int encrypted = 0;
        for (int i = 0; i < 300; ++i) {
            idle.push_back(std::make_unique<QSslSocket>());
            idle.back()->setSslConfiguration(conf);
            idle.back()->setPeerVerifyName(QStringLiteral("localhost"));
            connect(idle.back().get(), &QSslSocket::encrypted, this, [&encrypted] { ++encrypted; });
            idle.back()->connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(base.port()));
        }
        // Keeps the event loop running, which the handshakes depend on; checking right after the
        // loop would find hardly any of them done.
        QTRY_COMPARE_WITH_TIMEOUT(encrypted, 300, 60000);
        // Signs in through a new curl connection while the idle ones are held, so it covers
        // accepting a newcomer; the next check covers the older session.
        QVERIFY(!signIn(QStringLiteral("demo"), QStringLiteral("zeqio-demo")).isEmpty());
        QCOMPARE(devsStatus(m_demoToken), 0);
    }

    // Sends 10 MiB of spaces, 10485760 bytes. Only the HTTP code is compared, and the sign-in
    // afterwards shows that the simulator still answers.
    void oversizedBodyRefused() {
        const TReply r = curl(QStringLiteral("/zeqCloud/user/login"), QByteArray(10 * 1024 * 1024, ' '));
        QCOMPARE(r.http, 413);
        QVERIFY(!signIn(QStringLiteral("demo"), QStringLiteral("zeqio-demo")).isEmpty());
    }

    // A folder of the operator's keeps its permissions; the key and the
    // broker's password file go when the simulator ends.
    void dirLeftAsItWas() {
        QTemporaryDir shared;
        // Mode 0755, wider than a private folder, so a simulator that tightened the folder's
        // permissions would be noticed.
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(shared.path(), open));
        // A second simulator with ports of its own, next to the shared one. It is declared after
        // the folder and so destroyed first, which stops it before the folder is removed even when
        // a check fails early.
        TCloudProcess cloud;
        QVERIFY2(cloud.start({QStringLiteral("--dir"), shared.path()}), qPrintable(cloud.errorString()));
        const QDir d(shared.path());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Only the group and other bits are compared, as these decide whether other users can
        // still enter the folder.
        QCOMPARE(QFileInfo(shared.path()).permissions() & others, open & others);
        QVERIFY(QFileInfo(d.filePath("server.key")).exists());
        QVERIFY(!(QFileInfo(d.filePath("server.key")).permissions() & QFileDevice::ReadOther));
        // The CA certificate has to be readable by others, since clients need it to check the
        // server; the key must not be.
        QVERIFY(QFileInfo(d.filePath("ca.pem")).permissions() & QFileDevice::ReadOther);
        // Returns only after the process has ended or its timeouts have run out, so the checks
        // below do not race with the clean-up.
        cloud.stop();
        for (const char *gone : {"server.key", "broker.passwd", "broker.acl", "broker.conf"})
            QVERIFY2(!d.exists(QLatin1String(gone)), gone);
        // The CA certificate holds nothing secret and stays behind, unlike the files checked
        // above.
        QVERIFY(d.exists(QStringLiteral("ca.pem")));
    }
};

// Creates a QCoreApplication, which supplies the event loop for the sockets and the network
// manager without needing a display.
QTEST_GUILESS_MAIN(TstCloudRest)
#include "tst_cloud_rest.moc"
