/*
 * Runs the tool's raw register commands and checks their text, JSON and CSV output, exit codes and
 * error messages. Data-driven tests share one RtuPeer, started in initTestCase, and add peer() to
 * their arguments to reach it. The helpers turn JSON and CSV output into plain lists that can be
 * compared with the expected values. The last test starts its own simulator, writes raw registers
 * and coils, and confirms them through the named rows, the simulator's own command and a running
 * watch.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QTest>
#include <csignal>

#include "cli/cli_process.h"
#include "cli/rtu_peer.h"
#include "support/csv_table.h"
#include "support/sim_process.h"

// `zeqio-cli regs` over the registers beyond the named rows, as an mbpoll
// user would reach for them: against a third-party RTU server (Debian's
// pymodbus, whose tables start with a known pattern) with every table and
// format, and against the simulator's own registers.
class TstCliRegs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsEveryTable_data();
    void readsEveryTable();
    void writeThenReadEveryFormat_data();
    void writeThenReadEveryFormat();
    void exitCodes_data();
    void exitCodes();
    void simulatorRegistersAndWatch();

private:
    // The 500 for --timeout keeps the case that waits for an absent address short.
    QStringList peer() const { return {QStringLiteral("--port"), m_peer.path(), QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--timeout"), QStringLiteral("500")}; }
    RtuPeer m_peer;
};

namespace {

// The server's tables: holding i -> i*7+3, input registers the same inverted,
// coils set at even addresses, discrete inputs at every third.
quint16 holding(int i) { return quint16(i * 7 + 3); }

// Stdout read back as a spreadsheet reads a CSV file: its header, then its rows.
QList<QStringList> csvOf(const QByteArray &bytes) {
    // csvTable() takes a file name, so the bytes go through a temporary file, which is removed
    // when f goes out of scope. A failed write returns an empty list, and the callers' header
    // check then fails.
    QTemporaryFile f;
    if (!f.open() || f.write(bytes) != bytes.size()) return {};
    // Closing flushes the bytes to disk before csvTable() opens the file by name.
    f.close();
    return csvTable(f.fileName());
}

// A value as the text and CSV outputs show it.
QString plainText(const QVariant &v) { return v.typeId() == QMetaType::QString ? v.toString() : QString::number(v.toLongLong()); }

// Output that is no JSON object, or has no "values", ends as an empty array rather than an error,
// so callers have to check the size or the content.
QJsonArray valuesOf(const CliResult &r) { return QJsonDocument::fromJson(r.out).object().value(QStringLiteral("values")).toArray(); }

// Flattens the objects to address, value, address, value, the layout of the "want" column:
// {address 16, value 115} becomes 16, 115.
QVariantList plain(const QJsonArray &values) {
    QVariantList out;
    for (const QJsonValue &v : values) out << v.toObject().value(QStringLiteral("address")).toInt() << v.toObject().value(QStringLiteral("value")).toVariant();
    return out;
}

}  // namespace

void TstCliRegs::initTestCase() { QVERIFY2(m_peer.start(1), qPrintable(m_peer.errorString())); }

void TstCliRegs::readsEveryTable_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QVariantList>("want");  // address, value, address, value ...
    // 0x10 is 16, and the pattern gives 16*7+3 = 115, then 122 and 129. The addresses come back in
    // decimal although the start was given in hex.
    QTest::newRow("holding, hex start") << QStringList{QStringLiteral("--start"), QStringLiteral("0x10"), QStringLiteral("--count"), QStringLiteral("3")}
                                        << QVariantList{16, holding(16), 17, holding(17), 18, holding(18)};
    // With base 1, address 1 means the server's register 0, which holds 3; the output keeps the
    // user's numbering and shows 1.
    QTest::newRow("holding, one-based") << QStringList{QStringLiteral("--base"), QStringLiteral("1"), QStringLiteral("--start"), QStringLiteral("1"), QStringLiteral("--format"), QStringLiteral("uint16")}
                                        << QVariantList{1, holding(0)};
    // Register 20 holds 20*7+3 = 143, which is 0x8F, padded to four digits. The CSV half of the
    // test compares this text as it stands.
    QTest::newRow("holding, hex") << QStringList{QStringLiteral("--start"), QStringLiteral("20"), QStringLiteral("--format"), QStringLiteral("hex")}
                                  << QVariantList{20, QStringLiteral("0x008F")};
    // The range 6-8 includes both ends, so the list gives five coils, of which 4, 6 and 8 are even
    // and set.
    QTest::newRow("coils, a list") << QStringList{QStringLiteral("--type"), QStringLiteral("coil"), QStringLiteral("-a"), QStringLiteral("1,4,6-8")}
                                   << QVariantList{1, 0, 4, 1, 6, 1, 7, 0, 8, 1};
    // Of the addresses 2 to 4 only 3 is divisible by three, so only it reads 1.
    QTest::newRow("discrete inputs") << QStringList{QStringLiteral("--type"), QStringLiteral("input"), QStringLiteral("--start"), QStringLiteral("2"), QStringLiteral("--count"), QStringLiteral("3")}
                                     << QVariantList{2, 0, 3, 1, 4, 0};
    // holding(5) is 38, or 0x0026; inverted it is 0xFFD9, which is -39 as int16. No --format is
    // given, so this also pins int16 as the default.
    QTest::newRow("input registers, int16") << QStringList{QStringLiteral("--type"), QStringLiteral("input-register"), QStringLiteral("--start"), QStringLiteral("5")}
                                            << QVariantList{5, qint16(holding(5) ^ 0xFFFF)};
    // Little word order takes the low word from the first register: 100 gives 0xFD40 and 101 gives
    // 0xFD39, together 0xFD39FD40. The quint32 cast comes before the shift because 0xFD39 << 16
    // does not fit a signed int. One value covers both registers and is listed under address 100.
    QTest::newRow("input registers, uint32 little") << QStringList{QStringLiteral("--type"), QStringLiteral("input-register"), QStringLiteral("--start"), QStringLiteral("100"),
                                                                   QStringLiteral("--format"), QStringLiteral("uint32"), QStringLiteral("--word-order"), QStringLiteral("little")}
                                                    << QVariantList{100, (quint32(holding(101) ^ 0xFFFF) << 16) | (holding(100) ^ 0xFFFF)};
}

void TstCliRegs::readsEveryTable() {
    QFETCH(QStringList, args);
    QFETCH(QVariantList, want);
    const CliResult r = runCli(QStringList{QStringLiteral("regs"), QStringLiteral("read"), QStringLiteral("--json")} + args + peer());
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    const QVariantList got = plain(valuesOf(r));
    // The sizes must match before the loop, which indexes want by the length of got.
    QCOMPARE(got.size(), want.size());
    // Compared as doubles, since the JSON numbers and the expected integers arrive as different
    // variant types.
    for (int i = 0; i < got.size(); ++i) QCOMPARE(got[i].toDouble(), want[i].toDouble());
    // The CSV says the same.
    const CliResult csv = runCli(QStringList{QStringLiteral("regs"), QStringLiteral("read"), QStringLiteral("--csv")} + args + peer());
    const QList<QStringList> table = csvOf(csv.out);
    QCOMPARE(table.value(0), (QStringList{QStringLiteral("address"), QStringLiteral("value")}));
    // The table has a header on top, and want has two entries to a row.
    QCOMPARE(table.size() - 1, want.size() / 2);
    for (int i = 1; i < table.size(); ++i) {
        // Row i belongs to the pair starting at 2*(i-1): row 2 is checked against want[2] and
        // want[3].
        QCOMPARE(table[i].value(0).toInt(), want[2 * (i - 1)].toInt());
        QCOMPARE(table[i].value(1), plainText(want[2 * (i - 1) + 1]));
    }
}

void TstCliRegs::writeThenReadEveryFormat_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("readBack");  // the values as text output shows them
    const auto f = [](const char *format, int start) {
        return QStringList{QStringLiteral("--format"), QString::fromLatin1(format), QStringLiteral("--start"), QString::number(start)};
    };
    // Covers the sign and the upper limit of int16; each value takes one register, so the second
    // appears at 201.
    QTest::newRow("int16") << f("int16", 200) << QStringList{QStringLiteral("-5"), QStringLiteral("32767")} << QStringList{QStringLiteral("200: -5"), QStringLiteral("201: 32767")};
    QTest::newRow("uint16") << f("uint16", 210) << QStringList{QStringLiteral("65535")} << QStringList{QStringLiteral("210: 65535")};
    QTest::newRow("hex") << f("hex", 215) << QStringList{QStringLiteral("0xBEEF")} << QStringList{QStringLiteral("215: 0xBEEF")};
    QTest::newRow("int32") << f("int32", 220) << QStringList{QStringLiteral("-100000")} << QStringList{QStringLiteral("220: -100000")};
    // 305419896 is 0x12345678, two different halves; in little order 0x5678 belongs in register
    // 230 and 0x1234 in 231.
    QTest::newRow("uint32 little") << f("uint32", 230) + QStringList{QStringLiteral("--word-order"), QStringLiteral("little")}
                                   << QStringList{QStringLiteral("305419896")} << QStringList{QStringLiteral("230: 305419896")};
    // Each float fills two registers, so the second value starts at 242. Both numbers are exact in
    // binary and come back with the same digits.
    QTest::newRow("float32") << f("float32", 240) << QStringList{QStringLiteral("3.5"), QStringLiteral("-1.25")}
                             << QStringList{QStringLiteral("240: 3.5"), QStringLiteral("242: -1.25")};
    // For text, --count is the length of the field in registers and not a number of values, so the
    // case has to state it itself.
    QTest::newRow("text") << f("text", 250) + QStringList{QStringLiteral("--count"), QStringLiteral("4")} << QStringList{QStringLiteral("Héllo")}
                          << QStringList{QStringLiteral("250: Héllo")};
    // "on" is accepted as input but reads back as 1.
    QTest::newRow("coils") << QStringList{QStringLiteral("--type"), QStringLiteral("coil"), QStringLiteral("--start"), QStringLiteral("300")}
                           << QStringList{QStringLiteral("on"), QStringLiteral("0"), QStringLiteral("1")}
                           << QStringList{QStringLiteral("300: 1"), QStringLiteral("301: 0"), QStringLiteral("302: 1")};
    // The list may mix decimal and hex: 0x192 is 402. The values go to the addresses in the order
    // given, with 401 left out.
    QTest::newRow("holding, a list") << QStringList{QStringLiteral("-a"), QStringLiteral("400,0x192")} << QStringList{QStringLiteral("7"), QStringLiteral("9")}
                                     << QStringList{QStringLiteral("400: 7"), QStringLiteral("402: 9")};
}

void TstCliRegs::writeThenReadEveryFormat() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, values);
    QFETCH(QStringList, readBack);
    // "--" before the values: a negative number is no option.
    CliResult r = runCli(QStringList{QStringLiteral("regs"), QStringLiteral("write")} + args + peer() + QStringList{QStringLiteral("--")} + values);
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QStringList readArgs = args;
    // The write takes its length from the values, but a read has to be told. Two floats from 240
    // need --count 2, which counts values and not registers. The text case already has its count,
    // and a list given with -a names each address itself.
    if (args.contains(QStringLiteral("--start")) && !args.contains(QStringLiteral("--count")))
        readArgs << QStringLiteral("--count") << QString::number(values.size());
    r = runCli(QStringList{QStringLiteral("regs"), QStringLiteral("read")} + readArgs + peer());
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QCOMPARE(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), readBack);
}

void TstCliRegs::exitCodes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("said");
    // Exception 2 is the Modbus code for an illegal data address. The server did answer, so the
    // exit code is 1 and not the 2 of a time-out.
    QTest::newRow("past the table") << QStringList{QStringLiteral("read"), QStringLiteral("--start"), QStringLiteral("6000")} << 1 << QByteArray("exception 2");
    QTest::newRow("nobody at the address") << QStringList{QStringLiteral("read"), QStringLiteral("--start"), QStringLiteral("1"), QStringLiteral("--address"), QStringLiteral("7")}
                                           << 2 << QByteArray("No answer from address 7");
    // Choosing a table that cannot be written counts as a wrong argument, hence 4.
    QTest::newRow("input registers are read-only") << QStringList{QStringLiteral("write"), QStringLiteral("--type"), QStringLiteral("input-register"), QStringLiteral("--start"), QStringLiteral("1"), QStringLiteral("5")}
                                                   << 4 << QByteArray("cannot be written");
    QTest::newRow("no such format") << QStringList{QStringLiteral("read"), QStringLiteral("--start"), QStringLiteral("1"), QStringLiteral("--format"), QStringLiteral("bcd")} << 4 << QByteArray("--format");
    // A value that does not parse gives 1, while the unknown format name above gives 4. The
    // message names int16 because no format was chosen.
    QTest::newRow("no value of the format") << QStringList{QStringLiteral("write"), QStringLiteral("--start"), QStringLiteral("1"), QStringLiteral("x1")} << 1 << QByteArray("no int16 value");
    QTest::newRow("bad range") << QStringList{QStringLiteral("read"), QStringLiteral("-a"), QStringLiteral("9-3")} << 4 << QByteArray("no address or range");
}

void TstCliRegs::exitCodes() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, said);
    const CliResult r = runCli(QStringList{QStringLiteral("regs")} + args + peer());
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.text()));
    QVERIFY2(r.err.contains(said), r.err.constData());
    // A failed command must leave stdout empty, so that a script never takes part of an error for
    // data.
    QVERIFY2(r.out.isEmpty(), r.out.constData());
}

void TstCliRegs::simulatorRegistersAndWatch() {
    SimProcess sim;
    // With TCP and UDP off, the simulator is reached through its serial path alone.
    QVERIFY(sim.start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")}));
    const QStringList at{QStringLiteral("--port"), sim.serialPath(), QStringLiteral("--lang"), QStringLiteral("en")};
    CliResult r = runCli(QStringList{QStringLiteral("regs"), QStringLiteral("read"), QStringLiteral("--start"), QStringLiteral("0xB1"), QStringLiteral("--json")} + at);
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QCOMPARE(valuesOf(r).at(0).toObject().value(QStringLiteral("value")).toInt(), 1);
    r = runCli(QStringList{QStringLiteral("regs"), QStringLiteral("write"), QStringLiteral("--start"), QStringLiteral("4232"), QStringLiteral("--count"),
                           QStringLiteral("16"), QStringLiteral("--format"), QStringLiteral("text"), QStringLiteral("Hall-9")} + at);
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    // The raw text write has to show up as the device name row, which proves that register 4232
    // and the named row are the same storage.
    r = runCli(QStringList{QStringLiteral("read"), QStringLiteral("--json"), QStringLiteral("--kind"), QStringLiteral("13")} + at);
    QCOMPARE(QJsonDocument::fromJson(r.out).object().value(QStringLiteral("rows")).toObject().value(QStringLiteral("cxMultiEditorRowDevname")).toString(),
             QStringLiteral("Hall-9"));
    r = runCli(QStringList{QStringLiteral("regs"), QStringLiteral("write"), QStringLiteral("--type"), QStringLiteral("coil"), QStringLiteral("--start"), QStringLiteral("1"), QStringLiteral("on")} + at);
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    // Asks the simulator itself, not the tool, so a mistake made alike in writing and reading
    // cannot hide. Coil 1 is the second of the four, and the watch below expects it still set.
    QCOMPARE(sim.request(QStringLiteral("get coils")), QStringLiteral("coils 0 1 0 0"));

    // A watch: a CSV line a round until Ctrl+C, then its count.
    QProcess watch;
    startCli(watch, QStringList{QStringLiteral("regs"), QStringLiteral("watch"), QStringLiteral("--type"), QStringLiteral("coil"), QStringLiteral("--start"),
                                QStringLiteral("0"), QStringLiteral("--count"), QStringLiteral("4"), QStringLiteral("--interval"), QStringLiteral("100"), QStringLiteral("--csv")} + at);
    // Three line ends mean the header and at least two rounds. Output is gathered across several
    // reads because a line may arrive in pieces. If nothing comes for 10 seconds the loop ends,
    // and the checks on the table then fail.
    QByteArray out;
    while (out.count('\n') < 3 && watch.waitForReadyRead(10000)) out += watch.readAllStandardOutput();
    ::kill(pid_t(watch.processId()), SIGINT);
    QVERIFY(watch.waitForFinished(10000));
    // Picks up what the tool still wrote between the last read and its end, so that the final line
    // is not cut off.
    out += watch.readAllStandardOutput();
    // Ctrl+C is the normal way to end a watch, so it has to exit with 0 and not die from the
    // signal.
    QCOMPARE(watch.exitCode(), 0);
    const QList<QStringList> table = csvOf(out);
    // The columns are the time and then one for each watched address.
    QCOMPARE(table.value(0), (QStringList{QStringLiteral("time"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Also guards table[1] in the next check.
    QVERIFY(table.size() >= 3);
    // mid(1) drops the time, which differs from run to run; what is left are coils 0 to 3 as set
    // above.
    QCOMPARE(table[1].mid(1), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0")}));
    // The closing count goes to stderr and keeps stdout pure CSV.
    QVERIFY(watch.readAllStandardError().contains("reads, 0 failed."));
}

QTEST_GUILESS_MAIN(TstCliRegs)
#include "tst_cli_regs.moc"
