// The cloud window's rules without a network: page arithmetic, request
// bodies, the reading of each answer with its skip rules, row kinds, names and
// keys, and how value texts set on/off rows.
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "base/resource_strings.h"
#include "cloud/cloud_answers.h"
#include "cloud/cloud_bodies.h"
#include "cloud/cloud_panel.h"
#include "cloud/cloud_session.h"
#include "cloud/cloud_texts.h"
#include "cloud/cloud_values.h"

using CloudRest::TDevDataId;

namespace {
// Wraps a JSON value as the data of an accepted answer: "{}" gives {"status":0,"data":{}}. The
// closing brace is added here, so the argument must be complete JSON by itself.
QString answer(const char *data) { return QString::fromUtf8(R"({"status":0,"data":)") + QString::fromUtf8(data) + u'}'; }

// A device element of the data-point answer with one slave.
QString pointsAnswer(const QString &slaves, const QString &devId = QStringLiteral("A1")) {
    // Both texts go into one arg call, which fills the places in a single pass, so a percent sign
    // inside the device id or the slaves is not taken for a place marker.
    return QStringLiteral(R"({"status":0,"data":[{"deviceId":"%1","slaves":%2}]})").arg(devId, slaves);
}

// A session with a shown window and the given devices on its page.
struct Page {
    // No push library: the session must do its reading, logging and paging without one.
    TCloudSession s{nullptr};
    // The devices go in through ReadDevs, as a real answer would. This step is needed before data
    // points are read, because ReadDataPointInfo skips a device that is not on the page. Device
    // "A1" gets the name "A1-name" and status 1.
    explicit Page(const QStringList &devs = {QStringLiteral("A1")}) {
        s.FormShow();
        QJsonArray arr;
        for (const QString &d : devs) arr.append(QJsonObject{{"devid", d}, {"name", d + "-name"}, {"onlineStatus", 1}});
        s.ReadDevs(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"status", 0}, {"data", QJsonObject{{"total", devs.size()}, {"dev", arr}}}})
                .toJson(QJsonDocument::Compact)));
    }
};
}  // namespace

