#include <QCryptographicHash>
#include <QFile>
#include <memory>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "cli/cli_process.h"
#include "registers/sim_session.h"
#include "support/profile_rows.h"
#include "support/sim_process.h"

// A production-line run over controllers plugged in one after another (the
// simulator goes silent as an unplug does and comes back as the next
// controller): each gets the profile and the next address, a faulty one is
// reported and skipped, and Ctrl+C ends the run with a summary.
class TstCliLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void threeControllersAndOneFailure();
    void portComesBackAndASwapIsNoticed();
    void ctrlCWhileThePortIsGoneSaysSo();
    void runEndsByItself_data();
    void runEndsByItself();
    void aRefusalIsToldFromSilence_data();
    void aRefusalIsToldFromSilence();
};

namespace {

// Reads the process's stderr until `text` has come `count` times in all.
bool waitFor(QProcess &proc, QByteArray &err, const QByteArray &text, int count, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (err.count(text) < count && t.elapsed() < timeoutMs) {
        proc.waitForReadyRead(100);
        err += proc.readAllStandardError();
        if (proc.state() == QProcess::NotRunning) break;
    }
    return err.count(text) >= count;
}

// The report's rows after its header, as fields.
QList<QStringList> reportRows(const QString &path) {
    QFile rep(path);
    if (!rep.open(QIODevice::ReadOnly)) return {};
    QList<QStringList> rows;
    const QStringList lines = QString::fromUtf8(rep.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &l : lines.mid(1)) rows << l.split(QLatin1Char(','));
    return rows;
}

QStringList column(const QList<QStringList> &rows, int n) {
    QStringList out;
    for (const QStringList &r : rows) out << r.value(n);
    return out;
}

// The fields of one CSV line, quotes taken off ("a, b" is one field).
QStringList csvFields(const QString &line) {
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted && c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') fields.last() += c, ++i;
        else if (c == u'"') quoted = !quoted;
        else if (c == u',' && !quoted) fields << QString();
        else fields.last() += c;
    }
    return fields;
}

QByteArray sha256Of(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() : QByteArray();
}

}  // namespace

