#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "cli/cli_process.h"
#include "registers/sim_session.h"
#include "support/free_port.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"

using TStateMap = QMap<QString, QString>;

// Each command of zeqio-cli against a simulated TR4-LW on a pseudo-terminal
// and on TCP: its main path, checked against the simulator's own state, and
// the errors a script branches on.
class TstCliCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void readJsonIsTheSimulatorsState();
    void readCsvMatchesJson();
    void readOverTcp();
    void readAgreesWithMbpoll();
    void failures_data();
    void failures();
    void busyPortNamesItsHolder();
    void verboseJsonKeepsStdoutJson();
    void rangeRefusalIsSaidOnce();
    void oddAnswersOfAFakeController_data();
    void oddAnswersOfAFakeController();
    void heldPortIsRefusedWhoeverHoldsIt_data();
    void heldPortIsRefusedWhoeverHoldsIt();
    void writeIsEchoedAndStored();
    void setSwitchesAnOutput();
    void sendShowsTheAnswer();
    void profileApplyThenReadEqualsTheProfile();
    void portsListsInItsFormat();
    void searchFindsTheAddressInRange();
    void ioWatchFollowsUntilInterrupted();
    void ioFailedReadIsNoSuccess();
    void ioWatchEndsWhenItsPortGoes();
    void ioSaysWhatTheMetersSay();
    void chineseCaptionsSameKeys();
    void readRefusedOrUnanswered_data();
    void readRefusedOrUnanswered();
    void readTextColumns_data();
    void readTextColumns();
    void wordsACommandDoesNotTakeAreRefused_data();
    void wordsACommandDoesNotTakeAreRefused();

private:
    QStringList line() const { return {QStringLiteral("--port"), m_sim.serialPath(), QStringLiteral("--kind"), QStringLiteral("13"), QStringLiteral("--lang"), QStringLiteral("en")}; }
    QJsonObject readJson(const QStringList &where);
    QString simText(int first, int count);

    SimProcess m_sim;
    QTemporaryDir m_dir;
};

void TstCliCommands::initTestCase() {
    QVERIFY2(m_sim.start({QStringLiteral("--no-udp"), QStringLiteral("--tcp-port"), QStringLiteral("0")}), qPrintable(m_sim.errorString()));
}

void TstCliCommands::cleanupTestCase() { m_sim.stop(); }

QJsonObject TstCliCommands::readJson(const QStringList &where) {
    const CliResult r = runCli(QStringList{QStringLiteral("read")} + where + QStringList{QStringLiteral("--json")});
    if (r.exitCode != 0) qWarning("%s", r.err.constData());
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &e);
    if (e.error != QJsonParseError::NoError) qWarning("stdout is not only JSON: %s", r.out.constData());
    return doc.object();
}

// The zero-terminated UTF-8 text in the simulator's registers.
QString TstCliCommands::simText(int first, int count) {
    const QStringList w = m_sim.request(QStringLiteral("get hr %1 %2").arg(first).arg(count)).split(QLatin1Char(' '));
    QByteArray bytes;
    for (int i = 2; i < w.size(); ++i) bytes += char(w[i].toInt() >> 8) + QByteArray(1, char(w[i].toInt() & 0xFF));
    return QString::fromUtf8(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')));
}

void TstCliCommands::readJsonIsTheSimulatorsState() {
    QVERIFY(simDo(m_sim, {QStringLiteral("di 3 on"), QStringLiteral("do 2 on")}));
    const QJsonObject o = readJson(line());
    const QJsonObject rows = o.value(QStringLiteral("rows")).toObject();
    QCOMPARE(o.value(QStringLiteral("kind")).toInt(), 13);
    QCOMPARE(rows.value(QStringLiteral("cxMultiEditorRowDevname")).toString(), simText(4232, 16));
    QCOMPARE(rows.value(QStringLiteral("cxMultiEditorRowmodbusaddr")).toString(), QStringLiteral("1"));
    const QJsonObject io = o.value(QStringLiteral("io")).toObject();
    QCOMPARE(io.value(QStringLiteral("DI-3")).toBool(), true);
    QCOMPARE(io.value(QStringLiteral("DI-1")).toBool(), false);
    QCOMPARE(io.value(QStringLiteral("DO-2")).toBool(), true);
    QVERIFY(!o.value(QStringLiteral("softwareVersion")).toString().isEmpty());
    // Keys do not follow the language; captions do.
    const QJsonObject zh = readJson(QStringList(line().mid(0, 4)) << QStringLiteral("--lang") << QStringLiteral("zh"));
    QCOMPARE(zh.value(QStringLiteral("rows")).toObject().keys(), rows.keys());
    QVERIFY(simDo(m_sim, {QStringLiteral("di 3 off"), QStringLiteral("do 2 off")}));
}

void TstCliCommands::readCsvMatchesJson() {
    const QJsonObject rows = readJson(line()).value(QStringLiteral("rows")).toObject();
    const CliResult r = runCli(QStringList{QStringLiteral("read")} + line() + QStringList{QStringLiteral("--csv")});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("name,cell,caption,value,unit"));
    int compared = 0;
    for (const QString &l : lines.mid(1)) {
        // Values with commas come quoted; the rows compared here have none.
        const QStringList f = l.split(QLatin1Char(','));
        if (!rows.contains(f[0]) || l.contains(QLatin1Char('"'))) continue;
        const QJsonValue v = rows.value(f[0]);
        QCOMPARE(f[4 - 1], v.isArray() ? v.toArray().at(f[1].toInt()).toString() : v.toString());
        ++compared;
    }
    QVERIFY(compared > 10);
}

