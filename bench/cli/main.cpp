// zeqio-cli as a script runs it, against zeqio-sim paced at 115200 baud:
//  cli_read  - a full `read --json` of a TR4-LW, process start included, beside
//              mbpoll reading the same registers one request each;
//  cli_line  - a production line of ten controllers (profile, address,
//              verify; no firmware): its work per controller from the
//              controller's first answer, against the wire time of the
//              frames in that time (ratio), how long a controller waited to
//              be seen (look_ms), and from its first byte on the line (the
//              first answer at the factory address after it was plugged in)
//              to "ready for the next controller" (plug_to_ready_ms); at
//              115200 with short time-outs, and at 9600 with the default one.
//              wire_s is the line time of the frames (both ways, 10 bits a
//              byte) from the controller's first answer to "ready".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/process_state.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "support/profile_rows.h"
#include "support/sim_process.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kRuns = 5;
constexpr int kControllers = 10;
constexpr int kUnplugMs = 300;

const QString kCli = QStringLiteral(ZEQIO_CLI_BUILT);

struct TRead {
    int function = 0;
    int start = 0;
    int count = 0;
};

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void fail(const QString &what) { std::fprintf(stderr, "bench_cli: %s\n", qPrintable(what)); }

// The reads of a full read of the kind: the grid's rows, then the device data.
std::vector<TRead> fullReadRequests(int kind) {
    processState().reset();
    processState().setProductKind(kind);
    TParamGridModel grid;
    TRegisterMap map;
    map.build(kind, TAnalogOptions::fromProcessState(), grid);
    std::vector<TRead> reads;
    for (const TParamGridRow *row : grid.rows())
        if (row->exists()) reads.push_back({row->binding()->FunCodeR, row->binding()->StartAddr, row->binding()->Len});
    for (const auto &[key, entry] : map.FDataDictionary) reads.push_back({entry->FunCodeR, entry->StartAddr, entry->Len});
    return reads;
}

// Wall time of one process run in ms; -1 when it failed.
qint64 runTimed(const QString &program, const QStringList &args) {
    QElapsedTimer t;
    QProcess p;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        fail(program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
             QString::fromUtf8(p.readAllStandardError()));
        return -1;
    }
    return t.elapsed();
}

void cliRead() {
    SimProcess sim;
    if (!sim.start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp"), QStringLiteral("--baud"), QString::number(kBaud)})) {
        fail(sim.errorString());
        return;
    }
    const std::vector<TRead> reads = fullReadRequests(TProcessState::KindTR4LW);
    std::vector<qint64> zeqio, mbpoll;
    for (int run = 0; run < kRuns; ++run) {
        const qint64 z = runTimed(kCli, {QStringLiteral("read"), QStringLiteral("--json"), QStringLiteral("--kind"), QStringLiteral("13"),
                                         QStringLiteral("--port"), sim.serialPath(), QStringLiteral("--baud"), QString::number(kBaud)});
        qint64 m = 0;
        for (const TRead &r : reads) {
            // mbpoll's types: 0 coils, 1 discrete inputs, 4 holding registers.
            const QString type = r.function == 1 ? QStringLiteral("0") : r.function == 2 ? QStringLiteral("1") : QStringLiteral("4");
            const qint64 one = runTimed(QStringLiteral("mbpoll"),
                                        {QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"), QString::number(kBaud),
                                         QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-a"), QStringLiteral("1"),
                                         QStringLiteral("-t"), type, QStringLiteral("-0"), QStringLiteral("-r"), QString::number(r.start),
                                         QStringLiteral("-c"), QString::number(r.count), QStringLiteral("-1"), QStringLiteral("-q"),
                                         sim.serialPath()});
            if (one < 0) return;
            m += one;
        }
        if (z < 0) return;
        zeqio.push_back(z);
        mbpoll.push_back(m);
    }
    const qint64 z = median(zeqio), m = median(mbpoll);
    std::printf("cli_read zeqio_ms=%lld mbpoll_ms=%lld ratio=%.2f requests=%zu\n", z, m, m > 0 ? double(z) / double(m) : 0.0,
                reads.size());
    std::fflush(stdout);
}

// Bytes that crossed the line in the simulator's traffic lines ("serial -> 01 03 ...").
qint64 trafficBytes(const QByteArray &log) {
    qint64 n = 0;
    for (const QByteArray &line : log.split('\n')) {
        const int at = qMax(line.indexOf(" -> "), line.indexOf(" <- "));
        if (at > 0) n += (line.size() - at - 4 + 1) / 3;
    }
    return n;
}

// The simulator's log up to now: whatever its pipe holds is taken in first.
QByteArray simLogNow(SimProcess &sim) {
    while (sim.process().waitForReadyRead(0)) {
    }
    return sim.stderrText();
}

