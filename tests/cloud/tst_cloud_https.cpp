// The REST side against a real HTTPS server (QSslServer) whose certificate is
// made by openssl for this run: the bytes on the wire, cookies, redirects,
// every way a call can fail, and the window's whole sign-in and paging road.
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "base/resource_strings.h"
#include "cloud/cloud_bodies.h"
#include "cloud/cloud_rest.h"
#include "cloud/cloud_session.h"
#include "cloud/https_peer.h"
#include "cloud/test_ca.h"
#include "support/free_port.h"

namespace {
// The longest wait for a signal, in ms. It lies far above the 1500 ms limits that some tests give
// the client, so the client gives up first.
constexpr int kWait = 30000;

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A cloud of `count` devices "D01".., each with one slave "1" holding a switch
// point 5 and a read-only value point 6; account "demo", password "pw".
THttpsPeer::TResponse scriptedCloud(const THttpsPeer::TRequest &r, int count) {
    // A body that is not a JSON object becomes an empty one here; it then has neither account nor
    // token and is refused.
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    // Success and refusal both go out as HTTP 200. Only the status inside the body tells them
    // apart: 0 for success, 1 for refused.
    auto ok = [](const QJsonValue &data) { return THttpsPeer::TResponse{200, json({{"status", 0}, {"data", data}}), {}, false}; };
    const THttpsPeer::TResponse refused{200, R"({"status":1,"msg":"refused"})", {}, false};
    if (r.path == "/zeqCloud/user/login") {
        // The password has to arrive as its MD5 digest in upper-case hex; plain text or lower-case
        // hex is refused.
        const QByteArray digest = QCryptographicHash::hash("pw", QCryptographicHash::Md5).toHex().toUpper();
        if (body.value("account").toString() != "demo" || body.value("password").toString().toLatin1() != digest) return refused;
        return ok(QJsonObject{{"token", "tok-1"}});
    }
    // From here on each path needs the token that the sign-in gave out.
    if (body.value("token").toString() != "tok-1") return refused;
    if (r.path == "/zeqCloud/dev/getDevs") {
        const int offset = body.value("page_param").toObject().value("offset").toInt();
        QJsonArray devs;
        // A page holds up to 12 devices. With 30 devices and offset 24, i runs from 24 to 29 and
        // gives D25 to D30. An offset at or past the count gives an empty list, while total still
        // tells the full count.
        for (int i = offset; i < qMin(count, offset + 12); ++i)
            devs.append(QJsonObject{{"devid", QStringLiteral("D%1").arg(i + 1, 2, 10, QChar(u'0'))},
                                    {"name", QStringLiteral("Device %1").arg(i + 1)},
                                    {"onlineStatus", i % 2}});
        return ok(QJsonObject{{"total", count}, {"dev", devs}});
    }
    if (r.path == "/zeqCloud/datadic/getDataPointInfoByDevice") {
        QJsonArray data;
        for (const QJsonValue &id : body.value("deviceIds").toArray()) {
            const QJsonArray points{
                QJsonObject{{"name", "Relay"}, {"type", 1}, {"id", 5}, {"iotModbusDataCmd", QJsonObject{{"writeRead", 1}}}},
                QJsonObject{{"name", "Temp"}, {"type", 0}, {"id", 6}, {"unit", "℃"}, {"iotModbusDataCmd", QJsonObject{{"writeRead", 0}}}}};
            const QJsonObject slave{{"slaveName", "Main"}, {"slaveIndex", "1"}, {"iotDataDescription", points}};
            data.append(QJsonObject{{"deviceId", id}, {"slaves", QJsonArray{slave}}});
        }
        return ok(data);
    }
    if (r.path == "/zeqCloud/datadic/getLastData") {
        QJsonArray data;
        for (const QJsonValue &v : body.value("devDataIds").toArray()) {
            const QJsonObject o = v.toObject();
            // The point id is compared as text: "5" gets "1" and anything else gets "21.5". An id
            // sent as a JSON number would read as empty text here and also get "21.5".
            data.append(QJsonObject{{"deviceId", o.value("devId")}, {"slaveIndex", o.value("slaveIndex")},
                                    {"dataPointId", o.value("dataId")}, {"value", o.value("dataId").toString() == "5" ? "1" : "21.5"}});
        }
        return ok(data);
    }
    return refused;
}
}  // namespace