void TstCliCommands::readOverTcp() {
    const QJsonObject o = readJson({QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--tcp-port"),
                                    QString::number(m_sim.tcpPort()), QStringLiteral("--kind"), QStringLiteral("13")});
    QCOMPARE(o.value(QStringLiteral("rows")).toObject().value(QStringLiteral("cxMultiEditorRowDevname")).toString(), simText(4232, 16));
}

void TstCliCommands::readAgreesWithMbpoll() {
    const QJsonObject rows = readJson(line()).value(QStringLiteral("rows")).toObject();
    // An independent master reads the address register and the name's first registers.
    QProcess mb;
    mb.start(QStringLiteral("mbpoll"), {QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"), QStringLiteral("9600"),
                                        QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-a"), QStringLiteral("1"),
                                        QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-0"), QStringLiteral("-r"),
                                        QStringLiteral("177"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-1"),
                                        m_sim.serialPath()});
    QVERIFY(mb.waitForFinished(10000));
    const QString out = QString::fromUtf8(mb.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("[177]: \t%1").arg(rows.value(QStringLiteral("cxMultiEditorRowmodbusaddr")).toString())), qPrintable(out));
}

void TstCliCommands::failures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("simBefore");  // commands separated by "; ", undone after the run
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    const QString port = QStringLiteral("@PORT");
    QTest::newRow("no answer") << QStringList{QStringLiteral("read"), port, QStringLiteral("--timeout"), QStringLiteral("300")}
                               << "quiet on" << 2 << "No answer from address 1";
    // The controller at the other end refuses every write.
    QTest::newRow("controller refuses the write")
        << QStringList{QStringLiteral("write"), port, QStringLiteral("Devname=x")} << "unplug 0 faulty; wait 1" << 1
        << "Not written (the controller refused it): Device Name";
    // Nothing listens there: the network is not to be had, no controller was asked.
    QTest::newRow("unreachable host")
        << QStringList{QStringLiteral("read"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--tcp-port"),
                       QString::number(freeTcpPort()), QStringLiteral("--kind"), QStringLiteral("13"), QStringLiteral("--lang"), QStringLiteral("en")}
        << "" << 3 << "Cannot connect to 127.0.0.1:";
    QTest::newRow("missing port") << QStringList{QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("/dev/ttyNONE9"), QStringLiteral("--kind"), QStringLiteral("13")}
                                  << "" << 3 << "not available";
    QTest::newRow("no kind") << QStringList{QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("/dev/null")} << "" << 4 << "--kind is needed";
    QTest::newRow("unknown command") << QStringList{QStringLiteral("reed")} << "" << 4 << "unknown command";
    QTest::newRow("not a number") << QStringList{QStringLiteral("write"), port, QStringLiteral("modbusaddr=abc")} << "" << 1 << "\"abc\" cannot be written";
    QTest::newRow("unknown row") << QStringList{QStringLiteral("write"), port, QStringLiteral("Nosuch=1")} << "" << 1 << "No row Nosuch";
    QTest::newRow("range check refuses") << QStringList{QStringLiteral("write"), port, QStringLiteral("modbusaddr=300")} << "" << 1 << "\"300\" cannot be written";
    QTest::newRow("write to nobody") << QStringList{QStringLiteral("write"), port, QStringLiteral("--timeout"), QStringLiteral("300"), QStringLiteral("Devname=x")}
                                     << "quiet on" << 2 << "No answer";
    QTest::newRow("no such profile") << QStringList{QStringLiteral("profile"), QStringLiteral("apply"), QStringLiteral("/nonexistent.json"), port} << "" << 1 << "nonexistent";
    QTest::newRow("no such output") << QStringList{QStringLiteral("set"), port, QStringLiteral("DO-7=on")} << "" << 1 << "No output DO-7";
    QTest::newRow("bad hex") << QStringList{QStringLiteral("send"), port, QStringLiteral("01 0G")} << "" << 1 << "";
    QTest::newRow("baud off the list") << QStringList{QStringLiteral("write"), port, QStringLiteral("485Param=96000,EVEN,8,1")}
                                       << "" << 1 << "not one of 300, 600";
    QTest::newRow("write without =") << QStringList{QStringLiteral("write"), port, QStringLiteral("Devname")} << "" << 4 << "no NAME=VALUE";
    QTest::newRow("extra word") << QStringList{QStringLiteral("io"), port, QStringLiteral("now")} << "" << 4 << "unexpected \"now\"";
    QTest::newRow("host by name") << QStringList{QStringLiteral("read"), QStringLiteral("--host"), QStringLiteral("localhost"), QStringLiteral("--kind"), QStringLiteral("13")}
                                  << "" << 4 << "dotted IPv4";
    QTest::newRow("connection refused, in English")
        << QStringList{QStringLiteral("read"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--tcp-port"), QStringLiteral("1"),
                       QStringLiteral("--kind"), QStringLiteral("13"), QStringLiteral("--lang"), QStringLiteral("en")}
        << "" << 3 << "refused the connection (nothing listens at that TCP port) (socket code 10061)";
}

void TstCliCommands::failures() {
    QFETCH(QStringList, args);
    QFETCH(QString, simBefore);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const int at = int(args.indexOf(QStringLiteral("@PORT")));
    if (at >= 0) args = args.mid(0, at) + line() + args.mid(at + 1);
    const QStringList before = simBefore.split(QStringLiteral("; "), Qt::SkipEmptyParts);
    if (!before.isEmpty()) QVERIFY(simDo(m_sim, before));
    const CliResult r = runCli(args);
    // A controller that refused everything is plugged anew; a quiet one speaks again.
    if (!before.isEmpty())
        QVERIFY(simDo(m_sim, {before.first().startsWith(QLatin1String("unplug")) ? QStringLiteral("unplug 0") : QStringLiteral("quiet off"),
                              QStringLiteral("wait 1")}));
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.text())));
    QVERIFY2(QString::fromUtf8(r.err).contains(said), qPrintable(r.text()));
    // In the language asked for: no text of the link's own left untranslated.
    QVERIFY2(!r.err.contains("错误"), r.err.constData());
    // Errors go to stderr only.
    if (args.value(0) != QLatin1String("send")) QVERIFY2(r.out.isEmpty(), r.out.constData());
}