// The line over a jig whose port goes away (the simulator ends and its
// link dangles) and comes back at the same path with the next controller;
// then a controller that fails and is swapped for the next one at once, at
// the same factory address: told apart by its name. Ctrl+C while a
// controller is in hand finishes it.
void TstCliLine::portComesBackAndASwapIsNoticed() {
    QTemporaryDir dir;
    const QString jig = dir.filePath(QStringLiteral("jig"));
    const QStringList simArgs{QStringLiteral("--no-tcp"), QStringLiteral("--no-udp"), QStringLiteral("--link"), jig};
    auto sim = std::make_unique<SimProcess>();
    QVERIFY(sim->start(simArgs));
    const QStringList line{QStringLiteral("--port"), jig, QStringLiteral("--kind"), QStringLiteral("13"),
                           QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--timeout"), QStringLiteral("300")};
    const QString profile = dir.filePath(QStringLiteral("line.json"));
    CliResult r = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("save"), profile} + line);
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QVERIFY(setProfileRow(profile, QStringLiteral("cxMultiEditorRowDevname"), {QStringLiteral("LINE-UNIT")}));

    const QString report = dir.filePath(QStringLiteral("report.csv"));
    const QString summary = dir.filePath(QStringLiteral("summary.jsonl"));
    QProcess cli;
    startCli(cli, QStringList{QStringLiteral("line"), QStringLiteral("--profile"), profile, QStringLiteral("--first-address"),
                              QStringLiteral("20"), QStringLiteral("--report"), report, QStringLiteral("--include-identity"),
                              QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("--summary"), summary,
                              QStringLiteral("--operator"), QStringLiteral("Li Wei"), QStringLiteral("--station"), QStringLiteral("S-3")} +
                      line);
    QByteArray err;
    QVERIFY2(waitFor(cli, err, "ready for the next controller", 1, 60000), err.constData());
    sim.reset();
    QVERIFY2(waitFor(cli, err, "is gone; waiting for it to come back", 1, 20000), err.constData());
    sim = std::make_unique<SimProcess>();
    QVERIFY(sim->start(simArgs));
    QVERIFY2(waitFor(cli, err, "is back; carrying on", 1, 20000), err.constData());
    QVERIFY2(waitFor(cli, err, "ready for the next controller", 2, 60000), err.constData());
    // The next one refuses every write; it is swapped the moment it has failed.
    sim->command(QStringLiteral("unplug 300 faulty"));
    QVERIFY2(waitFor(cli, err, "ready for the next controller", 3, 60000), err.constData());
    sim->command(QStringLiteral("unplug 0"));
    QVERIFY2(waitFor(cli, err, "Another controller answers at address 1", 1, 20000), err.constData());
    QVERIFY2(waitFor(cli, err, "A controller answers at address 1.", 4, 20000), err.constData());
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(60000));
    err += cli.readAllStandardError();
    QVERIFY2(cli.exitCode() == 1, err.constData());
    QVERIFY2(err.contains("3 done, 1 failed."), err.constData());

    const QList<QStringList> rows = reportRows(report);
    QCOMPARE(column(rows, 7), (QStringList{QStringLiteral("20"), QStringLiteral("21"), QString(), QStringLiteral("22")}));
    QCOMPARE(column(rows, 8), (QStringList{QStringLiteral("done"), QStringLiteral("done"), QStringLiteral("failed"), QStringLiteral("done")}));
    // The controller keeps its MAC to itself on the serial line: nothing is
    // written rather than another register's value.
    QCOMPARE(column(rows, 6), (QStringList{QString(), QString(), QString(), QString()}));
    QVERIFY(!rows.value(2).value(9).isEmpty());

    QFile sum(summary);
    QVERIFY(sum.open(QIODevice::ReadOnly));
    const QJsonObject run = QJsonDocument::fromJson(sum.readAll().trimmed()).object();
    QCOMPARE(run.value(QStringLiteral("units")).toInt(), 4);
    QCOMPARE(run.value(QStringLiteral("passed")).toInt(), 3);
    QCOMPARE(run.value(QStringLiteral("failed")).toInt(), 1);
    QCOMPARE(run.value(QStringLiteral("failedByReason")).toObject().size(), 1);
    QCOMPARE(run.value(QStringLiteral("profileSha256")).toString().toLatin1(), sha256Of(profile));
    QCOMPARE(run.value(QStringLiteral("operator")).toString(), QStringLiteral("Li Wei"));
    QCOMPARE(run.value(QStringLiteral("station")).toString(), QStringLiteral("S-3"));
    QVERIFY(run.value(QStringLiteral("msPerUnit")).toDouble() > 0);
}

// Ctrl+C while the run waits for its port: the summary says the port was
// lost, and the exit code is the port's, not "done".
void TstCliLine::ctrlCWhileThePortIsGoneSaysSo() {
    QTemporaryDir dir;
    const QString jig = dir.filePath(QStringLiteral("jig"));
    auto sim = std::make_unique<SimProcess>();
    QVERIFY(sim->start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp"), QStringLiteral("--link"), jig}));
    const QStringList line{QStringLiteral("--port"), jig, QStringLiteral("--kind"), QStringLiteral("13"),
                           QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--timeout"), QStringLiteral("300")};
    const QString profile = dir.filePath(QStringLiteral("line.json"));
    const CliResult r = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("save"), profile} + line);
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QProcess cli;
    startCli(cli, QStringList{QStringLiteral("line"), QStringLiteral("--profile"), profile, QStringLiteral("--first-address"),
                              QStringLiteral("40"), QStringLiteral("--poll-ms"), QStringLiteral("100")} + line);
    QByteArray err;
    QVERIFY2(waitFor(cli, err, "ready for the next controller", 1, 60000), err.constData());
    sim.reset();
    QVERIFY2(waitFor(cli, err, "is gone; waiting for it to come back", 1, 20000), err.constData());
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(20000));
    err += cli.readAllStandardError();
    QVERIFY2(cli.exitCode() == 3, err.constData());
    QVERIFY2(err.contains("1 done, 0 failed.") && err.contains("was lost and did not come back"), err.constData());
}

// --max-units and --stop-on-fail end the run without Ctrl+C, each with its
// exit code and the rows it had.
void TstCliLine::runEndsByItself_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("results");
    QTest::newRow("max-units") << QStringLiteral("--max-units=1") << 0 << QStringList{QStringLiteral("done")};
    QTest::newRow("stop-on-fail") << QStringLiteral("--stop-on-fail") << 1 << QStringList{QStringLiteral("done"), QStringLiteral("failed")};
}