// No session or panel is shared between slots, so apart from the locale set at the start they do
// not depend on each other's order. Answers are passed as text straight to the session's Read
// methods, which take the place of the REST replies, and pushes go straight to DataPointPush.
// Expected names, keys and bodies are written out in full, so a change in their format shows up
// here first.
class TstCloudRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TResourceStrings::instance().setActiveLocale(0); }

    // The count is total / 12 rounded up and never below 1: 24 gives 2, 25 gives 3, and an empty
    // or negative total still leaves one page to show.
    void pageCount_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("pages");
        QTest::newRow("0") << qint64(0) << 1;
        QTest::newRow("11") << qint64(11) << 1;
        QTest::newRow("12") << qint64(12) << 1;
        QTest::newRow("13") << qint64(13) << 2;
        QTest::newRow("24") << qint64(24) << 2;
        QTest::newRow("25") << qint64(25) << 3;
        QTest::newRow("36") << qint64(36) << 3;
        QTest::newRow("negative") << qint64(-5) << 1;
    }
    void pageCount() {
        QFETCH(qint64, total);
        QFETCH(int, pages);
        QCOMPARE(CloudRest::PageCount(total), pages);
    }
    // 2^50 devices would make about 9.4e13 pages, far more than an int holds, so the result must
    // be limited before it is narrowed. The limit also bounds the page list built from it.
    void pageCountCapped() { QVERIFY(CloudRest::PageCount(qint64(1) << 50) <= 10000); }

    void devsBody_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("body");
        // Bodies are compared byte for byte, so the order of the keys is part of the rule. The
        // quote in the token must come out as \" or it would end the string early.
        const QByteArray head = "{\"sort\":\"up\",\"property_needed\":[\"group\",\"name\",\"img\",\"onlineStatus\",\"pass\"],\"token\":\"tk\\\"1\",";
        QTest::newRow("page 1") << 1 << head + R"("page_param":{"offset":0,"limit":12}})";
        QTest::newRow("page 2") << 2 << head + R"("page_param":{"offset":12,"limit":12}})";
        // The offset is (page - 1) * 12, so page 3 starts at device 24, counted from 0.
        QTest::newRow("page 3") << 3 << head + R"("page_param":{"offset":24,"limit":12}})";
    }
    void devsBody() {
        QFETCH(int, page);
        QFETCH(QByteArray, body);
        QCOMPARE(CloudRest::DevsBody(QStringLiteral("tk\"1"), page), body);
        // Also checks that the expected text itself is valid JSON, since its escapes were written
        // by hand.
        QVERIFY(QJsonDocument::fromJson(body).isObject());
    }

    void loginBody_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("ascii");
        QTest::newRow("plain") << QStringLiteral("secret42") << QByteArray("secret42");
        // An empty password is hashed like any other, so the field never goes out empty.
        QTest::newRow("empty") << QString() << QByteArray();
        // One question mark for each character, not for each UTF-8 byte: the two non-ASCII
        // characters give two. Passwords that differ only in such characters therefore share a
        // digest.
        QTest::newRow("non-ASCII counts as ?") << QStringLiteral("pä密") << QByteArray("p??");
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray("a\"b\\c");
    }
    void loginBody() {
        QFETCH(QString, password);
        QFETCH(QByteArray, ascii);
        // The hash is taken over the ASCII form and written as upper-case hex; lower case would be
        // a different text to compare with.
        const QByteArray digest = QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex().toUpper();
        QCOMPARE(CloudRest::PasswordDigest(password), digest);
        const QByteArray body = CloudRest::LoginBody(QStringLiteral("张三"), password);
        QCOMPARE(body, QByteArray("{\"account\":\"") + QStringLiteral("张三").toUtf8() + "\",\"password\":\"" + digest + "\"}");
        // Every body contains the empty text, so the check would fail for the empty password and
        // is left out there.
        if (!password.isEmpty()) QVERIFY(!body.contains(password.toUtf8()));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(QString::fromLatin1(digest)).hasMatch());
    }

    void otherBodies() {
        QCOMPARE(CloudRest::DataPointInfoBody({QStringLiteral("A1"), QStringLiteral("B2")}, QStringLiteral("t")),
                 QByteArray(R"({"deviceIds":["A1","B2"],"token":"t"})"));
        // An empty page still sends the array, as [] and not as a missing field.
        QCOMPARE(CloudRest::DataPointInfoBody({}, QStringLiteral("t")), QByteArray(R"({"deviceIds":[],"token":"t"})"));
        // Point ids are sent as JSON strings, though the data-point answer gives them as numbers,
        // and a minus sign is kept.
        const QList<TDevDataId> ids{{"A1", "1", "5"}, {"A1", "2", "-7"}};
        QCOMPARE(CloudRest::LastDataBody(ids, QStringLiteral("t")),
                 QByteArray(R"({"devDataIds":[{"devId":"A1","slaveIndex":"1","dataId":"5"},)"
                            R"({"devId":"A1","slaveIndex":"2","dataId":"-7"}],"token":"t"})"));
    }

    // Accepted means a JSON object whose status is the number 0. Everything else, including text
    // that does not parse, gives an empty optional.
    void acceptedAnswer_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("status 0") << QStringLiteral(R"({"status":0})") << true;
        QTest::newRow("status 1") << QStringLiteral(R"({"status":1})") << false;
        QTest::newRow("status -1") << QStringLiteral(R"({"status":-1})") << false;
        // A conversion that cuts off the fraction would turn 0.5 into 0 and accept this answer.
        QTest::newRow("status 0.5") << QStringLiteral(R"({"status":0.5})") << false;
        // The text "0" is not converted to a number.
        QTest::newRow("status text") << QStringLiteral(R"({"status":"0"})") << false;
        QTest::newRow("no status") << QStringLiteral(R"({"data":{}})") << false;
        QTest::newRow("array") << QStringLiteral(R"([{"status":0}])") << false;
        QTest::newRow("not JSON") << QStringLiteral("<html>") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void acceptedAnswer() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(CloudAnswer::Accepted(text).has_value(), accepted);
    }

    void login_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // A null QString stands for "no token expected", which the test tells apart with isNull.
        QTest::addColumn<QString>("token");  // null: none
        QTest::newRow("token") << answer(R"({"token":"abc"})") << true << QStringLiteral("abc");
        // The answer is accepted while the token stays unset, so the caller can tell "nothing new"
        // from a new token.
        QTest::newRow("no token keeps the old") << answer("{}") << true << QString();
        QTest::newRow("token not a string") << answer(R"({"token":5})") << true << QString();
        // Missing data refuses the sign-in, unlike data that only lacks a token.
        QTest::newRow("no data") << QStringLiteral(R"({"status":0})") << false << QString();
        // The token in a refused answer must not be handed on.
        QTest::newRow("refused") << QStringLiteral(R"({"status":2,"data":{"token":"x"}})") << false << QString();
    }
    void login() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, token);
        const CloudAnswer::TLogin r = CloudAnswer::ReadLogin(text);
        QCOMPARE(r.accepted, accepted);
        QCOMPARE(r.token.has_value(), !token.isNull());
        if (r.token) QCOMPARE(*r.token, token);
    }

    // Each element lacking a field is skipped: neither listed nor sent on.
    void devsSkipRules_data() {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("kept");
        QTest::newRow("complete") << QStringLiteral(R"({"devid":"D","name":"n","onlineStatus":1})") << true;
        QTest::newRow("status 0") << QStringLiteral(R"({"devid":"D","name":"n","onlineStatus":0})") << true;
        QTest::newRow("no onlineStatus") << QStringLiteral(R"({"devid":"D","name":"n"})") << false;
        QTest::newRow("no name") << QStringLiteral(R"({"devid":"D","onlineStatus":1})") << false;
        QTest::newRow("no devid") << QStringLiteral(R"({"name":"n","onlineStatus":1})") << false;
        // The status is held in 16 unsigned bits, so 65535 is the highest value. 70000 would wrap
        // to 4464 if it were cut down, so the element is skipped instead.
        QTest::newRow("status out of 16 bits") << QStringLiteral(R"({"devid":"D","name":"n","onlineStatus":70000})") << false;
        QTest::newRow("status text") << QStringLiteral(R"({"devid":"D","name":"n","onlineStatus":"1"})") << false;
        QTest::newRow("not an object") << QStringLiteral(R"("D")") << false;
    }
    void devsSkipRules() {
        QFETCH(QString, element);
        QFETCH(bool, kept);
        TCloudSession s(nullptr);
        s.FormShow();
        // A good element always follows the tested one, which shows that a skip moves on to the
        // next element and does not end the reading.
        s.ReadDevs(QStringLiteral(R"({"status":0,"data":{"total":2,"dev":[%1,{"devid":"E","name":"m","onlineStatus":1}]}})").arg(element));
        const QStringList expected = kept ? QStringList{QStringLiteral("D"), QStringLiteral("E")} : QStringList{QStringLiteral("E")};
        // The id list for the next request, the visible rows and the device records must agree. A
        // device skipped in one of them but kept in another would be asked for with no place to
        // show its points.
        QCOMPARE(s.AJaDevIds, expected);
        QCOMPARE(s.devRows().size(), expected.size());
        QCOMPARE(s.FDevList()->Count(), expected.size());
        QCOMPARE(s.devRows().last(), (TCloudSession::TDevRow{1, QStringLiteral("m"), QStringLiteral("E")}));
    }

    void devsTotal_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("25 devices") << QStringLiteral(R"({"total":25,"dev":[]})") << 3 << QStringList{"1", "2", "3"};
        // The entry "x" is a marker that tells the test not to compare the page box.
        QTest::newRow("no total keeps the pages") << QStringLiteral(R"({"dev":[]})") << 7 << QStringList{"x"};
        QTest::newRow("total 0") << QStringLiteral(R"({"total":0})") << 1 << QStringList{"1"};
    }
    void devsTotal() {
        QFETCH(QString, data);
        QFETCH(int, pages);
        QFETCH(QStringList, entries);
        TCloudSession s(nullptr);
        // 7 is a count that no total in the table gives, so it remains only if the answer left it
        // alone.
        s.AiTotalpages = 7;
        s.AJaDevIds = QStringList{QStringLiteral("old")};
        s.ReadDevs(QStringLiteral(R"({"status":0,"data":%1})").arg(data));
        QCOMPARE(s.AiTotalpages, pages);
        if (entries != QStringList{"x"}) QCOMPARE(s.pages(), entries);
        // The old ids go even when the answer has no device list, so the next request cannot ask
        // for devices of an earlier page.
        QVERIFY(s.AJaDevIds.isEmpty());
    }

    // The data-point answer: which descriptions become rows, which are asked
    // for in the last-values call, and when a device gets its title row.
    void dataPointSkipRules_data() {
        QTest::addColumn<QString>("slaves");
        // Row names are a kind letter followed by device, slave and point: T title, L label, E
        // edit, R radio button, S switch. "SA115" is the switch for device A1, slave 1, point 5.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("lastIds");
        const QString cmd = QStringLiteral(R"("iotModbusDataCmd":{"writeRead":%1})");
        // The first point makes two rows, the device's title and then its own.
        QTest::newRow("switch row")
            << QStringLiteral(R"([{"slaveName":"s","slaveIndex":"1","iotDataDescription":[{"name":"p","type":1,"id":5,%1}]}])").arg(cmd.arg(1))
            << QStringList{"TA1", "SA115"} << QStringList{"A1/1/5"};
        // The title comes with the first description of the first slave, once its writeRead has
        // been found. Here that description lacks the field, so no title is made, and the second
        // point does not make up for it. Both points are still asked for.
        QTest::newRow("no writeRead: no row, still asked")
            << QStringLiteral(R"([{"slaveName":"s","slaveIndex":"1","iotDataDescription":[{"name":"p","type":1,"id":5,"iotModbusDataCmd":{}},{"name":"q","type":0,"id":6,%1}]}])").arg(cmd.arg(0))
            << QStringList{"LA116"} << QStringList{"A1/1/5", "A1/1/6"};
        // Here writeRead is present, so the title is made, though access 2 gives the point itself
        // no row.
        QTest::newRow("type 0 access 2: no row")
            << QStringLiteral(R"([{"slaveName":"s","slaveIndex":"1","iotDataDescription":[{"name":"p","type":0,"id":5,%1}]}])").arg(cmd.arg(2))
            << QStringList{"TA1"} << QStringList{"A1/1/5"};
        // Without the command object the description is dropped before it reaches the request
        // list, unlike the case above where only writeRead is missing.
        QTest::newRow("no iotModbusDataCmd: skipped")
            << QStringLiteral(R"([{"slaveName":"s","slaveIndex":"1","iotDataDescription":[{"name":"p","type":0,"id":5}]}])")
            << QStringList{} << QStringList{};
        QTest::newRow("no id: skipped")
            << QStringLiteral(R"([{"slaveName":"s","slaveIndex":"1","iotDataDescription":[{"name":"p","type":0,%1}]}])").arg(cmd.arg(0))
            << QStringList{} << QStringList{};
        QTest::newRow("slave without index: skipped")
            << QStringLiteral(R"([{"slaveName":"s","iotDataDescription":[{"name":"p","type":0,"id":5,%1}]}])").arg(cmd.arg(0))
            << QStringList{} << QStringList{};
        // The first slave has no descriptions, so it makes no title, and the second slave's point
        // is not the device's first place. The point gets its row all the same.
        QTest::newRow("second slave gets no title")
            << QStringLiteral(R"([{"slaveName":"s","slaveIndex":"1"},{"slaveName":"t","slaveIndex":"2","iotDataDescription":[{"name":"p","type":0,"id":5,%1}]}])").arg(cmd.arg(1))
            << QStringList{"EA125"} << QStringList{"A1/2/5"};
        // Type and access choose the kind: type 0 gives a label for access 0 and an edit for
        // access 1; type 1 gives a radio button for 0 and a switch for 1.
        QTest::newRow("all four kinds")
            << QStringLiteral(R"([{"slaveName":"s","slaveIndex":"3","iotDataDescription":[{"name":"a","type":0,"id":1,%1},{"name":"b","type":0,"id":2,%2},{"name":"c","type":1,"id":3,%1},{"name":"d","type":1,"id":4,%2}]}])").arg(cmd.arg(0), cmd.arg(1))
            << QStringList{"TA1", "LA131", "EA132", "RA133", "SA134"} << QStringList{"A1/3/1", "A1/3/2", "A1/3/3", "A1/3/4"};
        QTest::newRow("empty slaves") << QStringLiteral("[]") << QStringList{} << QStringList{};
    }
    void dataPointSkipRules() {
        QFETCH(QString, slaves);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, lastIds);
        Page p;
        QList<TDevDataId> ids;
        // Skipped elements do not count as a failure. The result is false only where a row is
        // refused, as the collisions test shows.
        QVERIFY(p.s.ReadDataPointInfo(pointsAnswer(slaves), &ids));
        QStringList names;
        // Read by index, so the order of the rows on the panel is checked as well as their names.
        for (int i = 0; i < p.s.panel().RowCount(); ++i) names.append(p.s.panel().Row(i)->name);
        QCOMPARE(names, rows);
        QStringList got;
        for (const TDevDataId &d : ids) got.append(d.devId + u'/' + d.slaveIndex + u'/' + d.dataId);
        QCOMPARE(got, lastIds);
    }

    // An answer may name a device that the page does not hold. It adds no row and no id to the
    // last-values request, and the reading still succeeds.
    void unknownDeviceSkipped() {
        Page p;
        QList<TDevDataId> ids;
        const QString slaves = QStringLiteral(
            R"([{"slaveName":"s","slaveIndex":"1","iotDataDescription":[{"name":"p","type":0,"id":5,"iotModbusDataCmd":{"writeRead":0}}]}])");
        QVERIFY(p.s.ReadDataPointInfo(pointsAnswer(slaves, QStringLiteral("ZZ")), &ids));
        QCOMPARE(p.s.panel().RowCount(), 0);
        QVERIFY(ids.isEmpty());
    }

    void rowFields() {
        Page p;
        const QString slaves = QStringLiteral(
            R"([{"slaveName":"Pump","slaveIndex":"1","iotDataDescription":[{"name":"Temp","type":0,"id":5,"unit":"℃","iotModbusDataCmd":{"writeRead":0}},{"name":"Set","type":0,"id":6,"iotModbusDataCmd":{"writeRead":1}},{"name":"Run","type":1,"id":7,"unit":"x","iotModbusDataCmd":{"writeRead":1}}]}])");
        // The id list is optional; null means the caller does not want it.
        QVERIFY(p.s.ReadDataPointInfo(pointsAnswer(slaves), nullptr));
        const TCloudPanel &panel = p.s.panel();
        const TCloudRow *title = panel.RowByName(QStringLiteral("TA1"));
        QVERIFY(title);
        // The title takes its name from the device list read earlier, since the data-point answer
        // carries only the id.
        QCOMPARE(title->devName, QStringLiteral("A1-name"));
        const TCloudRow *label = panel.RowByKey(QStringLiteral("A115"));
        QVERIFY(label);
        QCOMPARE(label->kind, TCloudRow::Label);
        // Shown until a first value arrives.
        QCOMPARE(label->value, QStringLiteral("--"));
        QCOMPARE(label->unit, QStringLiteral("℃"));
        QCOMPARE(label->slaveName, QStringLiteral("Pump"));
        QCOMPARE(label->pointName, QStringLiteral("Temp"));
        // The numeric id becomes text, as keys and pushes use it in that form.
        QCOMPARE(label->FPointId, QStringLiteral("5"));
        QCOMPARE(panel.RowByKey(QStringLiteral("A116"))->unit, QString());  // no "unit": empty
        QCOMPARE(panel.RowByKey(QStringLiteral("A117"))->unit, QString());  // switch rows show none
        // The same answer also fills the records, device to slaves to points, beside the rows on
        // the panel.
        TCloudDev *dev = p.s.FDevList()->FindDev(QStringLiteral("A1"));
        QCOMPARE(int(dev->FSlaveList.size()), 1);
        QCOMPARE(int(dev->FSlaveList[0]->FPointList.size()), 3);
        QCOMPARE(dev->FSlaveList[0]->FPointList[1]->PointUnit, QString());
    }

    // Names and keys: the device id's case does not make a second key, and
    // concatenations that give the same text collide.
    void collisions_data() {
        QTest::addColumn<QStringList>("devs");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("rowsLeft");
        // A type 1, access 1 point, so each one that gets through adds a switch row.
        const QString pt = QStringLiteral(R"({"name":"p","type":1,"id":5,"iotModbusDataCmd":{"writeRead":1}})");
        // The first device makes TA1 and SA115. The second one is stopped at its title, since
        // names compare without case, so 2 rows are left.
        QTest::newRow("a1 and A1")
            << QStringList{"A1", "a1"}
            << QStringLiteral(R"({"status":0,"data":[{"deviceId":"A1","slaves":[{"slaveName":"s","slaveIndex":"1","iotDataDescription":[%1]}]},{"deviceId":"a1","slaves":[{"slaveName":"s","slaveIndex":"1","iotDataDescription":[%1]}]}]})").arg(pt)
            << false << 2;
        // "1" + "23" + "5" and "12" + "3" + "5" both give the key 1235. The parts are joined
        // without a separator, so different points can share a key.
        QTest::newRow("1+23 and 12+3")
            << QStringList{"1", "12"}
            << QStringLiteral(R"({"status":0,"data":[{"deviceId":"1","slaves":[{"slaveName":"s","slaveIndex":"23","iotDataDescription":[%1]}]},{"deviceId":"12","slaves":[{"slaveName":"s","slaveIndex":"3","iotDataDescription":[%1]}]}]})").arg(pt)
            << false << 3;  // T1, S1235, T12 made; the second point refused
        // With slave 4 the second key is 1245, so T1, S1235, T12 and S1245 all fit.
        QTest::newRow("distinct")
            << QStringList{"1", "12"}
            << QStringLiteral(R"({"status":0,"data":[{"deviceId":"1","slaves":[{"slaveName":"s","slaveIndex":"23","iotDataDescription":[%1]}]},{"deviceId":"12","slaves":[{"slaveName":"s","slaveIndex":"4","iotDataDescription":[%1]}]}]})").arg(pt)
            << true << 4;
    }
    void collisions() {
        QFETCH(QStringList, devs);
        QFETCH(QString, answer);
        QFETCH(bool, complete);
        QFETCH(int, rowsLeft);
        Page p(devs);
        QSignalSpy errors(&p.s, &TCloudSession::errorReport);
        // A refused row makes the result false and gives a single report. Rows made before it stay
        // on the panel.
        QCOMPARE(p.s.ReadDataPointInfo(answer, nullptr), complete);
        QCOMPARE(errors.count(), complete ? 0 : 1);
        QCOMPARE(p.s.panel().RowCount(), rowsLeft);
    }

    void switchRowNameAndKey() {
        TCloudPanel panel;
        // The first three numbers are type, access and point id; type 1 with access 1 makes a
        // switch.
        QVERIFY(panel.AddPointFrame(1, 1, 5, QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("s"),
                                    QStringLiteral("p"), QString()));
        QVERIFY(panel.RowByName(QStringLiteral("SA115")));
        // The key is the row's name without its kind letter, and both lookups lead to the same
        // row.
        QCOMPARE(panel.RowByKey(QStringLiteral("A115")), panel.RowByName(QStringLiteral("SA115")));
        QVERIFY(!panel.AddPointFrame(1, 1, 5, QStringLiteral("a1"), QStringLiteral("1"), QStringLiteral("s"),
                                     QStringLiteral("p"), QString()));
        // A point without a row still holds its key.
        QVERIFY(panel.AddPointFrame(0, 2, 6, QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("s"),
                                    QStringLiteral("p"), QString()));
        QVERIFY(panel.ContainsKey(QStringLiteral("A116")));
        // The key is known but has no row behind it, so there is nothing to set and the result is
        // false.
        QVERIFY(!panel.SetValue(QStringLiteral("A116"), QStringLiteral("9"), &CloudValue::PushValueOn));
        // Type 0 with access 0 would normally make a label, but the key A116 is already taken by
        // the point without a row.
        QVERIFY(!panel.AddPointFrame(0, 0, 6, QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("s"),
                                     QStringLiteral("p"), QString()));
        QCOMPARE(panel.RowCount(), 1);
    }

    // How each source's text sets an on/off row: null = unchanged.
    void valueRules_data() {
        QTest::addColumn<QString>("text");
        // For last values, only the exact text "0" means off. So "0.0", "FALSE" and even the empty
        // text count as on.
        QTest::addColumn<bool>("lastValueOn");
        // For pushes, a number is on unless it equals zero, and true or false is read in any case.
        // Other text leaves the row as it is.
        QTest::addColumn<int>("push");  // 0 off, 1 on, -1 unchanged
        QTest::newRow("0") << "0" << false << 0;
        QTest::newRow("1") << "1" << true << 1;
        QTest::newRow("2") << "2" << true << 1;
        QTest::newRow("0.5") << "0.5" << true << 1;
        // The two rules part here: the last-value rule compares text and gives on, the push rule
        // compares the number and gives off.
        QTest::newRow("0.0") << "0.0" << true << 0;
        QTest::newRow("-1") << "-1" << true << 1;
        QTest::newRow("true") << "true" << true << 1;
        QTest::newRow("FALSE") << "FALSE" << true << 0;
        QTest::newRow("True") << "True" << true << 1;
        QTest::newRow("on") << "on" << true << -1;
        QTest::newRow("empty") << "" << true << -1;
        // Some number parsers accept "nan", so it needs its own refusal; it is neither zero nor a
        // usable value.
        QTest::newRow("nan") << "nan" << true << -1;
        QTest::newRow("1e3") << "1e3" << true << 1;
        // Hexadecimal is not read as a number, though "1e3" in the row above is.
        QTest::newRow("0x1") << "0x1" << true << -1;
    }
    void valueRules() {
        QFETCH(QString, text);
        QFETCH(bool, lastValueOn);
        QFETCH(int, push);
        QCOMPARE(CloudValue::LastValueOn(text), lastValueOn);
        const auto on = CloudValue::PushValueOn(text);
        // Maps an empty optional to -1, so that "unchanged" differs from off.
        QCOMPARE(on.has_value() ? int(*on) : -1, push);
    }

    // A push reaching a switch row that is on: the rule applied to the row.
    void pushSetsRows_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("label");
        QTest::newRow("0 switches off") << "0" << false << "0";
        QTest::newRow("on leaves it") << "on" << true << "on";
        QTest::newRow("false") << "false" << false << "false";
        QTest::newRow("2") << "2" << true << "2";
    }
    void pushSetsRows() {
        QFETCH(QString, value);
        QFETCH(bool, switchOn);
        QFETCH(QString, label);
        Page p;
        QVERIFY(p.s.ReadDataPointInfo(pointsAnswer(QStringLiteral(
            R"([{"slaveName":"s","slaveIndex":"1","iotDataDescription":[{"name":"a","type":1,"id":5,"iotModbusDataCmd":{"writeRead":1}},{"name":"b","type":0,"id":6,"iotModbusDataCmd":{"writeRead":0}}]}])")), nullptr));
        TCloudRow *sw = p.s.panel().RowByKey(QStringLiteral("A115"));
        // The switch is turned on first. Starting from off, a push that is ignored could not be
        // told from one that switches off.
        p.s.panel().SetOn(sw, true);
        const QString json = QStringLiteral(R"({"dataPoints":[{"slaveIndex":"1","pointId":"5","value":"%1"},{"slaveIndex":"1","pointId":"6","value":"%1"}]})").arg(value);
        // The device id comes in lower case and must still reach the rows of A1, because keys
        // ignore case.
        p.s.DataPointPush(7, QStringLiteral("a1"), json);
        QCOMPARE(sw->on, switchOn);
        // A label takes the text as it came, so "on" is shown here though the switch ignored it.
        QCOMPARE(p.s.panel().RowByKey(QStringLiteral("A116"))->value, label);
        QVERIFY(p.s.logLines().contains(QStringLiteral("【设备数据点推送事件:数据解析】从机序号:1, 数据点:5,值:") + value));
    }

    void lastValues() {
        Page p;
        QVERIFY(p.s.ReadDataPointInfo(pointsAnswer(QStringLiteral(
            R"([{"slaveName":"s","slaveIndex":"1","iotDataDescription":[{"name":"a","type":1,"id":5,"iotModbusDataCmd":{"writeRead":0}},{"name":"b","type":0,"id":6,"iotModbusDataCmd":{"writeRead":1}}]}])")), nullptr));
        // Four elements: a lower-case device id that must match, a plain value, one without a
        // value, and one for a point the page lacks. The last two are skipped, so the third cannot
        // blank the 12.5 set just before it.
        p.s.ReadLastValues(QStringLiteral(R"({"status":0,"data":[{"deviceId":"a1","slaveIndex":"1","dataPointId":"5","value":"on"},)"
                                          R"({"deviceId":"A1","slaveIndex":"1","dataPointId":"6","value":"12.5"},)"
                                          R"({"deviceId":"A1","slaveIndex":"1","dataPointId":"6"},)"
                                          R"({"deviceId":"A1","slaveIndex":"9","dataPointId":"9","value":"1"}]})"));
        QCOMPARE(p.s.panel().RowByKey(QStringLiteral("A115"))->on, true);  // "on" is not "0"
        QCOMPARE(p.s.panel().RowByKey(QStringLiteral("A116"))->value, QStringLiteral("12.5"));
        // The status is checked before any element is read, so a refused answer leaves the rows
        // with their old values.
        p.s.ReadLastValues(QStringLiteral(R"({"status":3,"data":[{"deviceId":"A1","slaveIndex":"1","dataPointId":"6","value":"x"}]})"));
        QCOMPARE(p.s.panel().RowByKey(QStringLiteral("A116"))->value, QStringLiteral("12.5"));
    }

    // The handlers' log lines, "\r\n" making separate lines, and texts with
    // '%' in them kept as they are.
    void handlerLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("connect ok") << CloudText::ConnAck(0, QStringLiteral("accepted"))
                                    << QStringList{"【连接事件】", " ReturnCode:0 ;accepted", "连接成功"};
        // The broker's text contains a place marker. It must be logged literally, and a later arg
        // call must not fill it.
        QTest::newRow("connect refused") << CloudText::ConnAck(5, QStringLiteral("not authorised %1"))
                                         << QStringList{"【连接事件】", " ReturnCode:5 ;not authorised %1", "连接失败"};
        QTest::newRow("subscribe") << CloudText::SubscribeAck(3, QStringLiteral("ZEQ_SubscribeDevParsed"), QStringLiteral("A1"), QStringLiteral("1,1"))
                                   << QStringList{"【订阅事件】", "MessageID:3", "函数名称:ZEQ_SubscribeDevParsed", "设备ID(或用户名):A1", "结果分别是:1,1"};
        QTest::newRow("unsubscribe") << CloudText::UnSubscribeAck(4, QStringLiteral("f"), QStringLiteral("A1"))
                                     << QStringList{"【取消订阅事件】", "MessageID:4", "函数名称:f", "设备ID(或用户名):A1"};
        // This header line is followed by an id with a space before it, unlike the other events,
        // and the comparison is exact.
        QTest::newRow("publish") << CloudText::PubAck(9) << QStringList{"【推送事件】", "MessageID: 9"};
        QTest::newRow("operation") << CloudText::OperationResponse(2, QStringLiteral("A1"), QStringLiteral("{}"))
                                   << QStringList{"【 设备数据点操作应答推送事件】", "MessageID:2", "设备ID:A1", "JSON数据:{}"};
        QTest::newRow("status") << CloudText::DevStatusPush(2, QStringLiteral("A1"), QStringLiteral("{}"))
                                << QStringList{"【设备上下线推送事件】", "MessageID:2", "设备ID:A1", "JSON数据:{}"};
        QTest::newRow("subscribe started") << CloudText::SubscribeStarted(17) << QStringList{"ZEQ_SubscribeDevParsed 订阅已发起 MsgId:17"};
        QTest::newRow("unsubscribe failed") << CloudText::UnSubscribeFailed() << QStringList{"ZEQ_UnSubscribeDevParsed 取消订阅发起失败"};
    }
    void handlerLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        TCloudSession s(nullptr);
        s.AddLine(text);
        // The whole list is compared, so a trailing line break must not leave an empty line at the
        // end.
        QCOMPARE(s.logLines(), lines);
    }

    void badPushOnlyLogs_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("not JSON") << "{";
        QTest::newRow("no dataPoints") << R"({"points":[]})";
        QTest::newRow("dataPoints not an array") << R"({"dataPoints":{"slaveIndex":"1"}})";
    }
    void badPushOnlyLogs() {
        QFETCH(QString, json);
        TCloudSession s(nullptr);
        s.DataPointPush(1, QStringLiteral("A1"), json);
        // Only the event's own four lines are logged; no data-parsing line follows a payload that
        // cannot be read.
        QCOMPARE(s.logLines().size(), 4);
        QCOMPARE(s.logLines().first(), QStringLiteral("【设备数据点推送事件】"));
    }

    void pushFieldsInOrder() {
        const auto p = CloudValue::ReadPush(QStringLiteral(
            R"({"dataPoints":[{"pointId":"5","value":"1"},{"slaveIndex":"1","value":"1"},{"slaveIndex":"1","pointId":"5"},7]})"));
        // The optional is empty only when the payload as a whole cannot be read. Faulty elements
        // still take their place in the list.
        QVERIFY(p);
        // Even the bare number 7 counts, so positions in the list match those in the payload.
        QCOMPARE(p->size(), 4);
        // Fields are read in the order slaveIndex, pointId, value, and reading stops at the first
        // one missing. The element does carry pointId "5", but it is never reached.
        QCOMPARE(p->at(0).pointId, QString());  // not read: slaveIndex missing
        // The slave index was read and the point id is missing, so the value "1" behind it is not
        // taken.
        QCOMPARE(p->at(1).value, QString());
        // Only the value is missing here, so the fields before it are kept and the element is
        // marked incomplete.
        QCOMPARE(p->at(2).pointId, QStringLiteral("5"));
        QVERIFY(!p->at(2).complete);
        QVERIFY(!p->at(3).complete);
    }

    void paging() {
        TCloudSession s(nullptr);
        // Before any answer there is no page to go to, so both buttons must be off.
        s.Timer1Timer();
        QVERIFY(!s.previousEnabled());
        QVERIFY(!s.nextEnabled());
        // A total of 30 gives 3 pages. The answer has no device list, which does not stop the
        // total from being used.
        s.ReadDevs(QStringLiteral(R"({"status":0,"data":{"total":30}})"));
        s.Timer1Timer();
        QVERIFY(!s.previousEnabled());
        QVERIFY(s.nextEnabled());
        QCOMPARE(s.pageText(), QStringLiteral("1"));
        // The page is set directly, without a request. Timer1Timer works out the buttons and the
        // page text from the current page and the page count alone.
        s.Aipage = 3;
        s.Timer1Timer();
        QVERIFY(s.previousEnabled());
        QVERIFY(!s.nextEnabled());
        QCOMPARE(s.pageText(), QStringLiteral("3"));
        // Index 2 is page 3, which is already showing, so the call returns false and starts no
        // request.
        QVERIFY(!s.cbbPageCloseUp(2));  // the page shown: nothing
        QVERIFY(!s.busy());
    }

    void clearingThePage() {
        Page p({QStringLiteral("A1"), QStringLiteral("B2")});
        const QString slaves = QStringLiteral(
            R"([{"slaveName":"s","slaveIndex":"1","iotDataDescription":[{"name":"p","type":1,"id":5,"iotModbusDataCmd":{"writeRead":1}}]}])");
        QVERIFY(p.s.ReadDataPointInfo(pointsAnswer(slaves), nullptr));
        // Two devices are on the page but only A1 is in the answer, giving its title and one
        // switch.
        QCOMPARE(p.s.panel().RowCount(), 2);
        QVERIFY(p.s.cxButtonNextClick());  // clears, then asks for page 2 (nowhere: no base)
        QCOMPARE(p.s.panel().RowCount(), 0);
        // The keys must go together with the rows. A key left behind would make the panel refuse
        // the same point when its page is read again.
        QCOMPARE(p.s.panel().KeyCount(), 0);
        QVERIFY(p.s.devRows().isEmpty());
        QCOMPARE(p.s.FDevList()->Count(), 2);  // the records stay
        // The page number moves on with the click itself, before any answer arrives.
        QCOMPARE(p.s.Aipage, 2);
    }
};

QTEST_GUILESS_MAIN(TstCloudRules)
#include "tst_cloud_rules.moc"
