// A full read of a TR4-LW against zeqio-sim (every register a value of its
// own), over a pseudo-terminal at 9600 and 115200 baud and over loopback TCP,
// measured against the time the bytes alone need on the line and against a
// conformant line (the bytes and the silences between frames); on lines that
// repeat or delay answers, the read time and the rows that differ from the
// clean read. On the serial line libmodbus reads the same
// registers, in the same order, from the same simulator in the same run.
#include <QCoreApplication>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <modbus.h>
#include <vector>

#include "base/process_state.h"
#include "link/comm_ctrl.h"
#include "link/line_discipline.h"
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
constexpr int kLineRuns = 3;
// A serial read has ended when no request was queued for this long after its
// last answer: longer than the longest silence the line can ask for.
constexpr int kQuietMs = 400;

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

// One full read by the tool in microseconds; the reads it queued first go to
// `reads`, what the grid shows then to `cells`. The read ends with the last
// answer after which nothing more was queued: a line that misbehaves makes
// the road read again, and that is part of the read. -1 on failure.
qint64 zeqioRead(TCommCtrl &comm, TTcpLink &tcp, bool serial, int baud, std::vector<TRead> &reads,
                 QHash<QString, QStringList> *cells = nullptr) {
    processState().reset();
    processState().setProductKind(kKind);
    processState().setCurrentDevId(kDevice);
    processState().setSerialMode(serial);
    TParamGridModel grid;
    TRegisterMap map;
    map.build(kKind, TAnalogOptions::fromProcessState(), grid);
    TDeviceRoad road(comm, tcp, map, grid);
    road.setBaudText(QString::number(baud));

    // The clock stops at the answer that leaves the queue empty, and the loop
    // is left at once when nothing follows it, rather than by polling, which
    // would add a timer to the loop and up to a poll interval to the figure.
    QElapsedTimer total;
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(kQuietMs);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    qint64 us = -1;
    const auto count = [&](const TrModbusRtuRcv &) {
        // The road has taken the answer by now.
        if (!road.queue().isEmpty()) {
            quiet.stop();
            return;
        }
        us = total.nsecsElapsed() / 1000;
        if (!serial) loop.quit();  // a clean network read has nothing to wait for
        else quiet.start();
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
    loop.exec();
    if (us < 0 || !road.queue().isEmpty()) {
        fail(QStringLiteral("the read did not end (%1 requests still queued)").arg(road.queue().count()));
        return -1;
    }
    if (cells)
        for (TParamGridRow *row : grid.existingRows()) cells->insert(row->objectName(), row->cellTexts());
    return us;
}

int rowsWrong(const QHash<QString, QStringList> &got, const QHash<QString, QStringList> &clean) {
    int wrong = 0;
    for (auto it = clean.cbegin(); it != clean.cend(); ++it) wrong += got.value(it.key()) == it.value() ? 0 : 1;
    return wrong;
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
    QStringList args{"--kind", QString::number(kKind), "--no-udp", "--distinct"};
    if (!sim.start(args + extra)) {
        fail(sim.errorString());
        return false;
    }
    return true;
}

// Ten bit times a byte, as the 8N1 line carries them.
double wireMs(const std::vector<TRead> &reads, int baud) {
    qint64 bytes = 0;
    for (const TRead &r : reads) bytes += 8 + answerBytes(r);
    return double(bytes) * 10 * 1000 / baud;
}

// The wire time plus the silence of 3.5 characters a conformant master and
// controller keep between every two frames: before each answer and before
// each next request.
double conformantMs(const std::vector<TRead> &reads, int baud) {
    return wireMs(reads, baud) + double(2 * reads.size()) * TLineDiscipline::silenceUs(quint32(baud)) / 1000.0;
}

// The clean read's grid at each rate, for the faulty lines to be held against.
QHash<int, QHash<QString, QStringList>> g_cleanCells;

bool serialCase(int baud) {
    SimProcess sim;
    if (!startSim(sim, {"--no-tcp", "--baud", QString::number(baud)})) return false;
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
            const qint64 us = zeqioRead(comm, tcp, true, baud, reads, &g_cleanCells[baud]);
            if (us < 0) return false;
            zeqio.push_back(us);
        }
        const qint64 us = libmodbusRead(sim.serialPath(), baud, reads);
        if (us < 0) return false;
        libmodbus.push_back(us);
    }
    const double z = median(zeqio) / 1000.0, l = std::max<qint64>(median(libmodbus), 1) / 1000.0;
    const double bound = wireMs(reads, baud), conformant = conformantMs(reads, baud);
    std::printf("full_read link=serial baud=%d zeqio_ms=%.1f libmodbus_ms=%.1f bound_ms=%.0f ratio_wire=%.2f "
                "conformant_bound_ms=%.0f ratio_conformant=%.2f ratio_libmodbus=%.2f\n",
                baud, z, l, bound, z / bound, conformant, z / conformant, z / l);
    std::fflush(stdout);
    return true;
}