void TstCliLine::runEndsByItself() {
    QFETCH(QString, option);
    QFETCH(int, exitCode);
    QFETCH(QStringList, results);
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")}));
    const QStringList line{QStringLiteral("--port"), sim.serialPath(), QStringLiteral("--kind"), QStringLiteral("13"),
                           QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--timeout"), QStringLiteral("300")};
    const QString profile = dir.filePath(QStringLiteral("line.json"));
    CliResult r = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("save"), profile} + line);
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    const QString report = dir.filePath(QStringLiteral("report.csv"));
    QProcess cli;
    startCli(cli, QStringList{QStringLiteral("line"), QStringLiteral("--profile"), profile, QStringLiteral("--first-address"),
                              QStringLiteral("30"), QStringLiteral("--report"), report, QStringLiteral("--poll-ms"),
                              QStringLiteral("100"), option} +
                      line);
    QByteArray err;
    QVERIFY2(waitFor(cli, err, "Controller done: address 30.", 1, 60000), err.constData());
    sim.command(QStringLiteral("unplug 300 faulty"));
    QVERIFY2(cli.waitForFinished(60000), err.constData());
    err += cli.readAllStandardError();
    QVERIFY2(cli.exitCode() == exitCode, err.constData());
    QCOMPARE(column(reportRows(report), 8), results);
}

void TstCliLine::threeControllersAndOneFailure() {
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")}));
    const QStringList line{QStringLiteral("--port"), sim.serialPath(), QStringLiteral("--kind"), QStringLiteral("13"),
                           QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--timeout"), QStringLiteral("300")};
    // The profile: a bench controller's settings with a name of the line's own.
    const QString profile = dir.filePath(QStringLiteral("line.json"));
    CliResult r = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("save"), profile} + line);
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QVERIFY(setProfileRow(profile, QStringLiteral("cxMultiEditorRowDevname"), {QStringLiteral("LINE-UNIT")}));

    const QString report = dir.filePath(QStringLiteral("report.csv"));
    QProcess cli;
    startCli(cli, QStringList{QStringLiteral("line"), QStringLiteral("--profile"), profile, QStringLiteral("--first-address"),
                              QStringLiteral("20"), QStringLiteral("--report"), report, QStringLiteral("--include-identity"), QStringLiteral("--poll-ms"), QStringLiteral("100")} +
                      line);
    QByteArray err;
    // Four controllers: the second refuses every write.
    const QStringList unplugs{QStringLiteral("unplug 600 faulty"), QStringLiteral("unplug 600"), QStringLiteral("unplug 600")};
    for (int n = 1; n <= 4; ++n) {
        QVERIFY2(waitFor(cli, err, "ready for the next controller", n, 60000), err.constData());
        if (n <= unplugs.size()) sim.command(unplugs[n - 1]);
    }
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(20000));
    err += cli.readAllStandardError();
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY2(err.contains("3 done, 1 failed."), err.constData());

    QFile rep(report);
    QVERIFY(rep.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(rep.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("time,port,kind,device,software,hardware,mac,address,result,reason"));
    QStringList addresses, results;
    for (const QString &l : lines.mid(1)) {
        const QStringList fields = l.split(QLatin1Char(','));
        addresses << fields.value(7);
        results << fields.value(8);
        QCOMPARE(fields.value(2), QStringLiteral("TR4-LW"));
    }
    QCOMPARE(addresses, (QStringList{QStringLiteral("20"), QString(), QStringLiteral("21"), QStringLiteral("22")}));
    QCOMPARE(results, (QStringList{QStringLiteral("done"), QStringLiteral("failed"), QStringLiteral("done"), QStringLiteral("done")}));
    QVERIFY2(!lines[2].section(QLatin1Char(','), 9).isEmpty(), qPrintable(lines[2]));
    // The last controller holds the profile and its address.
    r = runCli(QStringList{QStringLiteral("read"), QStringLiteral("--json"), QStringLiteral("--address"), QStringLiteral("22")} + line);
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    const QJsonObject got = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("rows")).toObject();
    QCOMPARE(got.value(QStringLiteral("cxMultiEditorRowDevname")).toString(), QStringLiteral("LINE-UNIT"));
    QCOMPARE(got.value(QStringLiteral("cxMultiEditorRowmodbusaddr")).toString(), QStringLiteral("22"));
}

