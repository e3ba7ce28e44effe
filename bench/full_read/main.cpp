// A full read of a TR4-LW against zeqio-sim, over a pseudo-terminal at 9600
// and 115200 baud and over loopback TCP, measured against the time the bytes
// alone need on the line.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "base/process_state.h"
#include "link/comm_ctrl.h"
#include "link/tcp_link.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "support/sim_process.h"

namespace {

constexpr int kKind = TProcessState::KindTR4LW;

// Bytes of the answer to a read: address, function, byte count, data, CRC.
int answerBytes(const TDataBind &r) {
    if (r.FunCodeR == 1 || r.FunCodeR == 2) return 5 + (r.Len + 7) / 8;
    return 5 + 2 * r.Len;
}

// Runs the event loop until `done` holds or `timeoutMs` passed.
bool runUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > timeoutMs) loop.quit();
    });
    poll.start(1);
    loop.exec();
    return done();
}

bool runCase(bool serial, int baud) {
    SimProcess sim;
    QStringList args{"--kind", QString::number(kKind), "--tcp-port", "0", "--no-udp"};
    if (serial) args << "--baud" << QString::number(baud);
    if (!sim.start(args)) {
        std::fprintf(stderr, "bench_full_read: %s\n", qPrintable(sim.errorString()));
        return false;
    }
    processState().reset();
    processState().setProductKind(kKind);
    processState().setCurrentDevId(1);
    TCommCtrl comm;
    TTcpLink tcp;
    TParamGridModel grid;
    TRegisterMap map;
    map.build(kKind, TAnalogOptions::fromProcessState(), grid);
    TDeviceRoad road(comm, tcp, map, grid);
    road.setBaudText(QString::number(baud));
    if (serial) {
        if (!comm.Open(sim.serialPath(), quint32(baud), TParity::None, TByteSize::_8, TStopBits::_1)) return false;
    } else {
        processState().setSerialMode(false);
        tcp.Open(QStringLiteral("127.0.0.1"), sim.tcpPort());
        if (!runUntil([&tcp] { return tcp.isConnected(); }, 5000)) return false;
    }

    QElapsedTimer total;
    total.start();
    road.QueryData(1);
    qint64 wireBytes = 0;
    for (int i = 0; i < road.queue().count(); ++i) wireBytes += 8 + answerBytes(*road.queue().at(i));
    if (!runUntil([&road] { return road.queue().isEmpty(); }, 120000)) {
        std::fprintf(stderr, "bench_full_read: the read did not finish\n");
        return false;
    }
    const qint64 totalMs = total.elapsed();
    // Ten bit times a byte; TCP is measured against the serial line at 115200.
    const int boundBaud = serial ? baud : 115200;
    const double boundMs = double(wireBytes) * 10 * 1000 / boundBaud;
    std::printf("full_read link=%s baud=%d total_ms=%lld bound_ms=%.0f ratio=%.2f\n", serial ? "serial" : "tcp",
                boundBaud, static_cast<long long>(totalMs), boundMs, double(totalMs) / boundMs);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ZEQIO_SIM")) qputenv("ZEQIO_SIM", ZEQIO_SIM_BUILT);
    bool ok = runCase(true, 9600);
    ok = runCase(true, 115200) && ok;
    ok = runCase(false, 115200) && ok;
    return ok ? 0 : 1;
}
