// The bus monitor under continuous traffic: libmodbus masters zeqio-sim at
// 115200 baud (the simulator paces its answers to the line) as fast as the
// line allows, reading and writing, while the monitor window listens on the
// same bus. Prints exchanges/s, drops and mis-pairings (both must be 0), the
// longest time the event loop was blocked, the p99 delay from the last byte
// of an exchange to its row reaching the table, and memory.
//   bench_monitor [--seconds N] [--paced] [--no-window] [--slow-events]
// N defaults to 20 (600 for the ten-minute run). Without --paced the
// pseudo-terminal carries bytes as fast as they come, more than a 115200
// line could: a harder test of keeping up. With --paced the simulator sends
// its answers byte by byte at the line's pace.
// --slow-events names on stderr every event that held the loop over 20 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <modbus.h>
#include <thread>
#include <vector>

#include "monitor/bus_clock.h"
#include "monitor/bus_join.h"
#include "monitor/exchange_filter.h"
#include "monitor/monitor_session.h"
#include "support/sim_process.h"
#include "ui/bus_monitor_window.h"

namespace {

long statusKb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct TMasterCounts {
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
};

// The master: one request after another, as soon as the answer is in.
void master(const QByteArray &device, int seconds, TMasterCounts *counts) {
    modbus_t *ctx = modbus_new_rtu(device.constData(), 115200, 'N', 8, 1);
    modbus_set_slave(ctx, 7);
    modbus_set_response_timeout(ctx, 0, 500000);
    if (modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "master: cannot open %s\n", device.constData());
        modbus_free(ctx);
        return;
    }
    QElapsedTimer t;
    t.start();
    uint16_t regs[32];
    uint8_t bits[16];
    for (long i = 0; t.elapsed() < qint64(seconds) * 1000; ++i) {
        int rc = 0;
        switch (i % 4) {
        case 0: rc = modbus_read_registers(ctx, 4232, 16, regs); break;
        case 1: rc = modbus_read_bits(ctx, 0, 8, bits); break;
        case 2: rc = modbus_write_bit(ctx, int(i / 4 % 8), int(i / 8 % 2)); break;
        default: rc = modbus_read_registers(ctx, 174, 2, regs); break;
        }
        (rc < 0 ? counts->failed : counts->done)++;
    }
    modbus_close(ctx);
    modbus_free(ctx);
}

double percentile(std::vector<qint64> v, double share) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(share * double(v.size())))]);
}

}  // namespace