void TstCliLine::aRefusalIsToldFromSilence_data() {
    QTest::addColumn<QStringList>("command");  // @PROFILE: a profile saved from a controller without faults
    QTest::addColumn<QStringList>("faults");   // of the controller the command meets
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");  // on stderr, and for the line in the report's reason
    QTest::addColumn<QString>("notSaid");
    const QStringList line{"line", "--profile", "@PROFILE", "--first-address", "10", "--max-units", "1", "--include-identity"};
    QTest::newRow("profile save, the name refused")
        << QStringList{"profile", "save", "@NEW"} << QStringList{"--refuse-at", "4232"} << 1
        << "The controller refused: Device Name (exception 02, illegal data address)" << "no answer";
    QTest::newRow("profile diff, a row silent")
        << QStringList{"profile", "diff", "@PROFILE"} << QStringList{"--silent-at", "4163"} << 2 << "No answer for: "
        << "refused";
    QTest::newRow("profile apply, a row refused, in Chinese")
        << QStringList{"profile", "apply", "@PROFILE", "--lang", "zh"} << QStringList{"--refuse-at", "4163"} << 1
        << "控制器拒绝读取：" << "无应答";
    QTest::newRow("line, the hardware version refused")
        << line << QStringList{"--refuse-at", "181"} << 1
        << "The controller refused: the hardware version (exception 02, illegal data address)" << "no answer";
    QTest::newRow("line, a profile row refused")
        << line << QStringList{"--refuse-at", "4232"} << 1
        << "The controller refused: Device Name (exception 02, illegal data address)" << "no answer";
    QTest::newRow("line, the hardware version silent") << line << QStringList{"--silent-at", "181"} << 1
                                                       << "No answer for: the hardware version" << "refused";
}

// What the profile commands and the line read, judged point by point as
// `read` judges: an exception answer is a refusal, named with its block and
// its exception, and exits 1; silence exits 2 ("no answer"). The line fails
// the controller with that reason and gives it no address.
void TstCliLine::aRefusalIsToldFromSilence() {
    QFETCH(QStringList, command);
    QFETCH(QStringList, faults);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QString, notSaid);
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("line.json"));
    {
        SimProcess clean;
        QVERIFY(clean.start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")}));
        const CliResult saved = runCli({"profile", "save", profile, "--port", clean.serialPath(), "--kind", "13"});
        QVERIFY2(saved.exitCode == 0, qPrintable(saved.text()));
        QVERIFY(setProfileRow(profile, QStringLiteral("cxMultiEditorRowDevname"), {QStringLiteral("LINE-UNIT")}));
    }
    SimProcess sim;
    QVERIFY(sim.start(QStringList{QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")} + faults));
    command.replaceInStrings(QStringLiteral("@PROFILE"), profile);
    command.replaceInStrings(QStringLiteral("@NEW"), dir.filePath(QStringLiteral("new.json")));
    const QStringList where{"--port", sim.serialPath(), "--kind", "13", "--timeout", "300"};
    const CliResult r = runCli(command + where + (command.contains("--lang") ? QStringList() : QStringList{"--lang", "en"}), 60000);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.text())));
    QVERIFY2(QString::fromUtf8(r.err).contains(said), qPrintable(r.text()));
    QVERIFY2(!QString::fromUtf8(r.err).contains(notSaid, Qt::CaseInsensitive), qPrintable(r.text()));
    if (command.first() == QLatin1String("profile")) {
        // Nothing was saved or written from a read that did not hold.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("new.json"))));
        QVERIFY2(!r.err.contains("written"), r.err.constData());
        return;
    }
    // The report row on stdout: failed, no address, the reason as said.
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QStringList fields = csvFields(lines.at(1));
    QCOMPARE(fields.size(), 10);
    QCOMPARE(fields.at(8), QStringLiteral("failed"));
    QCOMPARE(fields.at(7), QString());
    QVERIFY2(fields.at(9).contains(said), qPrintable(fields.at(9)));
    QVERIFY2(!fields.at(9).contains(notSaid, Qt::CaseInsensitive), qPrintable(fields.at(9)));
    // The controller kept its factory address: it answers there still.
    const CliResult still = runCli(QStringList{"regs", "read", "--start", "177", "--json"} + where);
    QVERIFY2(still.exitCode == 0, qPrintable(still.text()));
}

QTEST_GUILESS_MAIN(TstCliLine)
#include "tst_cli_line.moc"