namespace {

QByteArray withCrc(QByteArray frame) {
    quint16 crc = 0xFFFF;
    for (char c : frame) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

}  // namespace

// A controller on a pseudo-terminal that answers each request by its
// function code with a fixed frame: an error answer to a write is a
// refusal, not silence; an answer that does not fit the typed request is
// still shown by `send`, marked.
void TstCliCommands::oddAnswersOfAFakeController_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("answers");  // function code, then the answer without CRC; ";" between
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("set refused") << QStringList{QStringLiteral("set"), QStringLiteral("--kind"), QStringLiteral("13"), QStringLiteral("DO-2=on")}
                                 << QByteArray("01:01010100;05:018504") << 1 << QByteArray();
    QTest::newRow("send, an answer of another function")
        << QStringList{QStringLiteral("send"), QStringLiteral("--crc"), QStringLiteral("01 03 00 B4 00 01")}
        << QByteArray("03:0104020007") << 2 << QByteArray("01 04 02 00 07");
}

void TstCliCommands::oddAnswersOfAFakeController() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, answers);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QMap<quint8, QByteArray> byFunction;
    for (const QByteArray &a : answers.split(';'))
        byFunction.insert(quint8(a.left(2).toUInt(nullptr, 16)), withCrc(QByteArray::fromHex(a.mid(3))));
    PtyPair pty;
    QVERIFY(pty.isValid());
    QProcess cli;
    startCli(cli, args + QStringList{QStringLiteral("--port"), pty.slavePath(), QStringLiteral("--lang"), QStringLiteral("en"),
                                     QStringLiteral("--timeout"), QStringLiteral("300")});
    QVERIFY(cli.waitForStarted());
    while (!cli.waitForFinished(1)) {
        const QByteArray request = pty.readUntilQuiet(5, 50);
        if (request.size() >= 2 && byFunction.contains(quint8(request.at(1)))) pty.write(byFunction.value(quint8(request.at(1))));
    }
    const QByteArray err = cli.readAllStandardError();
    QVERIFY2(cli.exitCode() == exitCode, err.constData());
    const QByteArray stdOut = cli.readAllStandardOutput();
    QVERIFY2(stdOut.contains(out), stdOut.constData());
    if (!out.isEmpty()) QVERIFY2(stdOut.contains("does not fit"), stdOut.constData());
}

void TstCliCommands::busyPortNamesItsHolder() {
    QSerialPort holder(m_sim.serialPath());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    const CliResult r = runCli(QStringList{QStringLiteral("read")} + line());
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.text().contains(QStringLiteral("in use by")) && r.text().contains(QString::number(QCoreApplication::applicationPid())),
             qPrintable(r.text()));
}

