// Profile files the tool must not write from: each case gives its message and
// leaves the rows it concerns out of what would be written.
#include <QDate>
#include <QJsonDocument>
#include <QLocale>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <QTest>

#include "base/process_state.h"
#include "control/profile_diff.h"
#include "control/profile_file.h"
#include "control/profile_session.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"

namespace {

// A minimal profile of kind 13 with one row, as the tool writes it.
QByteArray profileJson(int kind, const QString &rowsJson) {
    // The rows come as bare JSON text, comma-separated and without brackets; an empty string gives
    // an empty array. They are filled in by the second arg(), so a percent marker inside them
    // stays as it stands.
    return QStringLiteral(R"({"format": "ZeqIO parameter profile", "formatVersion": 1, "productKind": %1,
                             "rows": [%2]})")
        .arg(kind)
        .arg(rowsJson)
        .toUtf8();
}

}  // namespace

// The refusals and boundedFiles cases load a written file through loadProfileDiff(); the save
// cases check functions that only build a name or path. Expected messages are compared whole, so a
// changed wording or row caption fails here.
class TstProfileRefusals : public QObject {
    Q_OBJECT

private:
    TParamGridModel grid;
    TRegisterMap map;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a case
    // compares against the same two known cells, whatever ran before it.
    void init() {
        processState().reset();
        processState().setProductKind(13);
        map.build(13, TAnalogOptions{}, grid);
        // What a read of the controller showed.
        grid.row(QStringLiteral("cxMultiEditorRowtcpcPort"))->setCellText(0, QStringLiteral("8234"));
        grid.row(QStringLiteral("cxMultiEditorRowWanIP"))->setCellText(0, QStringLiteral("192.168.1.50"));
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("refusal");     // the whole file refused
        QTest::addColumn<QStringList>("messages");  // rows left out
        QTest::addColumn<QStringList>("ticked");    // rows that would be written

        // Differs from the 8234 read and is an ordinary row, so it starts ticked. Cases below put
        // it beside a bad row to show that the bad one is left out without taking the good one
        // along.
        const QString port = QStringLiteral(R"({"register": 4213, "row": "cxMultiEditorRowtcpcPort", "values": ["502"]})");
        QTest::newRow("good row") << profileJson(13, port) << QString() << QStringList{}
                                  << QStringList{"cxMultiEditorRowtcpcPort"};
        QTest::newRow("other kind") << profileJson(11, port)
                                    << "The profile is for TR8-LW, this controller is TR4-LW: nothing is written."
                                    << QStringList{} << QStringList{};
        QTest::newRow("unknown kind") << profileJson(99, port)
                                      << "The profile is for 99, this controller is TR4-LW: nothing is written."
                                      << QStringList{} << QStringList{};
        // The text is 47 bytes long and breaks off after the open bracket, so parsing stops at its
        // very end; changing the text changes both numbers. QByteArray is spelled out because Qt
        // Test stores a bare literal as a QString, which would not match the column's type.
        QTest::newRow("malformed json") << QByteArray(R"({"format": "ZeqIO parameter profile", "rows": [)")
                                        << "p.json is cut short or damaged (unreadable at byte 47 of 47): nothing is written."
                                        << QStringList{} << QStringList{};
        QTest::newRow("json of another shape") << QByteArray(R"({"name": "pump", "rows": []})")
                                               << "p.json is not a parameter profile." << QStringList{}
                                               << QStringList{};
        QTest::newRow("later format")
            << QByteArray(R"({"format": "ZeqIO parameter profile", "formatVersion": 2, "productKind": 13, "rows": []})")
            << "p.json is not a parameter profile." << QStringList{} << QStringList{};
        // The APN rows exist for the cellular kinds only.
        QTest::newRow("unknown row")
            << profileJson(13, port + QStringLiteral(R"(, {"register": 4096, "values": ["CMNET"]})")) << QString()
            << QStringList{"The row at register 4096 is not a parameter of this controller: it is not written."}
            << QStringList{"cxMultiEditorRowtcpcPort"};
        QTest::newRow("row without values")
            << profileJson(13, port + QStringLiteral(R"(, {"register": 4171, "values": [1, 2]})")) << QString()
            << QStringList{"The row at register 4171 has no readable values: it is not written."}
            << QStringList{"cxMultiEditorRowtcpcPort"};
        // The line settings row has four cells. Loaded from a file, two values get this message
        // and not the count text that rangeRefusal() gives for the same mistake.
        QTest::newRow("wrong cell count")
            << profileJson(13, QStringLiteral(R"({"register": 174, "values": ["9600", "NONE"]})")) << QString()
            << QStringList{"The row at register 174 has no readable values: it is not written."} << QStringList{};
        // The address row differs, but is written only when ticked by hand;
        // a row equal to what was read is not listed at all.
        QTest::newRow("guarded row listed unticked")
            << profileJson(13, port + QStringLiteral(R"(, {"register": 177, "values": ["9"]},
                                                        {"register": 4171, "values": ["192.168.1.50"]})"))
            << QString() << QStringList{} << QStringList{"cxMultiEditorRowtcpcPort"};
        // No row name is given here: the register alone finds the row, and the message uses its
        // caption.
        QTest::newRow("range check refuses an address")
            << profileJson(13, QStringLiteral(R"({"register": 4171, "values": ["192.168.1"]})")) << QString()
            << QStringList{"WAN-IP: \"192.168.1\" cannot be written (not an IPv4 address of four numbers 0–255)."} << QStringList{};
        QTest::newRow("range check refuses a number")
            << profileJson(13, QStringLiteral(R"({"register": 4213, "values": ["80a"]})")) << QString()
            << QStringList{"tcpc远程连接端口(1-65535): \"80a\" cannot be written (not a whole number from 1 to 65535)."}
            << QStringList{};
        // The message quotes both cells joined by a slash and names the one at fault: 1000 is
        // within 0 to 65535, 70000 is not. One bad cell refuses the whole row.
        QTest::newRow("calibration offset above 65535")
            << profileJson(13, QStringLiteral(R"({"register": 199, "values": ["1000", "70000"]})")) << QString()
            << QStringList{"电压1自校准  斜率: \"1000 / 70000\" cannot be written (偏移: not a whole number from 0 to 65535)."}
            << QStringList{};
    }

    // Files a profile cannot be: too large by what is read, not by the size
    // the file reports, and thousands of rows told in one line.
    void boundedFiles() {
        QTemporaryDir dir;
        // Neither waited on (a pipe with no writer, a device) nor read at all.
        const QString fifo = dir.filePath(QStringLiteral("pipe.json"));
        // Opening a pipe for reading normally blocks until a writer opens it, so a loader that
        // simply opened this path would hang the test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString huge = dir.filePath(QStringLiteral("huge %1.json"));
        {
            // Growing the file with resize() writes no data: it reports 1 GiB, far above the 4 MB
            // limit, but takes next to no disk space where the file system supports holes.
            QFile sparse(huge);
            QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(1) << 30));
        }
        // A name holding "%1" and "%2" comes out as it is.
        const QString cut = dir.filePath(QStringLiteral("cut %1 %2.json"));
        {
            QFile part(cut);
            QVERIFY(part.open(QIODevice::WriteOnly));
            // Forty bytes end just after the opening quote and first letter of the second key,
            // formatVersion. Leaving the block closes the file, so the bytes are flushed before
            // the load.
            part.write(profileJson(13, QString()).left(40));
        }
        QJsonParseError error{};
        QJsonDocument::fromJson(profileJson(13, QString()).left(40), &error);
        const int at = error.offset;
        // The last text fills %3 with replace(), because arg() would take the lowest marker and so
        // overwrite the %1 that belongs to the file name. Paths that are not regular files are
        // quoted in full, the others by file name.
        const struct {
            QString path;
            QString refusal;
        } cases[] = {
            {QStringLiteral("/dev/zero"), QStringLiteral("Could not read /dev/zero: not a regular file")},
            {fifo, QStringLiteral("Could not read %1: not a regular file").arg(fifo)},
            {huge, QStringLiteral("huge %1.json is larger than 4 MB, far more than a parameter profile: it is not read.")},
            {cut, QStringLiteral("cut %1 %2.json is cut short or damaged (unreadable at byte %3 of 40): nothing is written.")
                      .replace(QStringLiteral("%3"), QString::number(at))},
        };
        for (const auto &c : cases) QCOMPARE(loadProfileDiff(c.path, grid, 13).refusal, c.refusal);

