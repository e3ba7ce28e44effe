#include <QFile>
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

}  // namespace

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

QTEST_GUILESS_MAIN(TstCliLine)
#include "tst_cli_line.moc"
