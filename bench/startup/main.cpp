// The real zeqio, started with an existing Cfg.ini on the offscreen platform:
// the time from exec to its main window painted, and its resident memory after
// a full read of a TR4-LW against zeqio-sim. The median of several runs.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include "support/sim_process.h"

namespace {

constexpr int kRuns = 5;

void fail(const QString &what) { std::fprintf(stderr, "bench_startup: %s\n", qPrintable(what)); }

// Waits for the probe's next line; empty on time-out or when the tool ended.
QByteArray nextLine(QProcess &app, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!app.canReadLine()) {
        if (deadline.hasExpired() || app.state() == QProcess::NotRunning) return {};
        app.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return app.readLine().trimmed();
}

// Resident memory of a process in MiB, from its status file.
double rssMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // The line looks like "VmRSS:   51200 kB": past the six-character label the first word is
    // 51200, and divided by 1024 that gives 50.0.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// A value of -1 means not measured, and main rejects a run that still holds one.
struct TRun {
    qint64 shownMs = -1;
    double rss = -1;
};

TRun runOnce(const QString &bin, const QString &serialPath) {
    TRun run;
    QTemporaryDir dir;
    QFile cfg(dir.filePath(QStringLiteral("Cfg.ini")));
    if (!cfg.open(QIODevice::WriteOnly) ||
        cfg.write("[Select]\r\nSelectType=13\r\n[Device]\r\nDevId=1\r\n") < 0) {
        fail(QStringLiteral("cannot write %1").arg(cfg.fileName()));
        return run;
    }
    // Closing flushes the settings to disk before the tool starts.
    cfg.close();

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEQIO_CONFIG_DIR"), dir.path());
    env.insert(QStringLiteral("ZEQIO_DEFAULT_PORT"), serialPath);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt warns on every start without one.
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR"))) env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(ZEQIO_PROBE_DIR));
    // The option after the colon makes the probe start a read once it has told "shown".
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("zeqioprobe:read"));
    app.setProcessEnvironment(env);
    // Only stderr is passed through; stdout stays readable here, as the probe's lines arrive on
    // it.
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    QElapsedTimer clock;
    clock.start();
    app.start(bin, {});
    const QByteArray shown = nextLine(app, 60000);
    if (shown != "shown") {
        fail(QStringLiteral("the window was not shown (%1)").arg(QString::fromUtf8(shown)));
    } else {
        run.shownMs = clock.elapsed();
        // Longer than the probe's own limit of 120 s, so its error line arrives and can be printed
        // before this wait runs out.
        const QByteArray read = nextLine(app, 150000);
        // Memory is taken while the process still runs, before the SIGTERM below.
        if (read == "read") run.rss = rssMb(app.processId());
        else fail(QStringLiteral("no full read (%1)").arg(QString::fromUtf8(read)));
    }
    if (app.state() != QProcess::NotRunning) {
        ::kill(pid_t(app.processId()), SIGTERM);
        if (!app.waitForFinished(20000)) app.kill();
    }
    // Collects the process after a kill; one that has already finished returns at once.
    app.waitForFinished(5000);
    return run;
}

// The vector must not be empty. It is a copy, so sorting leaves the caller's order alone; of 410,
// 395, 520, 400, 405 the result is 405, at index 2.
template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ZEQIO_SIM")) qputenv("ZEQIO_SIM", ZEQIO_SIM_BUILT);
    const QString bin = qEnvironmentVariableIsEmpty("ZEQIO_BIN") ? QStringLiteral(ZEQIO_BIN_BUILT)
                                                                 : qEnvironmentVariable("ZEQIO_BIN");
    SimProcess sim;
    if (!sim.start({"--kind", "13", "--tcp-port", "0", "--no-udp"})) {
        fail(sim.errorString());
        return 1;
    }
    std::vector<qint64> shown;
    std::vector<double> rss;
    for (int i = 0; i < kRuns; ++i) {
        const TRun run = runOnce(bin, sim.serialPath());
        // One failed run ends the benchmark without figures, so a printed median always rests on
        // kRuns values.
        if (run.shownMs < 0 || run.rss < 0) return 1;
        shown.push_back(run.shownMs);
        rss.push_back(run.rss);
    }
    // The medians are taken separately and may come from different runs.
    std::printf("startup ms=%lld rss_mb=%.1f\n", static_cast<long long>(median(shown)), median(rss));
    std::fflush(stdout);
    return 0;
}
