// The trend of the analog inputs, filled as the decoder would fill it.
#include <QTest>

#include "base/process_state.h"
#include "control/trend_model.h"

class TstTrendModel : public QObject {
    Q_OBJECT

private:
    qint64 clock = 1700000000000;

private Q_SLOTS:
    void init() {
        processState().reset();
        clock = 1700000000000;
    }

    void seriesPerKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QStringList>("units");
        QTest::newRow("eight channels, no analog inputs") << 11 << false << QStringList{};
        QTest::newRow("voltage inputs") << 13 << false << QStringList{"℃", "V", "V"};
        QTest::newRow("current inputs") << 14 << true << QStringList{"℃", "mA", "mA"};
    }
    void seriesPerKind() {
        QFETCH(int, kind);
        QFETCH(bool, current);
        QFETCH(QStringList, units);
        TAnalogOptions o;
        o.IsEletric1 = o.IsEletric2 = current;
        o.IsVoltage1 = o.IsVoltage2 = !current;
        TTrendModel m;
        m.configure(kind, o);
        QStringList got;
        for (const TTrendSeries &s : m.series()) got << s.unit;
        QCOMPARE(got, units);
    }

    // N answers give N points per input with the values the indicators show.
    void pointsFromAnswers() {
        processState().setProductKind(13);
        TTrendModel m;
        m.setClock([this] { return clock; });
        for (int i = 0; i < 5; ++i) {
            m.addBlock(80, quint16(12500 + i), 10000);  // 25.00 ℃ and up
            m.addBlock(88, quint16(1000 * i), 10000);    // 0..4 V, 10 V
            clock += 1000;
        }
        // A block nobody shows on this kind adds nothing.
        m.addBlock(96, 5000, 5000);
        QCOMPARE(m.series().size(), size_t(3));
        for (const TTrendSeries &s : m.series()) QCOMPARE(s.points.size(), size_t(5));
        QCOMPARE(m.series()[0].points[2].value, 25.02);
        QCOMPARE(m.series()[1].points[4].value, 4.0);
        QCOMPARE(m.series()[2].points[0].value, 10.0);
        QCOMPARE(m.series()[1].points[4].ms - m.series()[1].points[0].ms, qint64(4000));
    }

    void keepsTenMinutesAndPauses() {
        processState().setProductKind(13);
        TTrendModel m;
        m.setClock([this] { return clock; });
        for (int i = 0; i <= 700; ++i) {
            m.addBlock(80, 10000, 10000);
            clock += 1000;
        }
        const auto &points = m.series()[0].points;
        QCOMPARE(points.back().ms - points.front().ms, TTrendModel::WindowMs);
        QCOMPARE(points.size(), size_t(601));
        m.setPaused(true);
        m.addBlock(80, 10000, 10000);
        QCOMPARE(m.series()[0].points.size(), size_t(601));
        m.setPaused(false);
        m.addBlock(80, 10000, 10000);
        QCOMPARE(m.series()[0].points.size(), size_t(601));
        QCOMPARE(m.series()[0].points.back().ms, clock);
    }

    void csvOfEveryPoint() {
        processState().setProductKind(13);
        TTrendModel m;
        m.setClock([this] { return clock; });
        m.addBlock(88, 1234, 10000);
        clock += 500;
        m.addBlock(80, 7550, 0);
        const QList<QByteArray> lines = m.toCsv().split('\n');
        QCOMPARE(lines.size(), 5);  // head, three points, the final line feed
        QCOMPARE(lines[0], QByteArray("time,input,unit,value"));
        QVERIFY(lines[1].endsWith(",voltage1,V,1.234"));
        QVERIFY(lines[2].endsWith(",voltage2,V,10.000"));
        QVERIFY(lines[3].endsWith(",temperature,℃,-24.50"));
        QVERIFY(lines[3].startsWith(QDateTime::fromMSecsSinceEpoch(clock).toString(Qt::ISODateWithMs).toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TstTrendModel)
#include "tst_trend_model.moc"
