// The handoff from the push library's thread to the window's: the library's
// handlers are called straight, as its network thread would call them, before
// the window's event loop has had a turn.
#include <QSignalSpy>
#include <QTest>

#include "cloud/cloud_values.h"
#include "cloud/library/zeq_push_library.h"
#include "cloud/push_library_double.h"

namespace {

std::u16string pointPush(const char *pointId, const char *value) {
    return QStringLiteral(R"({"dataPoints":[{"slaveIndex":"1","pointId":"%1","value":"%2"}]})")
        .arg(QLatin1String(pointId), QLatin1String(value))
        .toStdU16String();
}

}  // namespace

class TstCloudPushInbox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newestValueWinsInABurst();
    void fullInboxCountsWhatItDrops();
};

// Pushes for one device that come faster than the window takes them reach it
// as one push: each point once, in the order the points first came, with its
// newest value, and the pushes merged into it counted.
void TstCloudPushInbox::newestValueWinsInABurst() {
    TZeqPushLibrary push;
    QVERIFY(push.Init(QStringLiteral("broker"), 1883, ZEQ_SECURITY_PLAIN));
    push.RegisterHandlers();
    const PushLibraryDouble::THandlers &h = PushLibraryDouble::handlers();
    QVERIFY(h.dataPoint);
    QSignalSpy points(&push, &TCloudPush::dataPointPush);
    QSignalSpy loss(&push, &TCloudPush::handoffLoss);

    h.dataPoint(11, u"A1", pointPush("5", "1").c_str());
    h.dataPoint(12, u"A1", pointPush("6", "7").c_str());
    h.dataPoint(13, u"A1", pointPush("5", "2").c_str());
    QVERIFY(points.isEmpty());
    QTRY_COMPARE(points.count(), 1);

    QCOMPARE(loss.count(), 1);
    QCOMPARE(points.at(0).at(0).toInt(), 13);
    QCOMPARE(points.at(0).at(1).toString(), QStringLiteral("A1"));
    const std::optional<QList<CloudValue::TPushPoint>> got = CloudValue::ReadPush(points.at(0).at(2).toString());
    QVERIFY(got);
    QStringList shown;
    for (const CloudValue::TPushPoint &p : *got) shown << p.pointId + u'=' + p.value;
    QCOMPARE(shown, (QStringList{"5=2", "6=7"}));
    QCOMPARE(loss.at(0).at(0).toInt(), 2);  // merged
    QCOMPARE(loss.at(0).at(1).toInt(), 0);  // dropped
}

// Events that must keep their order are not merged: the inbox holds 4,096 of
// them between two turns of the window's loop, and counts the rest as lost.
void TstCloudPushInbox::fullInboxCountsWhatItDrops() {
    TZeqPushLibrary push;
    QVERIFY(push.Init(QStringLiteral("broker"), 1883, ZEQ_SECURITY_PLAIN));
    push.RegisterHandlers();
    const PushLibraryDouble::THandlers &h = PushLibraryDouble::handlers();
    QVERIFY(h.pubAck);
    QSignalSpy acks(&push, &TCloudPush::pubAck);
    QSignalSpy loss(&push, &TCloudPush::handoffLoss);

    for (int id = 1; id <= 5000; ++id) h.pubAck(id);
    QTRY_VERIFY(!acks.isEmpty());

    QCOMPARE(acks.count(), 4096);
    QCOMPARE(loss.count(), 1);
    for (int i = 0; i < acks.count(); ++i) QCOMPARE(acks.at(i).at(0).toInt(), i + 1);
    QCOMPARE(loss.at(0).at(0).toInt(), 0);
    QCOMPARE(loss.at(0).at(1).toInt(), 904);

    // The next turn starts with an empty inbox.
    h.pubAck(5001);
    QTRY_COMPARE(acks.count(), 4097);
    QCOMPARE(acks.last().at(0).toInt(), 5001);
    QCOMPARE(loss.count(), 1);
}

QTEST_GUILESS_MAIN(TstCloudPushInbox)
#include "tst_cloud_push_inbox.moc"
