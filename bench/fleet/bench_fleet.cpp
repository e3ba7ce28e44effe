// N simulated controllers (one zeqio-sim, a TCP port each) polled by the fleet
// at 1 s with the fleet window shown, for a given time. Prints
//   fleet controllers=N faulty=F alarms=L rounds_per_s=R ui_busy_pct=P rss_mb=M p99_answer_age_ms=A wrong_values=W
// rounds_per_s is per healthy controller; the answer age is sampled for
// every healthy controller every 100 ms; the UI thread's busy share is its
// CPU time over the wall time. By default every tenth controller is faulty,
// by turns answering everything twice 20 ms apart and answering with another
// address. A third argument gives every controller one line instead:
// "clean" (healthy), "twice3" and "twice20" (each answer sent again 3 or
// 20 ms later), "late" (the fifth answer of each connection held back and
// sent right before the next one).
// wrong_values counts the values (controller, field) ever shown that the
// controller does not hold: another request's or another controller's.
// Every controller has a group and DI-1 as an alarm input; alarms= is the
// length of the alarm list at the end.
// A fourth argument sets the fleet's interval in ms (1000 by default): at
// the shortest, how long a round takes shows in rounds_per_s.
// Usage: bench_fleet [N [seconds [mixed|clean|twice3|twice20|late [interval_ms]]]]   (ZEQIO_SIM: the simulator; QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <vector>

#include "app/fleet_session.h"
#include "fleet/fleet_sim_values.h"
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
    const QByteArray line = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    const QStringList lineArgs = line == "twice3"    ? QStringList{"--twice-ms", "3"}
                                 : line == "twice20" ? QStringList{"--twice-ms", "20"}
                                 : line == "late"    ? QStringList{"--late-answer", "5"}
                                                     : QStringList{};
    if (!line.isEmpty() && line != "mixed" && line != "clean" && lineArgs.isEmpty()) {
        std::fprintf(stderr, "bench_fleet: the line is mixed, clean, twice3, twice20 or late\n");
        return 2;
    }
    const bool uniform = !line.isEmpty() && line != "mixed";
    const int intervalMs = argc > 4 ? atoi(argv[4]) : 1000;

    // Every tenth: twice, another address, twice, ...
    QStringList faults;
    std::vector<bool> faulty(std::size_t(n), false);
    for (int k = 9; k < n && !uniform; k += 10) {
        faulty[std::size_t(k)] = true;
        const int other = (k + 1) % 253 + 1;
        faults << (k / 10 % 2 == 0 ? QStringLiteral("%1=twice:20").arg(k + 1) : QStringLiteral("%1=other:%2").arg(k + 1).arg(other));
    }
    QStringList args{"--fleet", QString::number(n), "--fleet-kinds", "11,13", "--tcp-port", "0"};
    if (!faults.isEmpty()) args << "--fleet-faults" << faults.join(u',');
    args << lineArgs;
    SimProcess sim;
    if (!sim.start(args, 60000)) {
        std::fprintf(stderr, "bench_fleet: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    const QStringList ports = sim.readyLine().section(QStringLiteral("fleet="), 1).trimmed().split(u',');

    TFleetSession session(nullptr);
    TFleet &fleet = session.fleet();
    for (int i = 0; i < ports.size(); ++i) {
        session.addManual(QStringLiteral("127.0.0.1"), ports[i], QString::number(i % 253 + 1));
        // Alarms and groups on, as a control room runs it: a group for each
        // ten, DI-1 an alarm input everywhere.
        fleet.setGroup(i, QStringLiteral("Hall %1").arg(i / 10 + 1));
        fleet.setAlarmInput(i, 1, true);
    }
    fleet.setIntervalMs(intervalMs);
    TFleetWindow window(session);
    window.show();  // starts the polling

    // What each controller holds, against what is shown of it.
    std::set<std::pair<int, int>> wrong;
    const auto check = [&] {
        for (int i = 0; i < fleet.count(); ++i) {
            const TFleetStatus &s = fleet.poller(i).status();
            const FleetSimValues v = FleetSimValues::of(i);
            const bool eight = i % 2 == 0;
            const quint8 mask = eight ? 0xFF : 0x0F;
            const auto bad = [&](int field, bool shown, bool right) {
                if (shown && !right && wrong.insert({i, field}).second)
                    std::fprintf(stderr, "bench_fleet: controller %d (port %s) shows a wrong value in field %d\n", i + 1,
                                 qPrintable(fleet.poller(i).target().key()), field);
            };
            bad(0, !s.name.isEmpty(), s.name == QStringLiteral("ZEQ-%1-%2").arg(eight ? "TR8-LW" : "TR4-LW").arg(i + 1));
            bad(1, !s.softwareVersion.isEmpty(), s.softwareVersion == v.software);
            bad(2, !s.hardwareVersion.isEmpty(), s.hardwareVersion == v.hardware);
            bad(3, s.inputs.hasValue(), s.bits(s.inputs) == (v.inputs & mask));
            bad(4, s.outputs.hasValue(), s.bits(s.outputs) == (v.coils & mask));
            bad(5, s.temperatures.hasValue(), TFleetStatus::pair(s.temperatures) == std::make_pair(v.temperature1, quint16(v.temperature1 + 1)));
            bad(6, s.voltages.hasValue(), TFleetStatus::pair(s.voltages) == std::make_pair(v.voltage1, quint16(v.voltage1 + 1)));
            bad(7, s.currents.hasValue(), TFleetStatus::pair(s.currents) == std::make_pair(v.current1, quint16(v.current1 + 1)));
            bad(8, s.kind != 0, s.kind == (eight ? 11 : 13));
        }
    };

    // Counting starts once every healthy controller has answered (or after 10 s).
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 10000) {
        bool all = true;
        for (int i = 0; i < fleet.count() && all; ++i) all = faulty[std::size_t(i)] || fleet.poller(i).status().rounds > 0;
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
            if (faulty[std::size_t(i)]) continue;
            const qint64 last = fleet.poller(i).status().lastAnswerMs;
            ages.push_back(last > 0 ? now - last : 60000);
        }
        check();
    });
    const double cpu0 = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    sample.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double busy = (threadCpuMs() - cpu0) / double(wall.elapsed()) * 100.0;

    long long rounds = 0;
    int healthy = 0;
    for (int i = 0; i < fleet.count(); ++i) {
        if (faulty[std::size_t(i)]) continue;
        ++healthy;
        rounds += fleet.poller(i).status().rounds - startRounds[std::size_t(i)];
    }
    std::sort(ages.begin(), ages.end());
    const qint64 p99 = ages.empty() ? 0 : ages[std::min(ages.size() - 1, std::size_t(double(ages.size()) * 0.99))];
    check();
    std::printf("fleet line=%s interval_ms=%d controllers=%d faulty=%d alarms=%d rounds_per_s=%.2f ui_busy_pct=%.1f rss_mb=%.0f p99_answer_age_ms=%lld "
                "wrong_values=%d\n",
                line.isEmpty() ? "mixed" : line.constData(), fleet.intervalMs(), n, n - healthy, session.alarms().count(), double(rounds) / std::max(1, healthy) / (wall.elapsed() / 1000.0), busy, peakRssMb(),
                static_cast<long long>(p99), int(wrong.size()));
    window.close();
    return 0;
}
