// N simulated controllers (one zeqio-sim, a TCP port each) polled by the fleet
// at 1 s with the fleet window shown, for a given time. Prints
//   fleet controllers=N rounds_per_s=R ui_busy_pct=P rss_mb=M p99_answer_age_ms=A
// rounds_per_s is per controller; the answer age is sampled for every
// controller every 100 ms; the UI thread's busy share is its CPU time over
// the wall time.
// Usage: bench_fleet [N [seconds]]   (ZEQIO_SIM: the simulator; QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/fleet_session.h"
#include "support/sim_process.h"
#include "ui/fleet_window.h"

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double peakRssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int seconds = argc > 2 ? std::max(5, atoi(argv[2])) : 60;

    SimProcess sim;
    if (!sim.start({"--fleet", QString::number(n), "--fleet-kinds", "11,13", "--tcp-port", "0"}, 60000)) {
        std::fprintf(stderr, "bench_fleet: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    const QStringList ports = sim.readyLine().section(QStringLiteral("fleet="), 1).trimmed().split(u',');

    TFleetSession session(nullptr);
    TFleet &fleet = session.fleet();
    for (int i = 0; i < ports.size(); ++i)
        session.addManual(QStringLiteral("127.0.0.1"), ports[i], QString::number(i % 253 + 1));
    TFleetWindow window(session);
    window.show();  // starts the polling

    // Counting starts once every controller has answered (or after 10 s).
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 10000) {
        bool all = true;
        for (int i = 0; i < fleet.count() && all; ++i) all = fleet.poller(i).status().rounds > 0;
        if (all) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    std::vector<int> startRounds;
    for (int i = 0; i < fleet.count(); ++i) startRounds.push_back(fleet.poller(i).status().rounds);
    std::vector<qint64> ages;
    QTimer sample;
    sample.setInterval(100);
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < fleet.count(); ++i) {
            const qint64 last = fleet.poller(i).status().lastAnswerMs;
            ages.push_back(last > 0 ? now - last : 60000);
        }
    });
    const double cpu0 = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    sample.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double busy = (threadCpuMs() - cpu0) / double(wall.elapsed()) * 100.0;

    long long rounds = 0;
    for (int i = 0; i < fleet.count(); ++i) rounds += fleet.poller(i).status().rounds - startRounds[std::size_t(i)];
    std::sort(ages.begin(), ages.end());
    const qint64 p99 = ages.empty() ? 0 : ages[std::min(ages.size() - 1, std::size_t(double(ages.size()) * 0.99))];
    std::printf("fleet controllers=%d rounds_per_s=%.2f ui_busy_pct=%.1f rss_mb=%.0f p99_answer_age_ms=%lld\n", n,
                double(rounds) / n / (wall.elapsed() / 1000.0), busy, peakRssMb(), static_cast<long long>(p99));
    window.close();
    return 0;
}
