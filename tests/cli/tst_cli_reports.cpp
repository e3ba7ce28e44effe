/*
 * Checks the formatting of reports without a device or a running tool: records are filled by hand,
 * passed to the report functions and compared with the exact expected output. Field quoting is
 * tested by itself first, then as part of the read report and of the production line's row.
 */
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "cli/line_report.h"
#include "cli/read_report.h"

// What scripts parse back: CSV fields quoted where they must be, the JSON
// keys, and the production line's report row.
class TstCliReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void csvFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "ZEQ-TR4-LW" << "ZEQ-TR4-LW";
        QTest::newRow("empty") << "" << "";
        // A comma, a quote or a line break puts the field in quotes, and a quote inside is
        // doubled. Plain, empty and Chinese text stays as it is.
        QTest::newRow("comma") << "a,b" << "\"a,b\"";
        QTest::newRow("quote") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
        QTest::newRow("line break") << "a\nb" << "\"a\nb\"";
        QTest::newRow("chinese") << "设备名称" << "设备名称";
    }
    void csvFields() {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(csvField(text), field);
    }

    void jsonKeysAreRowNames() {
        TReadReport r;
        r.kind = 13;
        r.address = 7;
        const TReadReport::TRead fresh{TReadState::Fresh, 0};
        // One row with a single part and one with two, because the JSON shows the first as a
        // string and the second as an array. The comma in "Hall, 3" makes the CSV quote that
        // value.
        r.rows = {{QStringLiteral("cxMultiEditorRowDevname"), {QStringLiteral("设备名称")}, {QStringLiteral("Hall, 3")}, fresh},
                  {QStringLiteral("cxMultiEditorRow485Param"), {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("9600"), QStringLiteral("NONE")}, fresh}};
        r.outputs = {{QStringLiteral("DO-1"), true, fresh}};
        const QJsonObject o = QJsonDocument::fromJson(reportJson(r)).object();
        // The model name is derived from the kind: 13 gives TR4-LW.
        QCOMPARE(o.value(QStringLiteral("model")).toString(), QStringLiteral("TR4-LW"));
        QCOMPARE(o.value(QStringLiteral("address")).toInt(), 7);
        const QJsonObject rows = o.value(QStringLiteral("rows")).toObject();
        QCOMPARE(rows.value(QStringLiteral("cxMultiEditorRowDevname")).toString(), QStringLiteral("Hall, 3"));
        QCOMPARE(rows.value(QStringLiteral("cxMultiEditorRow485Param")).toArray().size(), 2);
        QCOMPARE(o.value(QStringLiteral("io")).toObject().value(QStringLiteral("DO-1")).toBool(), true);
        // Splitting at line ends works here because no field in this report contains one.
        const QStringList csv = reportCsv(r).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(csv.value(1), QStringLiteral("cxMultiEditorRowDevname,0,设备名称,\"Hall, 3\","));
        QCOMPARE(csv.value(3), QStringLiteral("cxMultiEditorRow485Param,1,b,NONE,"));
    }

    void lineReportRows() {
        TLineRecord ok{QStringLiteral("2026-01-02T03:04:05"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("TR4-LW"),
                       QStringLiteral("ZEQ"), QStringLiteral("V1.23"), QStringLiteral("V2.1"), QStringLiteral("025A45510D01"), 20, true, {}};
        // A finished unit has no reason, but the comma before it stays, so the number of columns
        // does not change.
        QCOMPARE(TLineReport::row(ok), QStringLiteral("2026-01-02T03:04:05,/dev/ttyUSB0,TR4-LW,ZEQ,V1.23,V2.1,025A45510D01,20,done,"));
        TLineRecord failed = ok;
        failed.done = false;
        // Address 0 means that none was given, and it is written as an empty field: the two commas
        // before "failed" in the check below.
        failed.address = 0;
        failed.reason = QStringLiteral("no answer, twice");
        QVERIFY(TLineReport::row(failed).endsWith(QStringLiteral(",,failed,\"no answer, twice\"")));
    }
};

QTEST_GUILESS_MAIN(TstCliReports)
#include "tst_cli_reports.moc"
