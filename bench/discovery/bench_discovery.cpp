// One search answered by many simulated controllers on another host: how many
// are listed, and how long after the broadcast the last one was.
//   discovery listed=N of=M last_ms=T
// Needs root (network namespaces) and zeqio-sim ($ZEQIO_SIM).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

#include "base/log_model.h"
#include "discovery/udp_svr.h"
#include "discovery/udp_trx.h"
#include "netns_lab.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int controllers = 200;
    const int waitMs = 3000;

    NetnsLab lab;
    if (!lab.create({QStringLiteral("tool"), QStringLiteral("sims")}) ||
        !lab.startSim(QStringLiteral("sims"), {QStringLiteral("--no-serial"), QStringLiteral("--no-tcp"),
                                               QStringLiteral("--udp-port"), QStringLiteral("48899"),
                                               QStringLiteral("--identities"), QString::number(controllers)})) {
        std::fprintf(stderr, "bench_discovery: %s\n", qPrintable(lab.error()));
        return 1;
    }
    if (!lab.enter(QStringLiteral("tool"))) {
        std::fprintf(stderr, "bench_discovery: %s\n", qPrintable(lab.error()));
        return 1;
    }

    int listed = 0;
    qint64 lastMs = -1;
    {
        // Logged as in the tool: the console's cost is part of the figure.
        TLogModel log;
        TUdpTrx trx;
        trx.CreatLogCtrl(&log);
        // Bind first, so the figure starts at the broadcast.
        trx.UdpSvr()->F5Bindings(trx.iSearchPort());

        QEventLoop loop;
        QElapsedTimer clock;
        trx.RegisterOnNewDev(nullptr, [&](TDevice *) {
            ++listed;
            lastMs = clock.elapsed();
            if (listed == controllers) loop.quit();
        });
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        clock.start();
        trx.Search();
        if (listed < controllers) loop.exec();
    }
    lab.leave();
    std::printf("discovery listed=%d of=%d last_ms=%lld\n", listed, controllers, static_cast<long long>(lastMs));
    return listed == controllers ? 0 : 1;
}