// One server and two authorities serve the whole run, while each test makes its own client or
// session. A test that installs its own script on the shared peer puts scriptedCloud back
// afterwards, because init() resets only the device count.
class TstCloudHttps : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Signs the certificate that m_peer shows, so a client given this authority's file accepts the
    // server.
    TTestCa m_ca;
    // An authority that has not signed m_peer's certificate, for the tests where verification has
    // to fail or where the trusted authority changes.
    TTestCa m_other;
    // Lives in the test's own thread, so it answers only while a test waits in the event loop. A
    // blocking wait would stop client and server alike.
    THttpsPeer m_peer;
    // The script reads this at each request, so changing it changes the size of the cloud at once.
    int m_devices = 30;

    // The port is known only after initTestCase has made the peer listen.
    QUrl base() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_peer.port())); }

    // Runs one operation of the session to its end.
    bool finish(TCloudSession &s) {
        // An operation that has already ended will not signal again, and waiting for it would run
        // to the time limit.
        if (!s.busy()) return true;
        QSignalSpy done(&s, &TCloudSession::operationDone);
        return done.wait(kWait);
    }

private Q_SLOTS:
    void initTestCase() {
        // Some tests compare fixed words such as "Sign-in refused", so the language is set before
        // anything is reported.
        TResourceStrings::instance().setActiveLocale(0);
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_ca.make(m_dir.path(), QStringLiteral("ours")), qPrintable(m_ca.error));
        QVERIFY2(m_other.make(m_dir.path(), QStringLiteral("other")), qPrintable(m_other.error));
        QVERIFY(m_peer.listen(m_ca.certPem, m_ca.keyPem));
        m_peer.setScript([this](const THttpsPeer::TRequest &r) { return scriptedCloud(r, m_devices); });
    }
    // Qt Test calls this before each test and before each data row.
    void init() { m_devices = 30; }

    // The request as it goes out: POST, the body as given, the token nowhere
    // but in the body, no header of our own.
    void requestOnTheWire() {
        TCloudRest rest;
        rest.setBase(base());
        QVERIFY(rest.setCaFile(m_ca.caPem));
        QSignalSpy answered(&rest, &TCloudRest::answered);
        // The peer's list grows through the whole run, so a test counts from where the list stood
        // when it began.
        const qsizetype before = m_peer.requests().size();
        // Page 2 at 12 devices a page starts at offset 12, so the first device in the answer has
        // to be D13.
        const QByteArray body = CloudRest::DevsBody(QStringLiteral("tok-1"), 2);
        QVERIFY(rest.PostJson(CloudRest::DevsPath(), body));
        QVERIFY(rest.busy());
        QVERIFY(!rest.PostJson(CloudRest::DevsPath(), body));  // one at a time
        QVERIFY(answered.wait(kWait));
        QCOMPARE(m_peer.requests().size(), before + 1);
        // This refers into the peer's list and holds only while no further request is appended.
        const THttpsPeer::TRequest &r = m_peer.requests().last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/zeqCloud/dev/getDevs"));
        QCOMPARE(r.body, body);
        // The header names that may appear, in lower case as the peer stores them. One outside
        // this set fails the test, so a header added to the client has to be added here too.
        const QSet<QByteArray> clientDefaults{"host", "content-type", "content-length", "connection",
                                              "accept-encoding", "accept-language", "user-agent", "cookie"};
        for (auto it = r.headers.cbegin(); it != r.headers.cend(); ++it) {
            QVERIFY2(clientDefaults.contains(it.key()), it.key().constData());
            QVERIFY(!it.value().contains("tok-1"));
        }
        const QJsonObject a = QJsonDocument::fromJson(answered.at(0).at(1).toString().toUtf8()).object();
        QCOMPARE(a.value("data").toObject().value("dev").toArray().first().toObject().value("devid").toString(), QStringLiteral("D13"));
    }

    void cookiesAndRedirects() {
        // Any path but the first two echoes the cookie it was sent. The answer from /target
        // therefore shows both that the redirect was followed and that the cookie went along.
        m_peer.setScript([](const THttpsPeer::TRequest &r) {
            if (r.path == "/first") return THttpsPeer::TResponse{200, R"({"status":0})", {{"Set-Cookie", "sid=s3cr; Path=/"}}, false};
            // A 307 obliges the client to repeat the method and the body, which is why the body is
            // compared again at /target.
            if (r.path == "/moved") return THttpsPeer::TResponse{307, "", {{"Location", "/target"}}, false};
            return THttpsPeer::TResponse{200, "{\"status\":0,\"cookie\":\"" + r.headers.value("cookie") + "\"}", {}, false};
        });
        TCloudRest rest;
        rest.setBase(base());
        rest.setCaFile(m_ca.caPem);
        QSignalSpy answered(&rest, &TCloudRest::answered);
        QVERIFY(rest.PostJson(QStringLiteral("/first"), "{}"));
        QVERIFY(answered.wait(kWait));
        QVERIFY(rest.PostJson(QStringLiteral("/moved"), R"({"a":1})"));
        QVERIFY(answered.wait(kWait));
        // This is the second answer of the test. Had the 307 itself been reported, its empty body
        // would stand here.
        QCOMPARE(answered.at(1).at(1).toString(), QStringLiteral(R"({"status":0,"cookie":"sid=s3cr"})"));
        const THttpsPeer::TRequest &followed = m_peer.requests().last();
        QCOMPARE(followed.path, QByteArray("/target"));
        QCOMPARE(followed.body, QByteArray(R"({"a":1})"));
        m_peer.setScript([this](const THttpsPeer::TRequest &r) { return scriptedCloud(r, m_devices); });
    }

    // Every failure on the way names the host and what went wrong; a
    // certificate that does not verify is never accepted.
    void failures_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("certificate from another CA") << "other-ca" << "certificate";
        QTest::newRow("no CA file: system authorities only") << "no-ca" << "certificate";
        QTest::newRow("nobody listening") << "closed" << "refused";
        QTest::newRow("no answer in time") << "silent" << "no answer";
        QTest::newRow("answer trickling past the limit") << "trickle" << "no answer";
    }
    void failures() {
        QFETCH(QString, what);
        QFETCH(QString, reasonPart);
        TCloudRest rest;
        QUrl url = base();
        QString expectHost = QStringLiteral("127.0.0.1:%1").arg(m_peer.port());
        // The rows that are not about certificates get the right authority, so that they fail for
        // their own reason and not in the TLS handshake.
        if (what == "other-ca") rest.setCaFile(m_other.caPem);
        else if (what != "no-ca") rest.setCaFile(m_ca.caPem);
        if (what == "closed") {
            // The port has just been found free, so the connection is refused. The expected host
            // follows it, as the report has to name the port that was dialled.
            const quint16 port = freeTcpPort();
            url.setPort(port);
            expectHost = QStringLiteral("127.0.0.1:%1").arg(port);
        }
        if (what == "silent") {
            rest.setTimeoutMs(1500);
            m_peer.setScript([](const THttpsPeer::TRequest &) { return THttpsPeer::TResponse{200, {}, {}, true}; });
        }
        if (what == "trickle") {
            // Never silent for long, never done.
            rest.setTimeoutMs(1500);
            // 1000 bytes at 200 ms each would take 200 seconds. A limit that started again with
            // each byte would not fire before kWait runs out; one that covers the whole call ends
            // it after 1500 ms.
            m_peer.setScript([](const THttpsPeer::TRequest &) {
                return THttpsPeer::TResponse{200, QByteArray(1000, ' '), {}, false, 200};
            });
        }
        rest.setBase(url);
        QSignalSpy answered(&rest, &TCloudRest::answered);
        QSignalSpy failed(&rest, &TCloudRest::failed);
        QVERIFY(rest.PostJson(CloudRest::LoginPath(), CloudRest::LoginBody(QStringLiteral("demo"), QStringLiteral("pw"))));
        // An unexpected answer gets past this line too, so that the usual script is put back
        // before the counts below show which signal came.
        QVERIFY(failed.wait(kWait) || !answered.isEmpty());
        m_peer.setScript([this](const THttpsPeer::TRequest &r) { return scriptedCloud(r, m_devices); });
        QCOMPARE(answered.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(1).toString(), expectHost);
        QVERIFY2(failed.at(0).at(2).toString().contains(reasonPart, Qt::CaseInsensitive),
                 qPrintable(failed.at(0).at(2).toString()));
        // A failed call has to leave the client free for the next one.
        QVERIFY(!rest.busy());
    }

    // The CA file is read at each call: a server with a new authority is
    // trusted once the file names it, without a new session.
    void caFileReplaced() {
        // Plays the server after a change of authority: the same cloud, but with a certificate
        // signed by m_other.
        THttpsPeer renewed;
        QVERIFY(renewed.listen(m_other.certPem, m_other.keyPem));
        renewed.setScript([this](const THttpsPeer::TRequest &r) { return scriptedCloud(r, m_devices); });
        const QString trusted = m_dir.filePath(QStringLiteral("trusted.pem"));
        // QFile::copy does not overwrite, so the old file has to go first, here and before the
        // second copy.
        QFile::remove(trusted);
        QVERIFY(QFile::copy(m_ca.caPem, trusted));
        TCloudRest rest;
        rest.setCaFile(trusted);
        QSignalSpy answered(&rest, &TCloudRest::answered);
        QSignalSpy failed(&rest, &TCloudRest::failed);
        const QByteArray login = CloudRest::LoginBody(QStringLiteral("demo"), QStringLiteral("pw"));
        rest.setBase(base());
        QVERIFY(rest.PostJson(CloudRest::LoginPath(), login));
        QVERIFY(answered.wait(kWait));
        // The file still holds the first authority, so the next call has to fail. The same call
        // succeeds once the file has been replaced, with the client left as it is.
        rest.setBase(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(renewed.port())));
        QVERIFY(rest.PostJson(CloudRest::LoginPath(), login));
        QVERIFY(failed.wait(kWait));
        QFile::remove(trusted);
        QVERIFY(QFile::copy(m_other.caPem, trusted));
        QVERIFY(rest.PostJson(CloudRest::LoginPath(), login));
        QVERIFY(answered.wait(kWait));
        QCOMPARE(failed.size(), 1);
    }

    // An HTTP error status still carries the cloud's answer.
    void httpErrorStatusIsAnAnswer() {
        // Qt's network classes treat a 401 as an error even when a body came with it. The client
        // has to pass that body on as an answer.
        m_peer.setScript([](const THttpsPeer::TRequest &) { return THttpsPeer::TResponse{401, R"({"status":7})", {}, false}; });
        TCloudRest rest;
        rest.setBase(base());
        rest.setCaFile(m_ca.caPem);
        QSignalSpy answered(&rest, &TCloudRest::answered);
        QVERIFY(rest.PostJson(CloudRest::LoginPath(), "{}"));
        QVERIFY(answered.wait(kWait));
        QCOMPARE(answered.at(0).at(1).toString(), QStringLiteral(R"({"status":7})"));
        m_peer.setScript([this](const THttpsPeer::TRequest &r) { return scriptedCloud(r, m_devices); });
    }

    // Sign-in, the first of three pages, the next page and a page chosen in
    // the page box, each with its rows and last values.
    void signInAndPaging() {
        TCloudSession s(nullptr);
        s.rest().setBase(base());
        s.rest().setCaFile(m_ca.caPem);
        s.FormShow();
        const qsizetype first = m_peer.requests().size();
        QVERIFY(s.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("pw")));
        QVERIFY(!s.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("pw")));  // under way
        // Turning the page is declined as well while the sign-in runs; otherwise its calls would
        // mix with the four listed below.
        QVERIFY(!s.cxButtonNextClick());
        QVERIFY(finish(s));
        QList<QByteArray> paths;
        for (qsizetype i = first; i < m_peer.requests().size(); ++i) paths.append(m_peer.requests()[i].path);
        // One click leads to these four calls, and the order is fixed by what each needs from the
        // one before: the token, then the device ids, then the ids of the data points.
        QCOMPARE(paths, (QList<QByteArray>{"/zeqCloud/user/login", "/zeqCloud/dev/getDevs",
                                           "/zeqCloud/datadic/getDataPointInfoByDevice", "/zeqCloud/datadic/getLastData"}));
        // Looked for with its quotes, so that the bare password as a JSON text is what counts.
        for (qsizetype i = first; i < m_peer.requests().size(); ++i) QVERIFY(!m_peer.requests()[i].body.contains("\"pw\""));
        QCOMPARE(s.AsToken, QStringLiteral("tok-1"));
        // 30 devices at 12 a page make two full pages and one of 6.
        QCOMPARE(s.AiTotalpages, 3);
        QCOMPARE(s.pages(), (QStringList{"1", "2", "3"}));
        QCOMPARE(s.devRows().size(), 12);
        QCOMPARE(s.devRows().first(), (TCloudSession::TDevRow{0, QStringLiteral("Device 1"), QStringLiteral("D01")}));
        QCOMPARE(s.panel().RowCount(), 36);  // a title and two points per device
        // A row's key is the device id, the slave and the point joined without a separator: D01, 1
        // and 5 give D0115. The scripted value "1" has to show as switched on.
        QCOMPARE(s.panel().RowByKey(QStringLiteral("D0115"))->on, true);
        QCOMPARE(s.panel().RowByKey(QStringLiteral("D0116"))->value, QStringLiteral("21.5"));
        s.Timer1Timer();
        QVERIFY(!s.previousEnabled());
        QVERIFY(s.nextEnabled());

        QVERIFY(s.cxButtonNextClick());
        QVERIFY(finish(s));
        QCOMPARE(s.Aipage, 2);
        QCOMPARE(s.devRows().first().id, QStringLiteral("D13"));
        // The rows of page 1 have to be replaced, not added to.
        QVERIFY(!s.panel().RowByKey(QStringLiteral("D0115")));
        QVERIFY(s.panel().RowByKey(QStringLiteral("D1315")));
        // Turning a page makes three calls without a new sign-in, so the device request is the
        // third from the end. Page 2 asks for offset (2 - 1) * 12 = 12.
        QCOMPARE(QJsonDocument::fromJson(m_peer.requests()[m_peer.requests().size() - 3].body).object()
                     .value("page_param").toObject().value("offset").toInt(), 12);

        // The page box counts its entries from 0, so entry 2 is page 3.
        QVERIFY(s.cbbPageCloseUp(2));
        QVERIFY(finish(s));
        QCOMPARE(s.Aipage, 3);
        // 30 - 24 leaves 6 devices on the last page, and three rows for each make the 18 below.
        QCOMPARE(s.devRows().size(), 6);
        QCOMPARE(s.panel().RowCount(), 18);
        s.Timer1Timer();
        QVERIFY(s.previousEnabled());
        QVERIFY(!s.nextEnabled());
        QCOMPARE(s.pageText(), QStringLiteral("3"));
    }

    // An answer that is refused or of the wrong shape is said, ends the
    // operation, and no later call goes out with an empty list.
    void malformedAnswers_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("report");  // empty: no report
        // Counts up to and including the call that gets the prepared body: 1 ends at the devices,
        // 2 at the data points, 3 at the last values.
        QTest::addColumn<int>("calls");       // after the sign-in
        const QByteArray devs = "/zeqCloud/dev/getDevs";
        const QByteArray points = "/zeqCloud/datadic/getDataPointInfoByDevice";
        const QByteArray last = "/zeqCloud/datadic/getLastData";
        // The expected reports are built from the resource strings, so a change of wording needs
        // no change in the rows.
        const auto malformed = [](const QByteArray &path, const QString &detail) {
            return resStr(QStringLiteral("resCloudAnswerMalformed")).arg(QString::fromLatin1(path), detail);
        };
        const QString notArray = resStr(QStringLiteral("resCloudAnswerNotArray"));
        QTest::newRow("devices: data a list") << devs << QByteArray(R"({"status":0,"data":[]})")
                                              << malformed(devs, resStr(QStringLiteral("resCloudAnswerNotObject")).arg("data")) << 1;
        QTest::newRow("devices: dev a number") << devs << QByteArray(R"({"status":0,"data":{"total":3,"dev":7}})")
                                               << malformed(devs, notArray.arg("dev")) << 1;
        QTest::newRow("devices: status a text") << devs << QByteArray(R"({"status":"0","data":{}})")
                                                << malformed(devs, resStr(QStringLiteral("resCloudAnswerNoStatus"))) << 1;
        // The brackets match, but they are nested deeper than Qt's JSON parser accepts, so parsing
        // fails. The star stands for a report that is checked only in part.
        QTest::newRow("devices: nested 5000 deep") << devs << QByteArray(5000, '[') + QByteArray(5000, ']')
                                                   << QString(u'*') << 1;
        QTest::newRow("devices: refused") << devs << QByteArray(R"({"status":9,"msg":"token"})")
                                          << resStr(QStringLiteral("resCloudAnswerRefused")).arg(QString::fromLatin1(devs), "9") << 1;
        // An empty page is a valid answer and gives no report. Without device ids there is nothing
        // to ask next, so the operation ends after this one call.
        QTest::newRow("devices: an empty page") << devs << QByteArray(R"({"status":0,"data":{"total":0,"dev":[]}})") << QString() << 1;
        QTest::newRow("data points: data an object") << points << QByteArray(R"({"status":0,"data":{}})")
                                                     << malformed(points, notArray.arg("data")) << 2;
        // The same one step later: no data points means no ids to ask values for, so the third
        // call is left out.
        QTest::newRow("data points: nothing to ask") << points << QByteArray(R"({"status":0,"data":[]})") << QString() << 2;
        QTest::newRow("last values: data a text") << last << QByteArray(R"({"status":0,"data":"x"})")
                                                  << malformed(last, notArray.arg("data")) << 3;
    }
    void malformedAnswers() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, report);
        QFETCH(int, calls);
        // Only the path under test gets the prepared body. The others are answered as usual, so
        // that the session gets as far as that call.
        m_peer.setScript([this, path, body](const THttpsPeer::TRequest &r) {
            return r.path == path ? THttpsPeer::TResponse{200, body, {}, false} : scriptedCloud(r, m_devices);
        });
        TCloudSession s(nullptr);
        s.rest().setBase(base());
        s.rest().setCaFile(m_ca.caPem);
        s.FormShow();
        QSignalSpy errors(&s, &TCloudSession::errorReport);
        const qsizetype first = m_peer.requests().size();
        QVERIFY(s.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("pw")));
        QVERIFY(finish(s));
        // The usual script goes back before the checks, because a failed check leaves the function
        // at once and later tests would get the prepared body.
        m_peer.setScript([this](const THttpsPeer::TRequest &r) { return scriptedCloud(r, m_devices); });
        // The 1 is the sign-in. A row with 2 calls thus expects three requests in all.
        QCOMPARE(m_peer.requests().size() - first, qsizetype(1 + calls));
        if (report.isEmpty()) {
            QCOMPARE(errors.size(), 0);
            return;
        }
        QCOMPARE(errors.size(), 1);
        const QString said = errors.at(0).at(0).toString();
        // With an empty detail filled in, only the fixed words of the resource string are left to
        // look for.
        if (report == QLatin1String("*"))  // the parser's own words follow
            QVERIFY2(said.contains(QString::fromLatin1(path)) &&
                         said.contains(resStr(QStringLiteral("resCloudAnswerNotJson")).arg(QString())),
                     qPrintable(said));
        else
            QCOMPARE(said, report);
        QCOMPARE(s.logLines().last(), said);
        // Devices without their data points do not stay listed.
        if (path != "/zeqCloud/datadic/getLastData") QCOMPARE(s.panel().RowCount(), 0);
    }

    // An answer growing past the bound is cut while it arrives, and said.
    void answerTooLarge() {
        // One MiB over the limit. The text is well-formed JSON with an empty device list, so its
        // size is the only reason to fail.
        const QByteArray huge = QByteArray("{\"status\":0,\"data\":{\"total\":1,\"dev\":[],\"pad\":\"") +
                                QByteArray(TCloudRest::MaxAnswerBytes + (1 << 20), 'x') + QByteArray("\"}}");
        m_peer.setScript([huge](const THttpsPeer::TRequest &) { return THttpsPeer::TResponse{200, huge, {}, false}; });
        TCloudRest rest;
        rest.setBase(base());
        rest.setCaFile(m_ca.caPem);
        QSignalSpy answered(&rest, &TCloudRest::answered);
        QSignalSpy failed(&rest, &TCloudRest::failed);
        QVERIFY(rest.PostJson(CloudRest::DevsPath(), "{}"));
        QVERIFY(failed.wait(kWait));
        m_peer.setScript([this](const THttpsPeer::TRequest &r) { return scriptedCloud(r, m_devices); });
        QCOMPARE(answered.size(), 0);
        // The report gives the limit in MiB: shifting right by 20 divides the bytes by 1048576.
        QCOMPARE(failed.at(0).at(2).toString(),
                 resStr(QStringLiteral("resCloudAnswerTooLarge")).arg(CloudRest::DevsPath(), QString::number(TCloudRest::MaxAnswerBytes >> 20)));
        QVERIFY(!rest.busy());
    }

    void refusedSignInChangesNothing() {
        TCloudSession s(nullptr);
        s.rest().setBase(base());
        s.rest().setCaFile(m_ca.caPem);
        s.FormShow();
        // Set by hand as if from an earlier sign-in, so that a refusal which cleared or replaced
        // it would show.
        s.AsToken = QStringLiteral("earlier");
        QVERIFY(s.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("wrong")));
        QVERIFY(finish(s));
        QCOMPARE(s.AsToken, QStringLiteral("earlier"));
        QVERIFY(s.devRows().isEmpty());
        QCOMPARE(s.logLines().last(), QStringLiteral("Sign-in refused"));
        // What was typed as the password must not turn up in the log, even when it was wrong.
        for (const QString &line : s.logLines()) QVERIFY(!line.contains(QStringLiteral("wrong")));
    }

    void failedCallIsReported() {
        TCloudSession s(nullptr);
        s.rest().setBase(base());
        // With the wrong authority the TLS handshake fails, so the sign-in gets no answer at all.
        // The report has to name the host but not the password.
        s.rest().setCaFile(m_other.caPem);
        s.FormShow();
        QSignalSpy errors(&s, &TCloudSession::errorReport);
        QVERIFY(s.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("pw")));
        QVERIFY(finish(s));
        QCOMPARE(errors.size(), 1);
        const QString report = errors.at(0).at(0).toString();
        QVERIFY2(report.contains(QStringLiteral("127.0.0.1:%1").arg(m_peer.port())), qPrintable(report));
        QVERIFY(!report.contains(QStringLiteral("pw")));
        QVERIFY(!s.busy());
    }

    // A call that hangs while the data points are asked, cancelled by the
    // operator or ended by its time limit: no device stays listed without them.
    void hangingCallLeavesNoHalfPage_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("no answer in time") << false;
    }
    void hangingCallLeavesNoHalfPage() {
        QFETCH(bool, cancel);
        m_peer.setScript([this](const THttpsPeer::TRequest &r) {
            // By the time this call hangs, the devices are already listed, and that is the
            // half-done state the test needs.
            if (r.path == "/zeqCloud/datadic/getDataPointInfoByDevice") return THttpsPeer::TResponse{200, {}, {}, true};
            return scriptedCloud(r, m_devices);
        });
        TCloudSession s(nullptr);
        s.rest().setBase(base());
        s.rest().setCaFile(m_ca.caPem);
        // For the cancelled row the limit of 60 seconds lies beyond kWait, so only Cancel can end
        // the operation in time. In the other row nobody cancels and the limit of 1500 ms ends it.
        s.rest().setTimeoutMs(cancel ? 60000 : 1500);
        s.FormShow();
        QVERIFY(s.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("pw")));
        // Waits until the device list has arrived, so that Cancel comes after the device call and
        // not during the sign-in.
        QVERIFY(QTest::qWaitFor([&] { return !s.devRows().isEmpty(); }, kWait));
        if (cancel) s.Cancel();
        QVERIFY(finish(s));
        m_peer.setScript([this](const THttpsPeer::TRequest &r) { return scriptedCloud(r, m_devices); });
        QVERIFY(s.devRows().isEmpty());
        QCOMPARE(s.panel().RowCount(), 0);
    }
};

// Sets up a QCoreApplication without a GUI; its event loop carries both the client and the peer.
QTEST_GUILESS_MAIN(TstCloudHttps)
#include "tst_cloud_https.moc"
