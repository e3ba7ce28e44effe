// A full read of a TR4-LW against zeqio-sim, over a pseudo-terminal at 9600
// and 115200 baud and over loopback TCP, measured against the time the bytes
// alone need on the line. On the serial line libmodbus reads the same
// registers, in the same order, from the same simulator in the same run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <modbus.h>
#include <vector>

#include "base/process_state.h"
#include "link/comm_ctrl.h"
#include "link/tcp_link.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "support/faulty_line.h"
#include "support/run_until.h"
#include "support/sim_process.h"

namespace {

constexpr int kKind = TProcessState::KindTR4LW;
constexpr quint8 kDevice = 1;
// Each case is measured this often; the median is printed.
constexpr int kRuns = 5;

struct TRead {
    quint8 function = 0;
    quint16 start = 0;
    quint16 count = 0;
};

// Bytes of the answer to a read: address, function, byte count, data, CRC.
int answerBytes(const TRead &r) {
    if (r.function == 1 || r.function == 2) return 5 + (r.count + 7) / 8;
    return 5 + 2 * r.count;
}

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void fail(const QString &what) { std::fprintf(stderr, "bench_full_read: %s\n", qPrintable(what)); }

// One full read by the tool in microseconds; the reads it queued go to `reads`. -1 on failure.
qint64 zeqioRead(TCommCtrl &comm, TTcpLink &tcp, bool serial, int baud, std::vector<TRead> &reads) {
    processState().reset();
    processState().setProductKind(kKind);
    processState().setCurrentDevId(kDevice);
    processState().setSerialMode(serial);
    TParamGridModel grid;
    TRegisterMap map;
    map.build(kKind, TAnalogOptions::fromProcessState(), grid);
    TDeviceRoad road(comm, tcp, map, grid);
    road.setBaudText(QString::number(baud));

    // The read ends with its last answer: the clock stops there, and the loop
    // is left at once rather than by polling, which would add a timer to the
    // loop and up to a poll interval to the figure.
    QElapsedTimer total;
    QEventLoop loop;
    int answers = 0;
    qint64 us = -1;
    const auto count = [&](const TrModbusRtuRcv &) {
        if (++answers < int(reads.size())) return;
        us = total.nsecsElapsed() / 1000;
        loop.quit();
    };
    QObject::connect(&comm, &TCommCtrl::OnRcvModbus, &road, count);
    QObject::connect(&tcp, &TTcpLink::OnRcvModbus, &road, count);

    reads.clear();
    total.start();
    road.QueryData(kDevice);
    for (int i = 0; i < road.queue().count(); ++i) {
        const TDataBind &r = *road.queue().at(i);
        reads.push_back({r.FunCodeR, r.StartAddr, r.Len});
    }
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (us < 0) loop.exec();
    if (us < 0) {
        fail(QStringLiteral("%1 of %2 requests answered").arg(answers).arg(reads.size()));
        return -1;
    }
    return us;
}

// The same reads by libmodbus, one call each, in microseconds. -1 on failure.
qint64 libmodbusRead(const QString &device, int baud, const std::vector<TRead> &reads) {
    modbus_t *ctx = modbus_new_rtu(QFile::encodeName(device).constData(), baud, 'N', 8, 1);
    if (!ctx) {
        fail(QStringLiteral("libmodbus: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno))));
        return -1;
    }
    qint64 us = -1;
    if (modbus_set_slave(ctx, kDevice) == 0 && modbus_set_response_timeout(ctx, 3, 0) == 0 &&
        modbus_connect(ctx) == 0) {
        QElapsedTimer total;
        total.start();
        bool ok = true;
        std::vector<uint16_t> words(256);
        std::vector<uint8_t> bits(2048);
        for (const TRead &r : reads) {
            int got = -1;
            switch (r.function) {
            case 1: got = modbus_read_bits(ctx, r.start, r.count, bits.data()); break;
            case 2: got = modbus_read_input_bits(ctx, r.start, r.count, bits.data()); break;
            case 3: got = modbus_read_registers(ctx, r.start, r.count, words.data()); break;
            case 4: got = modbus_read_input_registers(ctx, r.start, r.count, words.data()); break;
            default: break;
            }
            if (got != r.count) {
                fail(QStringLiteral("libmodbus: function %1 at %2: %3")
                         .arg(r.function)
                         .arg(r.start)
                         .arg(QString::fromLocal8Bit(modbus_strerror(errno))));
                ok = false;
                break;
            }
        }
        if (ok) us = total.nsecsElapsed() / 1000;
        modbus_close(ctx);
    } else {
        fail(QStringLiteral("libmodbus: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno))));
    }
    modbus_free(ctx);
    return us;
}

bool startSim(SimProcess &sim, const QStringList &extra) {
    QStringList args{"--kind", QString::number(kKind), "--tcp-port", "0", "--no-udp"};
    if (!sim.start(args + extra)) {
        fail(sim.errorString());
        return false;
    }
    return true;
}

// Ten bit times a byte.
double wireMs(const std::vector<TRead> &reads, int baud) {
    qint64 bytes = 0;
    for (const TRead &r : reads) bytes += 8 + answerBytes(r);
    return double(bytes) * 10 * 1000 / baud;
}

bool serialCase(int baud) {
    SimProcess sim;
    if (!startSim(sim, {"--baud", QString::number(baud)})) return false;
    std::vector<qint64> zeqio, libmodbus;
    std::vector<TRead> reads;
    for (int run = 0; run < kRuns; ++run) {
        {
            TCommCtrl comm;
            TTcpLink tcp;
            if (!comm.Open(sim.serialPath(), quint32(baud), TParity::None, TByteSize::_8, TStopBits::_1)) {
                fail(QStringLiteral("cannot open %1").arg(sim.serialPath()));
                return false;
            }
            const qint64 us = zeqioRead(comm, tcp, true, baud, reads);
            if (us < 0) return false;
            zeqio.push_back(us);
        }
        const qint64 us = libmodbusRead(sim.serialPath(), baud, reads);
        if (us < 0) return false;
        libmodbus.push_back(us);
    }
    const double z = median(zeqio) / 1000.0, l = std::max<qint64>(median(libmodbus), 1) / 1000.0;
    const double bound = wireMs(reads, baud);
    std::printf("full_read link=serial baud=%d zeqio_ms=%.1f libmodbus_ms=%.1f bound_ms=%.0f ratio_wire=%.2f "
                "ratio_libmodbus=%.2f\n",
                baud, z, l, bound, z / bound, z / l);
    std::fflush(stdout);
    return true;
}

// The tool behind an adapter that echoes every request, or one that hands
// answers over in pieces with pauses (a USB adapter's latency timer).
bool adapterCase(int baud, const char *name, const TLineFaults &faults) {
    SimProcess sim;
    if (!startSim(sim, {"--baud", QString::number(baud)})) return false;
    std::vector<qint64> zeqio;
    std::vector<TRead> reads;
    for (int run = 0; run < kRuns; ++run) {
        TFaultyLine line;
        line.faults = faults;
        if (!line.toSerial(sim.serialPath()) || !line.listenSerial()) {
            fail(QStringLiteral("no line to %1").arg(sim.serialPath()));
            return false;
        }
        TCommCtrl comm;
        TTcpLink tcp;
        if (!comm.Open(line.toolPath(), quint32(baud), TParity::None, TByteSize::_8, TStopBits::_1)) {
            fail(QStringLiteral("cannot open %1").arg(line.toolPath()));
            return false;
        }
        const qint64 us = zeqioRead(comm, tcp, true, baud, reads);
        if (us < 0) return false;
        zeqio.push_back(us);
    }
    const double z = median(zeqio) / 1000.0;
    const double bound = wireMs(reads, baud);
    // The adapter's own pauses between the pieces of each answer come on top
    // of the wire time: no reader can be faster than that line.
    double lineBound = bound;
    if (faults.pieceBytes > 0)
        for (const TRead &r : reads) lineBound += double((answerBytes(r) - 1) / faults.pieceBytes * faults.pauseMs);
    std::printf("full_read link=serial baud=%d line=%s zeqio_ms=%.1f bound_ms=%.0f ratio_wire=%.2f line_bound_ms=%.0f "
                "ratio_line=%.2f\n",
                baud, name, z, bound, z / bound, lineBound, z / lineBound);
    std::fflush(stdout);
    return true;
}

bool tcpCase() {
    SimProcess sim;
    if (!startSim(sim, {})) return false;
    std::vector<qint64> zeqio;
    std::vector<TRead> reads;
    for (int run = 0; run < kRuns; ++run) {
        TCommCtrl comm;
        TTcpLink tcp;
        tcp.Open(QStringLiteral("127.0.0.1"), sim.tcpPort());
        if (!runUntil([&tcp] { return tcp.isConnected(); }, 5000)) {
            fail(QStringLiteral("no TCP connection"));
            return false;
        }
        const qint64 us = zeqioRead(comm, tcp, false, 115200, reads);
        if (us < 0) return false;
        zeqio.push_back(us);
    }
    // Measured against the serial line at 115200.
    const double z = median(zeqio) / 1000.0;
    const double bound = wireMs(reads, 115200);
    std::printf("full_read link=tcp baud=115200 total_ms=%.1f bound_ms=%.0f ratio=%.2f\n", z, bound, z / bound);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ZEQIO_SIM")) qputenv("ZEQIO_SIM", ZEQIO_SIM_BUILT);
    bool ok = serialCase(9600);
    ok = serialCase(115200) && ok;
    TLineFaults echo;
    echo.echo = true;
    ok = adapterCase(115200, "echo", echo) && ok;
    TLineFaults pieces;
    pieces.pieceBytes = 16;
    pieces.pauseMs = 16;
    ok = adapterCase(115200, "pieces16x16ms", pieces) && ok;
    ok = tcpCase() && ok;
    return ok ? 0 : 1;
}