// A script reads the JSON from stdout while it watches the traffic: the
// frames go to stderr, never into the document.
void TstCliCommands::verboseJsonKeepsStdoutJson() {
    const CliResult r = runCli(QStringList{QStringLiteral("read")} + line() + QStringList{QStringLiteral("--json"), QStringLiteral("--verbose")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &e);
    QVERIFY2(e.error == QJsonParseError::NoError, r.out.constData());
    QCOMPARE(doc.object().value(QStringLiteral("kind")).toInt(), 13);
    // The device name's read, as it went out, CRC included.
    QVERIFY2(r.err.contains("01 03 10 88 00 10 C0 EC"), r.err.constData());
    QVERIFY(!r.out.contains("01 03 10 88"));
}

// The tool's own range check refuses before anything goes out: the refusal
// is said once, nothing counts as written, and the controller keeps its value.
void TstCliCommands::rangeRefusalIsSaidOnce() {
    const QString before = m_sim.request(QStringLiteral("get hr 177 1"));
    const CliResult r = runCli(QStringList{QStringLiteral("write")} + line() + QStringList{QStringLiteral("modbusaddr=300")});
    QVERIFY2(r.exitCode == 1, qPrintable(r.text()));
    const QString err = QString::fromUtf8(r.err);
    QCOMPARE(err.count(QStringLiteral("\"300\" cannot be written (not a whole number from 1 to 253)")), 1);
    QVERIFY2(!err.contains(QStringLiteral("rows written")), qPrintable(err));
    QCOMPARE(m_sim.request(QStringLiteral("get hr 177 1")), before);
}

// A holder found by the system's own record of open files: no lock file, a
// path other than the one the holder opened (a link to it, or the device
// behind the link), and the holder named with its PID.
void TstCliCommands::heldPortIsRefusedWhoeverHoldsIt_data() {
    QTest::addColumn<bool>("holderIsCli");
    QTest::addColumn<bool>("holderViaLink");
    QTest::newRow("a program without a lock, asked by a link") << false << false;
    QTest::newRow("another zeqio-cli on the link, asked by the device") << true << true;
}

void TstCliCommands::heldPortIsRefusedWhoeverHoldsIt() {
    QFETCH(bool, holderIsCli);
    QFETCH(bool, holderViaLink);
    const QString link = m_dir.filePath(QStringLiteral("jig"));
    QFile::remove(link);
    QVERIFY(QFile::link(m_sim.serialPath(), link));
    const QString held = holderViaLink ? link : m_sim.serialPath();
    const QString asked = holderViaLink ? m_sim.serialPath() : link;
    QProcess holder;
    QByteArray name;
    if (holderIsCli) {
        startCli(holder, QStringList{QStringLiteral("io"), QStringLiteral("--watch"), QStringLiteral("--port"), held,
                                     QStringLiteral("--kind"), QStringLiteral("13")});
        QVERIFY(holder.waitForReadyRead(10000));  // its first line: the port is open
        name = "zeqio-cli";
    } else {
        holder.setStandardInputFile(held);
        holder.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(holder.waitForStarted());
        name = "sleep";
    }
    QStringList where = line();
    where[1] = asked;
    const CliResult r = runCli(QStringList{QStringLiteral("read")} + where);
    const qint64 pid = holder.processId();
    holder.kill();
    holder.waitForFinished();
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains("in use by " + name + " (PID " + QByteArray::number(pid) + ")"), r.err.constData());
    // Free again, the link is a port like the device, by a relative path too.
    where[1] = QStringLiteral("jig");
    const CliResult free = runCliIn(m_dir.path(), QStringList{QStringLiteral("read"), QStringLiteral("--json")} + where);
    QVERIFY2(free.exitCode == 0, qPrintable(free.text()));
}

void TstCliCommands::writeIsEchoedAndStored() {
    const CliResult r = runCli(QStringList{QStringLiteral("write")} + line() + QStringList{QStringLiteral("Devname=Bench-7")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QCOMPARE(simText(4232, 16), QStringLiteral("Bench-7"));
}

void TstCliCommands::setSwitchesAnOutput() {
    CliResult r = runCli(QStringList{QStringLiteral("set")} + line() + QStringList{QStringLiteral("DO-3=on")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QCOMPARE(m_sim.request(QStringLiteral("get coils")), QStringLiteral("coils 0 0 1 0"));
    r = runCli(QStringList{QStringLiteral("io")} + line() + QStringList{QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(r.out).object().value(QStringLiteral("io")).toObject().value(QStringLiteral("DO-3")).toBool(), true);
    r = runCli(QStringList{QStringLiteral("set")} + line() + QStringList{QStringLiteral("DO-3=off")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(m_sim.request(QStringLiteral("get coils")), QStringLiteral("coils 0 0 0 0"));
}

void TstCliCommands::sendShowsTheAnswer() {
    // Read register 177, the address: 01 03 00 B1 00 01 and its CRC.
    const CliResult r = runCli({QStringLiteral("send"), QStringLiteral("--port"), m_sim.serialPath(), QStringLiteral("--crc"), QStringLiteral("0103 00B1 0001")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QVERIFY2(QString::fromUtf8(r.out).remove(QLatin1Char(' ')).toUpper().contains(QStringLiteral("01030200")), r.out.constData());
}

void TstCliCommands::profileApplyThenReadEqualsTheProfile() {
    const QString path = m_dir.filePath(QStringLiteral("bench.json"));
    CliResult r = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("save"), path} + line());
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    r = runCli(QStringList{QStringLiteral("write")} + line() + QStringList{QStringLiteral("Devname=Changed")});
    QCOMPARE(r.exitCode, 0);
    r = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("diff"), path} + line());
    QCOMPARE(r.exitCode, 1);  // rows differ
    QVERIFY2(r.out.contains("cxMultiEditorRowDevname") && r.out.contains("Changed"), r.out.constData());
    // The name identifies the controller: the window leaves it unticked, and so does apply.
    r = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("apply"), path} + line());
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QCOMPARE(simText(4232, 16), QStringLiteral("Changed"));
    r = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("apply"), path, QStringLiteral("--include-identity")} + line());
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray saved = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("rows")).toArray();
    const QJsonObject rows = readJson(line() << QStringLiteral("--show-passwords")).value(QStringLiteral("rows")).toObject();
    QVERIFY(saved.size() > 10);
    for (const QJsonValue &v : saved) {
        const QJsonObject row = v.toObject();
        const QJsonArray values = row.value(QStringLiteral("values")).toArray();
        const QJsonValue now = rows.value(row.value(QStringLiteral("row")).toString());
        QCOMPARE(now.isArray() ? now.toArray() : QJsonArray{now}, values);
    }
    // A file that is no profile is refused whole.
    const QString junk = m_dir.filePath(QStringLiteral("junk.json"));
    QFile j(junk);
    QVERIFY(j.open(QIODevice::WriteOnly) && j.write("{\"rows\": 5}") > 0);
    j.close();
    r = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("apply"), junk} + line());
    QCOMPARE(r.exitCode, 1);
}

