/*
 * Runs the built command-line monitor as a separate process and judges it by its stdout, stderr
 * and exit code. The long test joins a simulated controller, mbpoll as bus master and the monitor
 * as listener, then reads an strace log to see which files were written. The shorter tests need no
 * controller: they start the monitor with chosen arguments, on a pseudo terminal where a port is
 * wanted, and wait for it to end.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include "monitor/bus_join.h"
#include "monitor/frames.h"
#include "support/pty_pair.h"
#include "support/run_until.h"
#include "support/sim_process.h"

namespace {

// The order matters to mbpoll: options first, then the device, then the values to write. With -0
// references count from 0, so 4232 goes out as register 10 88 hex, and -1 polls once instead of
// repeating.
QStringList pollArgs(const QString &device, const QStringList &what, const QStringList &values) {
    return QStringList{"-m", "rtu", "-b", "115200", "-P", "none", "-1", "-0", "-o", "0.3", "-a", "7"} + what +
           QStringList{device} + values;
}

// Empty when mbpoll did its work, else what it said.
QByteArray runMbpoll(const QString &device, const QStringList &what, const QStringList &values = {}) {
    QProcess poll;
    poll.setProcessChannelMode(QProcess::MergedChannels);
    poll.start(QStringLiteral("mbpoll"), pollArgs(device, what, values));
    const bool ended = runUntil([&] { return poll.state() == QProcess::NotRunning; }, 20000);
    const QByteArray said = poll.readAll();
    // The suffix keeps the result non-empty for a timeout or a non-zero exit even when mbpoll
    // printed nothing, since callers compare with an empty array.
    return ended && poll.exitCode() == 0 ? QByteArray() : said + "(mbpoll failed)";
}

// The pid of the one child of `pid` (the program strace runs).
qint64 childOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The file lists pids separated by spaces. An empty list turns into 0, the same result as a
    // file that cannot be opened.
    return f.readAll().trimmed().split(' ').value(0).toLongLong();
}

struct TRun {
    // Stays -1 when the program does not finish in time, which matches none of the exit codes
    // expected below.
    int exit = -1;
    QByteArray out, err;
};

TRun runCli(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(ZEQIO_CLI), args);
    TRun r;
    // On a timeout the output stays empty too, and the QProcess destructor kills the program that
    // is still running.
    if (!p.waitForFinished(30000)) return r;
    r.exit = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

}  // namespace

// zeqio-cli monitor on the test bus: the lines it prints, its statistics,
// its exit codes, and no write of its own ever reaching the port.
class TstCliMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listensAndNeverWrites();
    void exitCodes_data();
    void exitCodes();
    void heldPortIsRefused();
};

void TstCliMonitor::listensAndNeverWrites() {
    SimProcess sim;
    QVERIFY2(sim.start({"--kind", "11", "--address", "7", "--name", "Pump-3", "--no-tcp", "--no-udp"}),
             qPrintable(sim.errorString()));
    TBusJoin bus;
    QVERIFY(bus.toController(sim.serialPath()));
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace"));
    // Every write the monitoring process makes, with the file each fd names.
    QProcess cli;
    // The leak checker cannot run under ptrace.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    cli.setProcessEnvironment(env);
    // strace writes to its own file through -o, so stderr carries the monitor's text. The -y
    // option prints the path beside each descriptor, which the search at the end of the test
    // relies on.
    cli.start(QStringLiteral("strace"), {"-f", "-y", "-e", "trace=write,writev,pwrite64,pwritev,pwritev2", "-o", trace,
                                          QStringLiteral(ZEQIO_CLI), "monitor", "--port", bus.listenerPath(), "--baud",
                                          "115200", "--kinds", "7=11", "--json", "--lang", "en"});
    QByteArray err;
    // Polling must wait for this message, or the first request could pass before the monitor has
    // the port open. An early exit also ends the wait, so the next check can show the error text.
    QVERIFY(runUntil([&] {
        err += cli.readAllStandardError();
        return err.contains("Listening on") || cli.state() == QProcess::NotRunning;
    }, 20000));
    QVERIFY2(err.contains("Listening on"), err.constData());
    QCOMPARE(runMbpoll(bus.masterPath(), {"-t", "4", "-r", "4232", "-c", "16"}), QByteArray());
    // Type 0 with a value writes one coil: reference 2, counted from 0, is the third output.
    QCOMPARE(runMbpoll(bus.masterPath(), {"-t", "0", "-r", "2"}, {"1"}), QByteArray());
    QByteArray out;
    QVERIFY(runUntil([&] {
        out += cli.readAllStandardOutput();
        return out.count('\n') >= 2;
    }, 10000));
    // Ctrl+C ends it with the statistics.
    const qint64 pid = childOf(cli.processId());
    // The signal must go to the monitor, not to strace. A pid of 0 must be stopped here, because
    // kill() would then signal the test's own process group.
    QVERIFY(pid > 0);
    ::kill(pid_t(pid), SIGINT);
    QVERIFY(runUntil([&] { return cli.state() == QProcess::NotRunning; }, 20000));
    out += cli.readAllStandardOutput();
    err += cli.readAllStandardError();
    QVERIFY2(cli.exitCode() == 0, err.constData());

    const QList<QByteArray> lines = out.trimmed().split('\n');
    // Counted after the final read, so this also shows that the closing statistics did not go to
    // stdout.
    QCOMPARE(lines.size(), 2);
    const QJsonObject name = QJsonDocument::fromJson(lines[0]).object();
    QCOMPARE(name.value("request").toString(), hexOf(withCrc("07 03 10 88 00 10")));
    QCOMPARE(name.value("address").toInt(), 7);
    const QJsonObject row = name.value("rows").toArray().first().toObject();
    QCOMPARE(row.value("caption").toString(), QStringLiteral("Device Name"));
    QCOMPARE(row.value("value").toString(), QStringLiteral("'Pump-3'"));
    const QJsonObject coil = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(coil.value("function").toInt(), 5);
    // A normal answer to function 5 repeats the request byte for byte, checksum included.
    QCOMPARE(coil.value("request").toString(), coil.value("answer").toString());
    QCOMPARE(coil.value("rows").toArray().first().toObject().value("caption").toString(), QStringLiteral("DO-3"));
    QVERIFY2(err.contains("Address 7: 2 requests, 2 answers, 0 exceptions, 0 time-outs"), err.constData());

    QFile log(trace);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray traced = log.readAll();
    // The trace saw the program's own writes (its lines on stdout) ...
    QVERIFY(traced.contains("write("));
    // ... and none to the port.
    const QByteArray port = "<" + QFile::encodeName(bus.listenerPath()) + ">";
    // The angle brackets make the path match as a whole: without them /dev/pts/1 would also be
    // found in /dev/pts/12.
    for (const QByteArray &l : traced.split('\n')) QVERIFY2(!l.contains(port), l.constData());
}

void TstCliMonitor::exitCodes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("said");
    QTest::newRow("no such port") << QStringList{"--port", "/dev/zeqio-no-such-port"} << 3 << "Cannot listen on";
    QTest::newRow("network") << QStringList{"--host", "127.0.0.1"} << 4 << "Unknown option 'host'";
    // The port path exists here, so exit code 4 comes from the faulty kinds entry, while a port
    // that cannot be opened gives 3.
    QTest::newRow("bad kinds") << QStringList{"--port", "/dev/null", "--kinds", "7=99"} << 4 << "7=99";
    QTest::newRow("a quiet line") << QStringList{"--for", "1"} << 2 << "Nothing was heard";
}

void TstCliMonitor::exitCodes() {
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, said);
    PtyPair quiet;
    // Applies to the quiet row alone. Its terminal has nobody writing to it, so the one second of
    // listening ends with nothing heard.
    if (!args.contains("--port") && !args.contains("--host")) args << "--port" << quiet.slavePath();
    const TRun r = runCli(QStringList{"monitor", "--lang", "en"} + args);
    QCOMPARE(r.exit, exit);
    QVERIFY2(QString::fromUtf8(r.err).contains(said), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

void TstCliMonitor::heldPortIsRefused() {
    PtyPair line;
    QSerialPort holder(line.slavePath());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    const TRun r = runCli({"monitor", "--lang", "en", "--port", line.slavePath()});
    QCOMPARE(r.exit, 3);
    // The holder is this test process, so the refusal has to name the test's own pid.
    QVERIFY2(r.err.contains(QString::number(QCoreApplication::applicationPid()).toLatin1()), r.err.constData());
}

QTEST_GUILESS_MAIN(TstCliMonitor)
#include "tst_cli_monitor.moc"
