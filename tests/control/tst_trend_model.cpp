// The trend of the analog inputs, filled as the road's point states would fill it.
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/process_state.h"
#include "control/trend_model.h"
#include "registers/point_states.h"
#include "support/csv_table.h"

namespace {

// The CSV as a spreadsheet reads it.
QList<QStringList> csvRows(const QByteArray &csv) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(csv);
    f.close();
    return csvTable(path);
}

}  // namespace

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
        // Paused, the points are still recorded: the export has no hole.
        m.setPaused(true);
        m.addBlock(80, 10000, 10000);
        QCOMPARE(m.series()[0].points.size(), size_t(601));
        QCOMPARE(m.series()[0].points.back().ms, clock);
    }

    // Another controller starts the series afresh; the same one keeps them.
    void controllerSwitchStartsAfresh() {
        processState().setProductKind(13);
        TTrendModel m;
        m.setClock([this] { return clock; });
        QSignalSpy named(&m, &TTrendModel::controllerChanged);
        m.setController(QStringLiteral("serial ttyUSB0 @1"), QStringLiteral("ttyUSB0, address 1"));
        m.addBlock(80, 10000, 10000);
        m.setController(QStringLiteral("serial ttyUSB0 @1"), QStringLiteral("ttyUSB0, address 1"));
        QCOMPARE(m.series()[0].points.size(), size_t(1));
        m.setController(QStringLiteral("serial ttyUSB0 @2"), QStringLiteral("ttyUSB0, address 2"));
        QCOMPARE(m.series()[0].points.size(), size_t(0));
        QCOMPARE(m.controllerText(), QStringLiteral("ttyUSB0, address 2"));
        QCOMPARE(named.size(), 2);
    }

    // The CSV as a spreadsheet reads it: Python's csv module, the byte-order
    // mark taken as UTF-8's; a row per round of answers, a column per input.
    void csvReadsAsATable() {
        processState().setProductKind(13);
        TTrendModel m;
        m.setClock([this] { return clock; });
        m.setController(QStringLiteral("k"), QStringLiteral("ttyUSB0, address 1"));
        m.addBlock(80, 7550, 0);      // -24.50 ℃
        clock += 120;
        m.addBlock(88, 1234, 10000);  // 1.234 V, 10 V
        clock += 880;
        m.addBlock(80, 12500, 0);     // next round: 25.00 ℃, no voltage yet
        const QByteArray csv = m.toCsv();
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trend.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv);
        f.close();
        const QList<QStringList> rows = csvTable(path);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], (QStringList{"time", "controller", "temperature (℃)", "voltage1 (V)", "voltage2 (V)"}));
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(clock - 1000);
        QCOMPARE(rows[1], (QStringList{first.toOffsetFromUtc(first.offsetFromUtc()).toString(Qt::ISODateWithMs),
                                       "ttyUSB0, address 1", "-24.50", "1.234", "10.000"}));
        QCOMPARE(rows[2].mid(1), (QStringList{"ttyUSB0, address 1", "25.00", "", ""}));
        // The time carries its zone's offset.
        QVERIFY(QRegularExpression(QStringLiteral("[+-]\\d\\d:\\d\\d$|Z$")).match(rows[2][0]).hasMatch());
        QCOMPARE(QDateTime::fromString(rows[2][0], Qt::ISODateWithMs).toMSecsSinceEpoch(), clock);
    }

    // The temperature block read round after round, as the road sets its
    // state: "t:N" answered with the raw value N, "refused", "unanswered",
    // "stale" (a new read started, not answered yet), "all stale" (the
    // controller went quiet), "forgotten" (another controller).
    void gapsWhereNoValue_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("runs");   // the lines drawn, values joined by spaces
        QTest::addColumn<QStringList>("cells");  // the temperature column of the CSV, a row per round
        QTest::newRow("refused in between") << QStringList{"t:12500", "refused", "t:12502"}
                                            << QStringList{"25", "25.02"} << QStringList{"25.00", "", "25.02"};
        QTest::newRow("two rounds unanswered")
            << QStringList{"t:12500", "unanswered", "unanswered", "t:12510", "t:12520"}
            << QStringList{"25", "25.1 25.2"} << QStringList{"25.00", "", "", "25.10", "25.20"};
        QTest::newRow("refused first, unanswered last")
            << QStringList{"refused", "t:7550", "t:7560", "unanswered"} << QStringList{"-24.5 -24.4"}
            << QStringList{"", "-24.50", "-24.40", ""};
        // No answer came, and none was missed yet: no point and no gap.
        QTest::newRow("stale adds nothing") << QStringList{"t:12500", "stale", "all stale", "forgotten", "t:12501"}
                                            << QStringList{"25 25.01"} << QStringList{"25.00", "25.01"};
        QTest::newRow("never answered") << QStringList{"unanswered", "refused"} << QStringList{}
                                        << QStringList{"", ""};
    }
    void gapsWhereNoValue() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, runs);
        QFETCH(QStringList, cells);
        processState().setProductKind(13);
        TPointStates points;
        TTrendModel m;
        m.setClock([this] { return clock; });
        m.attach(points);
        const QString id = TPointStates::blockId(TRegisterMap::KeyTemperatures);
        const QByteArray request = QByteArray::fromHex("010300500008");
        for (const QString &step : steps) {
            if (step.startsWith("t:")) {
                const quint16 raw = step.mid(2).toUShort();
                QByteArray value(16, '\0');
                value[0] = char(raw >> 8);
                value[1] = char(raw & 0xFF);
                points.setFresh(id, value, request);
            } else if (step == "refused") {
                points.setRefused(id, 2);
            } else if (step == "unanswered") {
                points.setUnanswered(id);
            } else if (step == "stale") {
                points.markStale(id);
            } else if (step == "all stale") {
                points.markAllStale();
            } else if (step == "forgotten") {
                points.forgetAll();
            }
            clock += 1000;
        }
        // The voltage block was never read: its series hold nothing.
        QVERIFY(m.series()[1].points.empty());
        QStringList drawn;
        for (const std::vector<TTrendPoint> &run : m.series()[0].segments()) {
            QStringList values;
            for (const TTrendPoint &p : run) values << QString::number(p.value);
            drawn << values.join(' ');
        }
        QCOMPARE(drawn, runs);
        const QList<QStringList> rows = csvRows(m.toCsv());
        QStringList column;
        for (const QStringList &row : rows.mid(1)) column << row.value(2);
        QCOMPARE(column, cells);
        for (const QStringList &row : rows.mid(1)) QCOMPARE(row.size(), 5);
    }
};

QTEST_GUILESS_MAIN(TstTrendModel)
#include "tst_trend_model.moc"