        const QString path = dir.filePath(QStringLiteral("many.json"));
        QStringList rows;
        // Registers run from 20000 to 28999 and then repeat: 45012 rows are five rounds of 9000
        // and 12 more, and repeats count in the message. At about 37 bytes a row the file is some
        // 1.7 MB; above 4 MB the size refusal would be met instead.
        for (int i = 0; i < 45012; ++i)
            rows << QStringLiteral(R"({"register": %1, "values": ["1"]})").arg(20000 + i % 9000);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(profileJson(13, rows.join(u',')));
        f.close();
        QElapsedTimer timer;
        timer.start();
        const TProfileDiff diff = loadProfileDiff(path, grid, 13);
        qInfo("45012 unknown rows compared in %lld ms", timer.elapsed());
        QCOMPARE(diff.refusal, QString());
        // One message stands for the whole lot. Its count follows the default locale, 45,012 in US
        // English for example, so the expected text is formatted the same way.
        QCOMPARE(diff.messages,
                 QStringList{QLocale().toString(45012) +
                             " rows are not parameters of this controller and are not written; the first at "
                             "register 20000."});
    }

    void saveNames_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("name");
        QTest::newRow("kind, name, date") << 13 << "Pump-A" << "TR4-LW_Pump-A_2026-05-17.json";
        QTest::newRow("no name read") << 11 << "" << "TR8-LW_2026-05-17.json";
        // Five characters that some systems do not allow in file names become underscores. The one
        // from the question mark meets the separator before the date, hence two in a row.
        QTest::newRow("path characters") << 14 << "a/b\\c:d*e?" << "TR4-LC_a_b_c_d_e__2026-05-17.json";
        QTest::newRow("Chinese name") << 12 << "水泵 1" << "TR8-LC_水泵 1_2026-05-17.json";
    }
    void saveNames() {
        QFETCH(int, kind);
        QFETCH(QString, device);
        QFETCH(QString, name);
        QCOMPARE(defaultProfileName(kind, device, QDate(2026, 5, 17)), name);
    }

    void saveExtension() {
        QCOMPARE(profileSavePath(QStringLiteral("/tmp/pump")), QStringLiteral("/tmp/pump.json"));
        // The extension is recognised in capitals too. Another ending, such as .v2 below, counts
        // as part of the name and gets .json added.
        QCOMPARE(profileSavePath(QStringLiteral("/tmp/pump.JSON")), QStringLiteral("/tmp/pump.JSON"));
        QCOMPARE(profileSavePath(QStringLiteral("/tmp/pump.v2")), QStringLiteral("/tmp/pump.v2.json"));
        QCOMPARE(profileSavePath(QStringLiteral("  ")), QString());
    }

    void refusals() {
        QFETCH(QByteArray, file);
        QFETCH(QString, refusal);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, ticked);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();

        const TProfileDiff diff = loadProfileDiff(path, grid, 13);
        QCOMPARE(diff.refusal, refusal);
        QStringList allMessages = diff.messages;
        QCOMPARE(allMessages, messages);
        QStringList tickedRows;
        for (const TProfileDiffEntry &e : diff.entries)
            if (e.ticked) tickedRows << e.rowName;
        QCOMPARE(tickedRows, ticked);
        // A refused file offers no entries, unticked ones included, so nothing is left that could
        // be ticked by hand.
        if (!refusal.isEmpty()) QVERIFY(diff.entries.isEmpty());
        for (const TProfileDiffEntry &e : diff.entries) {
            // Of the rows these files name, the address and the WAN address identify a controller.
            QCOMPARE(e.guarded, e.rowName == QLatin1String("cxMultiEditorRowmodbusaddr") ||
                                    e.rowName == QLatin1String("cxMultiEditorRowWanIP"));
            QVERIFY(e.file != e.controller);
        }
    }
};

QTEST_GUILESS_MAIN(TstProfileRefusals)
#include "tst_profile_refusals.moc"