void TstCliCommands::portsListsInItsFormat() {
    // Pseudo-terminals are no serial ports to the system: only the format is checked.
    const CliResult r = runCli({QStringLiteral("ports"), QStringLiteral("--csv")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("port,description,manufacturer,vid,pid,serial,held-by"));
    for (const QString &l : lines.mid(1)) QVERIFY2(l.startsWith(QStringLiteral("/dev/")), qPrintable(l));
}

void TstCliCommands::searchFindsTheAddressInRange() {
    QVERIFY(simDo(m_sim, {QStringLiteral("set hr 4232 0x5350 0x2D39 0")}));  // "SP-9"
    const QStringList port{QStringLiteral("search"), QStringLiteral("--port"), m_sim.serialPath(), QStringLiteral("--lang"), QStringLiteral("en")};
    CliResult r = runCli(port + QStringList{QStringLiteral("--from"), QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("2")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QCOMPARE(QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList{QStringLiteral("1  SP-9")});
    r = runCli(port + QStringList{QStringLiteral("--from"), QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("2"), QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    const QJsonObject found = QJsonDocument::fromJson(r.out.trimmed()).object();
    QCOMPARE(found.value(QStringLiteral("address")).toString(), QStringLiteral("1"));
    QCOMPARE(found.value(QStringLiteral("name")).toString(), QStringLiteral("SP-9"));
    // A range without it finds nothing, and says so.
    r = runCli(port + QStringList{QStringLiteral("--from"), QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("3")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.out.isEmpty() && r.err.contains("No controller found"), qPrintable(r.text()));
}

void TstCliCommands::ioWatchFollowsUntilInterrupted() {
    QProcess proc;
    startCli(proc, QStringList{QStringLiteral("io")} + line() + QStringList{QStringLiteral("--watch"), QStringLiteral("--interval"), QStringLiteral("100")});
    QVERIFY(proc.waitForStarted());
    QByteArray out;
    const auto waitFor = [&](const QByteArray &text) {
        QDeadlineTimer deadline(10000);
        while (!out.contains(text) && !deadline.hasExpired() && proc.state() == QProcess::Running) {
            proc.waitForReadyRead(100);
            out += proc.readAllStandardOutput();
        }
        return out.contains(text);
    };
    QVERIFY2(waitFor("DI-2=off"), out.constData());
    QVERIFY(simDo(m_sim, {QStringLiteral("di 2 on")}));
    QVERIFY2(waitFor("DI-2=on"), out.constData());
    ::kill(pid_t(proc.processId()), SIGINT);
    QVERIFY(proc.waitForFinished(5000));
    QVERIFY(simDo(m_sim, {QStringLiteral("di 2 off")}));
    out += proc.readAllStandardOutput();
    const QByteArray err = proc.readAllStandardError();
    QVERIFY2(proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0, err.constData());
    // Each line a time and the state; the summary on stderr.
    static const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  DI-1=o"));
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
    for (const QString &l : lines) QVERIFY2(stamped.match(l).hasMatch(), qPrintable(l));
    QVERIFY2(err.contains(QByteArray::number(lines.size()) + " reads, 0 failed."), err.constData());
}

void TstCliCommands::ioFailedReadIsNoSuccess() {
    // A TR8 asked as a TR4: it refuses the analog blocks, and what they would
    // show was never read.
    SimProcess tr8;
    QVERIFY2(tr8.start({QStringLiteral("--no-udp"), QStringLiteral("--no-tcp"), QStringLiteral("--kind"), QStringLiteral("11")}),
             qPrintable(tr8.errorString()));
    CliResult r = runCli({QStringLiteral("io"), QStringLiteral("--port"), tr8.serialPath(), QStringLiteral("--kind"), QStringLiteral("13"),
                          QStringLiteral("--lang"), QStringLiteral("en")});
    QVERIFY2(r.exitCode == 1, qPrintable(r.text()));
    // Each refused block named, as `read` names it.
    QVERIFY2(r.out.isEmpty() &&
                 r.err.contains("The controller refused: the temperature inputs (exception 02, illegal data address), "
                                "the voltage inputs (exception 02, illegal data address)"),
             qPrintable(r.text()));

    // A watch whose controller falls silent ends as a failure, with the count.
    QProcess proc;
    startCli(proc, QStringList{QStringLiteral("io")} + line() +
                       QStringList{QStringLiteral("--watch"), QStringLiteral("--interval"), QStringLiteral("100"), QStringLiteral("--timeout"), QStringLiteral("200")});
    QVERIFY(proc.waitForStarted() && proc.waitForReadyRead(10000));
    QVERIFY(simDo(m_sim, {QStringLiteral("quiet on")}));
    // Interrupted once a read has gone unanswered, however long that takes.
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += proc.readAllStandardError()).contains("No answer from address 1"), 10000);
    ::kill(pid_t(proc.processId()), SIGINT);
    QVERIFY(proc.waitForFinished(10000));
    QVERIFY(simDo(m_sim, {QStringLiteral("quiet off")}));
    err += proc.readAllStandardError();
    QVERIFY2(proc.exitCode() == 2 && err.contains("No answer from address 1") && !err.contains(" 0 failed"), err.constData());
}

// The port vanishes under a watch (its simulator ends): the watch says so
// and ends by itself, port unavailable, instead of failing every read.
void TstCliCommands::ioWatchEndsWhenItsPortGoes() {
    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")}));
    QStringList where = line();
    where[1] = sim.serialPath();
    QProcess watch;
    startCli(watch, QStringList{QStringLiteral("io"), QStringLiteral("--watch"), QStringLiteral("--interval"), QStringLiteral("100")} + where);
    QVERIFY(watch.waitForReadyRead(10000));
    sim.stop();
    QVERIFY(watch.waitForFinished(30000));
    const QByteArray err = watch.readAllStandardError();
    QVERIFY2(watch.exitCode() == 3, err.constData());
    QVERIFY2(err.contains("was lost"), err.constData());
}

// The IO page's values under the meters' captions, not their widgets'
// names; no version keys the IO page never reads.
void TstCliCommands::ioSaysWhatTheMetersSay() {
    CliResult r = runCli(QStringList{QStringLiteral("io")} + line());
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QVERIFY2(!r.out.contains("Ab120Meter") && !r.out.contains("AbThermometer") && r.out.contains(" V"), r.out.constData());
    r = runCli(QStringList{QStringLiteral("io"), QStringLiteral("--json")} + line());
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    for (const QString &key : o.keys())
        QVERIFY2(!(o.value(key).isString() && o.value(key).toString().isEmpty()), qPrintable(key));
}

void TstCliCommands::chineseCaptionsSameKeys() {
    const auto captions = [this](const QString &lang) {
        QStringList args = QStringList{QStringLiteral("read")} + line() + QStringList{QStringLiteral("--csv")};
        args[args.indexOf(QStringLiteral("en"))] = lang;
        const CliResult r = runCli(args);
        QMap<QString, QString> out;
        for (const QString &l : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1)) {
            const QStringList f = l.split(QLatin1Char(','));
            out.insert(f[0] + QLatin1Char('/') + f[1], f[2]);
        }
        return out;
    };
    const QMap<QString, QString> en = captions(QStringLiteral("en"));
    const QMap<QString, QString> zh = captions(QStringLiteral("zh"));
    QCOMPARE(zh.keys(), en.keys());
    QCOMPARE(zh.value(QStringLiteral("cxMultiEditorRowDevname/0")), QStringLiteral("设备名称"));
    QVERIFY(en.value(QStringLiteral("cxMultiEditorRowDevname/0")) != QStringLiteral("设备名称"));
    // The text form shows the captions too, the versions' included.
    QStringList args = QStringList{QStringLiteral("read")} + line();
    args[args.indexOf(QStringLiteral("en"))] = QStringLiteral("zh");
    const CliResult r = runCli(args);
    const QString text = QString::fromUtf8(r.out);
    QVERIFY2(r.exitCode == 0 && text.contains(QStringLiteral("设备名称")) && text.contains(QRegularExpression(QStringLiteral("MCU软件版本 +V"))), qPrintable(r.text()));
}

void TstCliCommands::readRefusedOrUnanswered_data() {
    QTest::addColumn<QStringList>("simFaults");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("exitCode");
    // JSON key -> the state it must carry ("refused" with exception 02, or "unanswered").
    QTest::addColumn<TStateMap>("states");
    QTest::addColumn<QStringList>("said");
    using M = TStateMap;
    QTest::newRow("outputs, versions and name refused")
        << QStringList{"--refuse-at", "0,180,181,4232"} << "en" << 1
        << M{{"DO-1", "refused"}, {"DO-4", "refused"}, {"softwareVersion", "refused"}, {"hardwareVersion", "refused"},
             {"cxMultiEditorRowDevname", "refused"}}
        << QStringList{"Refused by the controller: the outputs DO-1…4 (exception 02, illegal data address)",
                       "the software version", "the hardware version", "the device name of the IO page",
                       "The controller refused: "};
    QTest::newRow("clock and a logic command refused, in Chinese")
        << QStringList{"--refuse-at", "106,154"} << "zh" << 1 << M{{"clock", "refused"}, {"logic4", "refused"}}
        << QStringList{"控制器拒绝：时钟（异常 02，非法数据地址）", "逻辑命令 4", "控制器拒绝读取："};
    QTest::newRow("inputs unanswered") << QStringList{"--silent-at", "32"} << "en" << 2 << M{{"DI-1", "unanswered"}, {"DI-4", "unanswered"}}
                                       << QStringList{"No answer for: the inputs DI-1…4"};
    QTest::newRow("refused and unanswered") << QStringList{"--refuse-at", "0", "--silent-at", "106"} << "en" << 2
                                            << M{{"DO-2", "refused"}, {"clock", "unanswered"}}
                                            << QStringList{"The controller refused: the outputs DO-1…4", "No answer for: the clock"};
}

// A point the controller refused or did not answer is never printed as a
// value: null in JSON with its state beside it, left out of text and CSV; the
// exit code says which, even when the rest was read.
void TstCliCommands::readRefusedOrUnanswered() {
    QFETCH(QStringList, simFaults);
    QFETCH(QString, lang);
    QFETCH(int, exitCode);
    QFETCH(TStateMap, states);
    QFETCH(QStringList, said);
    SimProcess sim;
    QVERIFY2(sim.start(QStringList{"--no-udp", "--no-tcp"} + simFaults), qPrintable(sim.errorString()));
    const QStringList where{"--port", sim.serialPath(), "--kind", "13", "--lang", lang};

    const CliResult json = runCli(QStringList{"read", "--json"} + where);
    QVERIFY2(json.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(json.exitCode).arg(json.text())));
    for (const QString &text : said) QVERIFY2(QString::fromUtf8(json.err).contains(text), qPrintable(text + "\n" + json.err));
    // Refused is not unanswered: a refusal is never counted as "no answer".
    if (exitCode == 1) QVERIFY2(!json.err.contains("no answer") && !json.err.contains("无应答"), json.err.constData());
    const QJsonObject o = QJsonDocument::fromJson(json.out).object();
    QVERIFY(!o.isEmpty());
    const QJsonObject stateOf = o.value("states").toObject();
    const QJsonObject rows = o.value("rows").toObject(), io = o.value("io").toObject();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        const QJsonValue value = rows.contains(it.key()) ? rows.value(it.key()) : io.contains(it.key()) ? io.value(it.key()) : o.value(it.key());
        QVERIFY2(value.isNull(), qPrintable(it.key()));
        const QJsonObject s = stateOf.value(it.key()).toObject();
        QCOMPARE(s.value("state").toString(), it.value());
        if (it.value() == "refused") QCOMPARE(s.value("exception").toInt(), 2);
        else QVERIFY(!s.contains("exception"));
    }
    // What was read is there all the same.
    QCOMPARE(rows.value("cxMultiEditorRowmodbusaddr").toString(), QStringLiteral("1"));
    QVERIFY(!stateOf.contains("cxMultiEditorRowmodbusaddr"));

    const CliResult csv = runCli(QStringList{"read", "--csv"} + where);
    QCOMPARE(csv.exitCode, exitCode);
    const CliResult text = runCli(QStringList{"read"} + where);
    QCOMPARE(text.exitCode, exitCode);
    QVERIFY(csv.out.contains("cxMultiEditorRowmodbusaddr,0,"));
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        QVERIFY2(!csv.out.contains(it.key().toUtf8() + ','), qPrintable(it.key()));
        QVERIFY2(!text.out.contains(it.key().toUtf8() + '='), qPrintable(it.key()));
    }
    // The refused versions print no caption without a value.
    if (states.contains("softwareVersion")) QVERIFY2(!text.out.contains("MCU Software Version"), text.out.constData());
}

