// Auto refresh at the shortest interval against zeqio-sim over a
// pseudo-terminal, with noise before and after every answer, for half an hour
// (or --minutes N / --seconds S). The link logs every frame into a log view
// as the window's does. Prints the resident memory after the first minute
// (or the first sixth of a shorter run) and at the end, the log's own share of
// it, how often refresh stopped by itself (it must not), and the ticks with
// what became of their requests.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "base/log_model.h"
#include "base/process_state.h"
#include "base/rich_edit_ctrl.h"
#include "link/comm_ctrl.h"
#include "link/tcp_link.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "support/faulty_line.h"
#include "support/sim_process.h"

namespace {

constexpr int kKind = TProcessState::KindTR4LW;
constexpr quint8 kDevice = 1;
constexpr int kBaud = 115200;

double rssMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1 << 20) : -1;
}

// Bytes a line could never take for a frame: not an address, no CRC that fits.
QByteArray noise(int n, quint32 seed) {
    QByteArray b(n, '\0');
    for (char &c : b) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    qint64 seconds = 30 * 60;
    int intervalMs = 1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--minutes")) seconds = qint64(std::atof(argv[++i]) * 60);
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--interval")) intervalMs = std::atoi(argv[++i]);
    }
    if (qEnvironmentVariableIsEmpty("ZEQIO_SIM")) qputenv("ZEQIO_SIM", ZEQIO_SIM_BUILT);

    SimProcess sim;
    if (!sim.start({"--kind", QString::number(kKind), "--baud", QString::number(kBaud), "--no-udp", "--tcp-port", "0"})) {
        std::fprintf(stderr, "bench_soak: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    TFaultyLine line;
    line.faults.noiseBefore = noise(48, 1);
    line.faults.noiseAfter = noise(48, 2);
    if (!line.toSerial(sim.serialPath()) || !line.listenSerial()) {
        std::fprintf(stderr, "bench_soak: no line to the simulator\n");
        return 1;
    }

    processState().reset();
    processState().setProductKind(kKind);
    processState().setCurrentDevId(kDevice);
    processState().setSerialMode(true);
    TLogModel log;
    TCommCtrl comm;
    TTcpLink tcp;
    comm.CreatLogCtrl(&log);
    if (!comm.Open(line.toolPath(), kBaud, TParity::None, TByteSize::_8, TStopBits::_1)) {
        std::fprintf(stderr, "bench_soak: cannot open %s\n", qPrintable(line.toolPath()));
        return 1;
    }
    TParamGridModel grid;
    TRegisterMap map;
    map.build(kKind, TAnalogOptions::fromProcessState(), grid);
    TDeviceRoad road(comm, tcp, map, grid);
    road.setBaudText(QString::number(kBaud));
    road.setRefreshInterval(intervalMs);

    qint64 ticks = 0, answered = 0, refused = 0, stops = 0, clears = 0;
    int lastLines = 0;
    QObject::connect(const_cast<QTimer *>(&road.refreshTimer()), &QTimer::timeout, &road, [&] { ++ticks; });
    QObject::connect(&road, &TDeviceRoad::requestSettled, &road, [&](bool ok) { ++(ok ? answered : refused); });
    QObject::connect(&road, &TDeviceRoad::autoRefreshSwitchedOff, &road, [&] {
        ++stops;
        // Counted, and switched on again so the soak goes on.
        QTimer::singleShot(0, &road, [&] { road.setAutoRefresh(true); });
    });
    QObject::connect(&log, &TLogModel::rowsInserted, &road, [&] {
        if (log.lineCount() < lastLines) ++clears;
        lastLines = log.lineCount();
    });
    road.setAutoRefresh(true);

    const qint64 firstMark = qMin<qint64>(60, qMax<qint64>(1, seconds / 6));
    double rssFirst = 0, logFirst = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(int(firstMark * 1000), &app, [&] {
        rssFirst = rssMb();
        logFirst = log.textBytes() / double(1 << 20);
        std::printf("soak t=%llds rss_mb=%.1f log_mb=%.1f log_lines=%d ticks=%lld answered=%lld\n",
                    static_cast<long long>(firstMark), rssFirst, logFirst, log.lineCount(),
                    static_cast<long long>(ticks), static_cast<long long>(answered));
        std::fflush(stdout);
    });
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    road.setAutoRefresh(false);

    const double rssEnd = rssMb();
    const double logEnd = log.textBytes() / double(1 << 20);
    std::printf("soak seconds=%lld interval_ms=%d rss_first_mb=%.1f rss_end_mb=%.1f growth_mb=%.1f "
                "growth_outside_log_mb=%.1f log_end_mb=%.1f log_clears=%lld refresh_stops=%lld ticks=%lld "
                "answered=%lld refused=%lld requests_sent=%d\n",
                static_cast<long long>(clock.elapsed() / 1000), intervalMs, rssFirst, rssEnd, rssEnd - rssFirst,
                (rssEnd - logEnd) - (rssFirst - logFirst), logEnd, static_cast<long long>(clears),
                static_cast<long long>(stops), static_cast<long long>(ticks), static_cast<long long>(answered),
                static_cast<long long>(refused), line.requests());
    return stops == 0 ? 0 : 2;
}