// A line that repeats every answer a moment later, or delivers one late (after
// its request timed out, right before the next answer): the figure is the
// read time, the rows must be the clean read's.
bool lineCase(int baud, const char *name, const QStringList &simFaults) {
    std::vector<qint64> zeqio;
    std::vector<TRead> reads;
    int wrong = 0;
    for (int run = 0; run < kLineRuns; ++run) {
        // A controller of its own for each read: a late answer is one of the read's first.
        SimProcess sim;
        if (!startSim(sim, QStringList{"--no-tcp", "--baud", QString::number(baud)} + simFaults)) return false;
        TCommCtrl comm;
        TTcpLink tcp;
        if (!comm.Open(sim.serialPath(), quint32(baud), TParity::None, TByteSize::_8, TStopBits::_1)) {
            fail(QStringLiteral("cannot open %1").arg(sim.serialPath()));
            return false;
        }
        QHash<QString, QStringList> cells;
        const qint64 us = zeqioRead(comm, tcp, true, baud, reads, &cells);
        if (us < 0) return false;
        zeqio.push_back(us);
        // The late answer's own row is not read: that is no wrong row.
        QHash<QString, QStringList> clean = g_cleanCells.value(baud);
        for (auto it = cells.cbegin(); it != cells.cend(); ++it)
            if (it.value().join(QString()).isEmpty()) clean.remove(it.key());
        wrong = std::max(wrong, rowsWrong(cells, clean));
    }
    const double z = median(zeqio) / 1000.0;
    const double conformant = conformantMs(reads, baud);
    std::printf("full_read link=serial baud=%d line=%s zeqio_ms=%.1f conformant_bound_ms=%.0f ratio_conformant=%.2f "
                "rows_wrong=%d\n",
                baud, name, z, conformant, z / conformant, wrong);
    std::fflush(stdout);
    return wrong == 0;
}

// The tool behind an adapter that echoes every request, or one that hands
// answers over in pieces with pauses (a USB adapter's latency timer).
bool adapterCase(int baud, const char *name, const TLineFaults &faults) {
    SimProcess sim;
    if (!startSim(sim, {"--no-tcp", "--baud", QString::number(baud)})) return false;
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
    const double bound = wireMs(reads, baud), conformant = conformantMs(reads, baud);
    // The adapter's own pauses between the pieces of each answer come on top
    // of the wire time: no reader can be faster than that line.
    double lineBound = bound;
    if (faults.pieceBytes > 0)
        for (const TRead &r : reads) lineBound += double((answerBytes(r) - 1) / faults.pieceBytes * faults.pauseMs);
    std::printf("full_read link=serial baud=%d line=%s zeqio_ms=%.1f bound_ms=%.0f ratio_wire=%.2f line_bound_ms=%.0f "
                "ratio_line=%.2f conformant_bound_ms=%.0f ratio_conformant=%.2f\n",
                baud, name, z, bound, z / bound, lineBound, z / lineBound, conformant, z / conformant);
    std::fflush(stdout);
    return true;
}

// Over loopback TCP, in either framing: RTU frames to the controller's own
// server, or Modbus TCP through the simulator's gateway (--mbap).
bool tcpCase(TTcpFraming framing) {
    SimProcess sim;
    if (!startSim(sim, {"--tcp-port", "0", "--mbap", "0"})) return false;
    quint16 port = sim.tcpPort();
    if (framing == TTcpFraming::Mbap) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("mbap=(\\d+)")).match(sim.readyLine());
        if (!m.hasMatch()) {
            fail(QStringLiteral("the simulator names no Modbus TCP port"));
            return false;
        }
        port = quint16(m.captured(1).toUInt());
    }
    std::vector<qint64> zeqio;
    std::vector<TRead> reads;
    for (int run = 0; run < kRuns; ++run) {
        TCommCtrl comm;
        TTcpLink tcp;
        tcp.setFraming(framing);
        tcp.Open(QStringLiteral("127.0.0.1"), port);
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
    std::printf("full_read link=tcp framing=%s baud=115200 total_ms=%.1f per_request_ms=%.2f bound_ms=%.0f ratio=%.2f\n",
                qPrintable(tcpFramingName(framing)), z, reads.empty() ? 0.0 : z / double(reads.size()), bound, z / bound);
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
    ok = tcpCase(TTcpFraming::Rtu) && ok;
    ok = tcpCase(TTcpFraming::Mbap) && ok;
    for (int baud : {9600, 115200}) {
        ok = lineCase(baud, "twice3ms", {"--twice-ms", "3"}) && ok;
        ok = lineCase(baud, "twice20ms", {"--twice-ms", "20"}) && ok;
        ok = lineCase(baud, "late", {"--late-answer", "3"}) && ok;
    }
    return ok ? 0 : 1;
}