namespace {
// Terminal columns of a text: the Han characters and full-width forms of the
// Chinese captions take two.
int columnsOf(const QString &text) {
    int n = 0;
    for (const char32_t c : text.toUcs4()) n += (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFF60) ? 2 : 1;
    return n;
}
}  // namespace

void TstCliCommands::readTextColumns_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("English") << "en";
    QTest::newRow("Chinese") << "zh";
}

// The text form lines its values up in one column whatever the captions'
// script (a CJK character takes two columns), never glues a value to a long
// caption, tells the two voltage inputs apart, and prints the clock and the
// logic commands it read.
void TstCliCommands::readTextColumns() {
    QFETCH(QString, lang);
    QStringList args = QStringList{"read"} + line();
    args[args.indexOf("en")] = lang;
    const CliResult r = runCli(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    QMap<int, int> columns;  // column where the value starts -> lines
    QStringList voltageCaptions;
    // An empty value (a row the controller keeps empty) still has its column.
    // Captions may hold a double space themselves; values hold none.
    const QRegularExpression gap(QStringLiteral("^(.*\\S)( {2,})((?:\\S| (?! ))*)$"));
    for (const QString &l : lines) {
        const QRegularExpressionMatch m = gap.match(l);
        QVERIFY2(m.hasMatch(), qPrintable("value glued to its caption: " + l));
        const QString caption = m.captured(1);
        // The voltage inputs: their values carry the unit.
        if (m.captured(3).endsWith(" V")) voltageCaptions << caption.trimmed();
        if (columnsOf(caption) <= 40) ++columns[columnsOf(caption) + m.captured(2).size()];
    }
    QVERIFY2(columns.size() == 1, qPrintable(r.out));
    QCOMPARE(voltageCaptions.size(), 2);
    QVERIFY2(voltageCaptions[0] != voltageCaptions[1], qPrintable(voltageCaptions.join(" | ")));
    const QString clock = lang == "zh" ? QStringLiteral("时钟") : QStringLiteral("the clock");
    QVERIFY2(QString::fromUtf8(r.out).contains(QRegularExpression(clock + QStringLiteral(" +20\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"))), r.out.constData());
    const QString logic = lang == "zh" ? QStringLiteral("逻辑命令 %1") : QStringLiteral("logic command %1");
    for (int n = 1; n <= 8; ++n) QVERIFY2(r.out.contains(logic.arg(n).toUtf8()), qPrintable(logic.arg(n)));
}

QTEST_GUILESS_MAIN(TstCliCommands)
#include "tst_cli_commands.moc"

void TstCliCommands::wordsACommandDoesNotTakeAreRefused_data() {
    QTest::addColumn<QStringList>("args");  // a command line that works as it is, then the stray word
    QTest::addColumn<QString>("said");
    const QString port = QStringLiteral("@PORT");
    const QString profile = m_dir.filePath(QStringLiteral("words.json"));
    const QString image = m_dir.filePath(QStringLiteral("words.bin"));
    QTest::newRow("read") << QStringList{"read", port, "--json", "extra"} << "unexpected \"extra\"";
    QTest::newRow("io") << QStringList{"io", port, "extra"} << "unexpected \"extra\"";
    QTest::newRow("regs read") << QStringList{"regs", "read", "--start", "180", port, "extra"} << "unexpected \"extra\"";
    QTest::newRow("regs watch") << QStringList{"regs", "watch", "--start", "180", port, "extra"} << "unexpected \"extra\"";
    QTest::newRow("profile diff") << QStringList{"profile", "diff", profile, "extra", port} << "unexpected \"extra\"";
    QTest::newRow("profile save") << QStringList{"profile", "save", profile, "extra", port} << "unexpected \"extra\"";
    QTest::newRow("line") << QStringList{"line", "--profile", profile, "--first-address", "10", "--max-units", "1", port, "extra"}
                          << "unexpected \"extra\"";
    QTest::newRow("upgrade") << QStringList{"upgrade", "--port", "@PATH", image, "extra", "--power-up-ms", "300"} << "unexpected \"extra\"";
    QTest::newRow("search") << QStringList{"search", port, "--from", "1", "--to", "2", "extra"} << "unexpected \"extra\"";
    QTest::newRow("ports") << QStringList{"ports", "extra"} << "unexpected \"extra\"";
    QTest::newRow("monitor") << QStringList{"monitor", "--port", "@PATH", "--for", "1", "extra"} << "unexpected \"extra\"";
    // The commands that take words of their own say what the stray one is not.
    QTest::newRow("write") << QStringList{"write", port, "Devname=ZEQ-TR4-LW", "extra"} << "\"extra\" is no NAME=VALUE";
    QTest::newRow("set") << QStringList{"set", port, "DO-1=off", "extra"} << "\"extra\" is no DO-N=on|off";
}

// A word the command does not take is a usage error before anything is done:
// a script whose stray word was ignored would be told the work was done as
// it asked. Each line works without its last word.
void TstCliCommands::wordsACommandDoesNotTakeAreRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    const QString profile = m_dir.filePath(QStringLiteral("words.json"));
    if (!QFile::exists(profile)) {
        const CliResult saved = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("save"), profile} + line());
        QVERIFY2(saved.exitCode == 0, qPrintable(saved.text()));
    }
    QFile image(m_dir.filePath(QStringLiteral("words.bin")));
    QVERIFY(image.open(QIODevice::WriteOnly) && image.write(QByteArray(256, '\x5A')) == 256);
    image.close();
    const int at = int(args.indexOf(QStringLiteral("@PORT")));
    if (at >= 0) args = args.mid(0, at) + line() + args.mid(at + 1);
    args.replaceInStrings(QStringLiteral("@PATH"), m_sim.serialPath());
    const QStringList without = args.mid(0, args.indexOf(QStringLiteral("extra"))) + args.mid(args.indexOf(QStringLiteral("extra")) + 1);

    const CliResult r = runCli(args);
    QVERIFY2(r.exitCode == 4, qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.text())));
    QVERIFY2(QString::fromUtf8(r.err).contains(said), qPrintable(r.text()));
    QVERIFY2(r.err.contains("--help"), r.err.constData());
    QVERIFY2(r.out.isEmpty(), r.out.constData());
    // The same line without the stray word is no usage error: the word alone was refused.
    static const QStringList runOn{QStringLiteral("upgrade"), QStringLiteral("line"), QStringLiteral("monitor"), QStringLiteral("watch")};
    if (runOn.contains(args.value(0)) || runOn.contains(args.value(1)))
        return;  // these run on (a bootloader, a line, a bus, a watch): their own tests cover them
    const CliResult plain = runCli(without);
    QVERIFY2(plain.exitCode != 4, qPrintable(plain.text()));
}
