// A 256 KiB image to zeqio-sim's bootloader at 115200 baud over a
// pseudo-terminal (the simulator paces its output at that rate): once through
// the tool's whole dialogue (prompt, menu, F, Y, C), once with lrzsz's sx.
// Both are timed by the simulator's own notes, from the first block to the end
// of transmission, so both sides are measured alike.
//
//   xmodem bytes=262144 baud=115200 zeqio_ms=N sx_ms=N kBps=K ratio_to_sx=R
//
// Each side sends five times, in turns; the figures are the medians.
//
// kBps is thousands of image bytes a second; ratio_to_sx is sx's time over
// the tool's (above 1: the tool is faster).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "base/process_state.h"
#include "base/rich_edit_ctrl.h"
#include "firmware/fw_upgrade.h"
#include "support/run_until.h"
#include "support/sim_process.h"

namespace {

constexpr int kBytes = 256 * 1024;
constexpr int kBaud = 115200;
// Each side sends this often; the median is printed.
constexpr int kRuns = 5;

double median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return double(v[v.size() / 2]);
}

// Watches the simulator's notes and stamps the first block and the end.
struct TransferClock {
    QElapsedTimer clock;
    QByteArray text;
    std::optional<qint64> firstBlock, end;

    explicit TransferClock(QProcess &sim) {
        clock.start();
        QObject::connect(&sim, &QProcess::readyReadStandardError, &sim, [this, &sim] {
            text += sim.readAllStandardError();
            if (!firstBlock && text.contains("bootloader: first block")) firstBlock = clock.elapsed();
            if (!end && text.contains("bootloader: received")) end = clock.elapsed();
        });
    }
    bool done() const { return end.has_value(); }
    qint64 ms() const { return *end - *firstBlock; }
};

QByteArray padded(const QByteArray &image) {
    QByteArray p = image;
    p.append((128 - image.size() % 128) % 128, '\x1A');
    return p;
}

bool sameAsStored(const QString &path, const QByteArray &image, const char *who) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && f.readAll() == padded(image)) return true;
    std::fprintf(stderr, "bench_xmodem: the image %s sent is not what the simulator stored\n", who);
    return false;
}

std::optional<qint64> runZeqio(const QTemporaryDir &dir, const QString &imagePath, const QByteArray &image) {
    const QString out = dir.filePath(QStringLiteral("zeqio-out.bin"));
    QFile::remove(out);  // left by the run before
    SimProcess sim;
    if (!sim.start({"--bootloader", "--baud", QString::number(kBaud), "--no-tcp", "--no-udp", "--firmware-out", out})) {
        std::fprintf(stderr, "bench_xmodem: %s\n", qPrintable(sim.errorString()));
        return std::nullopt;
    }
    TransferClock clock(sim.process());
    // As in the tool: no frames are logged while the upgrade window is open.
    setStreamSwitch(false);
    processState().reset();
    TFwUpgrade up;
    if (!up.start(sim.serialPath(), imagePath)) return std::nullopt;
    const bool ok = runUntil([&] { return up.state() == TFwUpgrade::TState::Done && clock.done(); }, 300000, 5);
    up.stop();
    setStreamSwitch(true);
    if (!ok) {
        std::fprintf(stderr, "bench_xmodem: the tool's transfer did not finish\n");
        return std::nullopt;
    }
    runUntil([&] { return QFile::exists(out); }, 5000, 5);
    if (!sameAsStored(out, image, "the tool")) return std::nullopt;
    return clock.ms();
}

std::optional<qint64> runSx(const QTemporaryDir &dir, const QString &imagePath, const QByteArray &image) {
    const QString out = dir.filePath(QStringLiteral("sx-out.bin"));
    QFile::remove(out);
    SimProcess sim;
    if (!sim.start({"--xmodem-now", "--baud", QString::number(kBaud), "--no-tcp", "--no-udp", "--firmware-out", out})) {
        std::fprintf(stderr, "bench_xmodem: %s\n", qPrintable(sim.errorString()));
        return std::nullopt;
    }
    TransferClock clock(sim.process());
    QProcess sx;
    sx.setStandardInputFile(sim.serialPath());
    sx.setStandardOutputFile(sim.serialPath(), QIODevice::Append);
    sx.setStandardErrorFile(QProcess::nullDevice());
    sx.start(QStringLiteral("sx"), {QStringLiteral("-b"), imagePath});
    if (!sx.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_xmodem: sx does not start (%s); lrzsz is needed\n", qPrintable(sx.errorString()));
        return std::nullopt;
    }
    const bool ok = runUntil([&] { return clock.done() && sx.state() == QProcess::NotRunning; }, 300000, 5);
    if (!ok) {
        std::fprintf(stderr, "bench_xmodem: sx did not finish\n");
        sx.kill();
        sx.waitForFinished(3000);
        return std::nullopt;
    }
    runUntil([&] { return QFile::exists(out); }, 5000, 5);
    if (!sameAsStored(out, image, "sx")) return std::nullopt;
    return clock.ms();
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ZEQIO_SIM")) qputenv("ZEQIO_SIM", ZEQIO_SIM_BUILT);

    QTemporaryDir dir;
    QByteArray image(kBytes, '\0');
    quint32 x = 0x2545F491;
    for (char &c : image) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    const QString imagePath = dir.filePath(QStringLiteral("image.bin"));
    QFile f(imagePath);
    if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size()) return 1;
    f.close();

    // The two take turns, so a busy moment of the machine does not fall on one
    // side only; the medians are printed.
    std::vector<qint64> zeqio, sx;
    for (int run = 0; run < kRuns; ++run) {
        const std::optional<qint64> z = runZeqio(dir, imagePath, image);
        const std::optional<qint64> x = runSx(dir, imagePath, image);
        if (!z || !x) return 1;
        zeqio.push_back(*z);
        sx.push_back(*x);
    }
    const double zMs = median(zeqio), sxMs = median(sx);
    std::printf("xmodem bytes=%d baud=%d zeqio_ms=%.0f sx_ms=%.0f kBps=%.1f ratio_to_sx=%.2f\n", kBytes, kBaud, zMs, sxMs,
                double(kBytes) / zMs, sxMs / zMs);
    return 0;
}