void cliLine(int baud, int timeoutMs) {
    QTemporaryDir dir;
    SimProcess sim;
    if (!sim.start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp"), QStringLiteral("--baud"), QString::number(baud), QStringLiteral("-v")})) {
        fail(sim.errorString());
        return;
    }
    const QStringList line{QStringLiteral("--port"), sim.serialPath(), QStringLiteral("--baud"), QString::number(baud),
                           QStringLiteral("--kind"), QStringLiteral("13"), QStringLiteral("--lang"), QStringLiteral("en"),
                           QStringLiteral("--timeout"), QString::number(timeoutMs)};
    const QString profile = dir.filePath(QStringLiteral("line.json"));
    if (runTimed(kCli, QStringList{QStringLiteral("profile"), QStringLiteral("save"), profile} + line) < 0) return;
    if (!setProfileRow(profile, QStringLiteral("cxMultiEditorRowDevname"), {QStringLiteral("LINE-UNIT")})) return;
    sim.stderrText();  // what the profile's save cost is not the line's

    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(kCli, QStringList{QStringLiteral("line"), QStringLiteral("--profile"), profile, QStringLiteral("--first-address"),
                                QStringLiteral("10"), QStringLiteral("--poll-ms"), QStringLiteral("20"),
                                QStringLiteral("--include-identity")} + line);
    QByteArray err;
    qint64 present = 0;  // when the present controller came (or the run began)
    qint64 work = 0;     // from its first answer to "ready for the next controller"
    qint64 look = 0;     // from its coming to its first answer
    qint64 plugToReady = 0;  // from its first byte to "ready", the first controller left out (its time holds the start)
    qsizetype logAtPlug = 0;  // the simulator's log when the controller came
    qint64 unitBytes = 0;    // the line's bytes while the controllers were in hand
    for (int n = 1; n <= kControllers; ++n) {
        QElapsedTimer waited;
        waited.start();
        qint64 found = -1;
        qint64 firstByte = -1;
        qint64 bytesAtFound = -1;
        while (err.count("ready for the next controller") < n) {
            // The loop keeps taking the simulator's traffic log too: a full
            // pipe would stop the simulator and with it the line.
            cli.waitForReadyRead(5);
            QCoreApplication::processEvents();
            err += cli.readAllStandardError();
            // Its first answer at the factory address: the simulator logs it as it starts sending.
            if (firstByte < 0 && n > 1 && clock.elapsed() >= present && simLogNow(sim).indexOf("serial -> 01 ", logAtPlug) >= 0)
                firstByte = clock.elapsed();
            if (found < 0 && err.count("A controller answers") >= n) {
                found = clock.elapsed();
                bytesAtFound = trafficBytes(simLogNow(sim));
            }
            if (cli.state() != QProcess::Running || waited.elapsed() > 60000) {
                fail(QStringLiteral("controller %1 was not done: ").arg(n) + QString::fromUtf8(err));
                return;
            }
        }
        if (found < 0) found = present;
        const qint64 ready = clock.elapsed();
        work += ready - found;
        look += found - present;
        if (n > 1) plugToReady += ready - (firstByte < 0 ? present : firstByte);
        // The simulator logs each answer as it starts sending it: by "ready" the last is in.
        unitBytes += trafficBytes(simLogNow(sim)) - qMax<qint64>(0, bytesAtFound);
        if (n < kControllers) {
            sim.command(QStringLiteral("unplug %1").arg(kUnplugMs));
            present = clock.elapsed() + kUnplugMs;
            logAtPlug = simLogNow(sim).size();
        }
    }
    cli.kill();
    cli.waitForFinished();
    const double wireS = double(unitBytes) * 10.0 / baud / kControllers;
    const double perController = double(work) / 1000.0 / kControllers;
    std::printf("cli_line baud=%d controllers=%d timeout_ms=%d s_per_controller=%.3f wire_s=%.3f ratio=%.2f look_ms=%lld "
                "plug_to_ready_ms=%lld\n",
                baud, kControllers, timeoutMs, perController, wireS, wireS > 0 ? perController / wireS : 0.0,
                static_cast<long long>(look / kControllers), static_cast<long long>(plugToReady / (kControllers - 1)));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ZEQIO_SIM")) qputenv("ZEQIO_SIM", ZEQIO_SIM_BUILT);
    // One case by name (read, line, line9600), or all of them.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QLatin1String("read")) cliRead();
    // A look for the next controller waits out the request's time-out while the
    // line is silent, so the time-out bounds how soon a controller is seen
    // (look_ms); the line's own work is timed from the controller's first answer.
    if (only.isEmpty() || only == QLatin1String("line"))
        for (int timeoutMs : {200, 50}) cliLine(kBaud, timeoutMs);
    // A line at the controllers' own default, with the default time-out.
    if (only.isEmpty() || only == QLatin1String("line9600")) cliLine(9600, 1000);
    return 0;
}