// Names every event that keeps the loop over 20 ms (with --slow-events), to
// find what blocks it.
class TTimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool report = false;
    bool notify(QObject *receiver, QEvent *event) override {
        if (!report) return QApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        const bool done = QApplication::notify(receiver, event);
        if (t.elapsed() > 20)
            std::fprintf(stderr, "slow event %d on %s %s: %lld ms\n", type, receiver->metaObject()->className(),
                         qPrintable(receiver->objectName()), static_cast<long long>(t.elapsed()));
        return done;
    }
};

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TTimedApplication app(argc, argv);
    app.report = app.arguments().contains(QStringLiteral("--slow-events"));
    int seconds = 20;
    const QStringList args = app.arguments();
    if (const int i = int(args.indexOf(QStringLiteral("--seconds"))); i > 0 && i + 1 < args.size()) seconds = args[i + 1].toInt();
    const bool paced = args.contains(QStringLiteral("--paced"));
    qputenv("ZEQIO_SIM", ZEQIO_SIM_BUILT);

    SimProcess sim;
    QStringList simArgs{"--kind", "11", "--address", "7", "--name", "Pump-3", "--no-tcp", "--no-udp"};
    if (paced) simArgs << "--baud" << "115200";
    if (!sim.start(simArgs)) {
        std::fprintf(stderr, "zeqio-sim: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    // The bus runs on a thread of its own, as a real bus runs beside the
    // tool: the window's work must not slow the master down.
    QThread busThread;
    QObject anchor;  // where calls into the bus thread run
    anchor.moveToThread(&busThread);
    busThread.start();
    TBusJoin *joined = nullptr;
    bool joinedOk = false;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            joined = new TBusJoin;
            joinedOk = joined->toController(sim.serialPath());
        },
        Qt::BlockingQueuedConnection);
    if (!joinedOk) return 1;
    TBusJoin &bus = *joined;

    TMonitorSession session;
    session.kinds().setDefaultKind(11);
    TBusMonitorWindow window(session);
    if (!args.contains(QStringLiteral("--no-window"))) window.show();
    TrOpenCom line;
    line.sComName = bus.listenerPath().toLocal8Bit();
    line.BaudRate = 115200;
    if (!session.start(line)) {
        std::fprintf(stderr, "%s\n", qPrintable(session.errorText()));
        return 1;
    }
    const long rssStart = statusKb("VmRSS:");

    // Rows wait for the next turn of the loop before the table shows them.
    std::vector<qint64> delays;
    long exchanges = 0, bad = 0, shortGaps = 0;
    std::vector<qint64> pendingLastByte;
    QObject::connect(&session, &TMonitorSession::exchangeFound, [&](const TBusExchange &r) {
        pendingLastByte.push_back(r.lastByteUs());
        // A master that does not wait 3.5 characters is flagged, and still paired.
        if (r.has(TBusExchange::FlagShortGap)) ++shortGaps;
        if (r.kind == TBusExchange::Exchange && r.answered() && (r.flags & ~quint32(TBusExchange::FlagShortGap)) == 0) ++exchanges;
        else if (++bad <= 5)
            std::fprintf(stderr, "flagged %x: %s | %s\n", r.flags, r.request.toHex(' ').constData(), r.answer.toHex(' ').constData());
    });
    QObject::connect(&session.model(), &TExchangeModel::rowsShown, [&](int) {
        const qint64 now = busNowUs();
        for (qint64 last : pendingLastByte) delays.push_back(now - last);
        pendingLastByte.clear();
    });
    // The event loop's own pulse: the longest gap between two 5 ms ticks.
    qint64 lastTick = busNowUs(), blockedUs = 0;
    QTimer pulse;
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        const qint64 now = busNowUs();
        blockedUs = std::max(blockedUs, now - lastTick - 5000);
        lastTick = now;
    });
    pulse.start(5);

    TMasterCounts counts;
    lastTick = busNowUs();
    blockedUs = 0;
    std::thread thread(master, QFile::encodeName(bus.masterPath()), seconds, &counts);
    QElapsedTimer wall;
    wall.start();
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (wall.elapsed() >= qint64(seconds) * 1000 + 1500) app.quit();
    });
    done.start(100);
    app.exec();
    thread.join();
    session.stop();
    QMetaObject::invokeMethod(&anchor, [&] { delete joined; }, Qt::BlockingQueuedConnection);
    busThread.quit();
    busThread.wait();
    QCoreApplication::processEvents();

    const long total = counts.done + counts.failed;
    std::printf("bus monitor, 115200 baud%s, %d s of continuous traffic\n", paced ? " (paced)" : "", seconds);
    std::printf("  master exchanges      %ld (%ld failed at the master)\n", total, long(counts.failed));
    std::printf("  monitor exchanges     %ld  (%.0f exchanges/s)\n", exchanges, exchanges / double(seconds));
    std::printf("  drops                 %ld\n", std::max(0L, long(counts.done) - exchanges));
    std::printf("  mis-paired or flagged %ld (gaps under 3.5 characters: %ld)\n", bad, shortGaps);
    std::printf("  event loop blocked    %.1f ms at most\n", blockedUs / 1000.0);
    std::printf("  last byte -> row      p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(delays, 0.5) / 1000.0,
                percentile(delays, 0.99) / 1000.0, percentile(delays, 1.0) / 1000.0);
    std::printf("  table rows stored     %d of %llu\n", session.model().storedRows(),
                static_cast<unsigned long long>(session.model().totalRows()));
    std::printf("  memory                RSS %ld -> %ld kB, peak %ld kB\n", rssStart, statusKb("VmRSS:"), statusKb("VmHWM:"));

    // A million rows: taking them in, a filter over all of them, the view at the end.
    const int million = 1000000;
    TBusExchange row;
    row.request = QByteArray::fromHex("0703108800 10c08a");
    row.answer = QByteArray::fromHex("0703204142");
    row.address = 7;
    row.function = 3;
    row.start = 4232;
    row.count = 16;
    QElapsedTimer t;
    t.start();
    for (int i = session.model().storedRows(); i < million; ++i) {
        row.seq = quint64(i);
        row.requestUs = busNowUs();
        session.model().append(row);
    }
    session.model().flush();
    const qint64 appendMs = t.restart();
    window.filter()->setFlag(TBusExchange::FlagException);
    const qint64 filterMs = t.restart();
    window.filter()->setFlag(0);
    const qint64 unfilterMs = t.restart();
    QCoreApplication::processEvents();
    const qint64 paintMs = t.elapsed();
    std::printf("  a million rows        in %lld ms; filter %lld ms, back %lld ms, one turn of the view %lld ms; RSS %ld kB\n",
                static_cast<long long>(appendMs), static_cast<long long>(filterMs), static_cast<long long>(unfilterMs),
                static_cast<long long>(paintMs), statusKb("VmRSS:"));
    return 0;
}
