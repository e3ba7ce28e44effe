// The upgrade against independent peers: zeqio-sim's bootloader through the
// whole dialogue, and lrzsz's rx as an XModem receiver written by others.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "firmware/fw_upgrade.h"
#include "link/comm_ctrl.h"
#include "support/sim_process.h"

namespace {

QByteArray makeImage(int size) {
    QByteArray b(size, '\0');
    quint32 x = 12345;
    for (char &c : b) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return b;
}

QByteArray padded(QByteArray image) {
    image.append((128 - image.size() % 128) % 128, '\x1A');
    return image;
}

int linesWith(const TLogModel &log, const QString &text) {
    int n = 0;
    for (int i = 0; i < log.lineCount(); ++i) n += log.lineText(i).contains(text) ? 1 : 0;
    return n;
}

// The image as a file in `dir`; its path, empty when it cannot be written.
QString writeImage(const QTemporaryDir &dir, const QByteArray &image) {
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(image) == image.size() ? path : QString();
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TstFwSim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        processState().reset();
        TResourceStrings::instance().resetAll();
    }

    // The device is powered up while the tool prompts: "H" goes unanswered
    // until the bootloader runs, then the menu, F, Y and the transfer; the
    // simulator stores what it received. With refusals the blocks go again.
    void wholeDialogue_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("plain") << 40 * 128 + 77 << QStringList();
        QTest::newRow("every third block refused") << 30 * 128 << QStringList{"--nak-every", "3"};
    }
    void wholeDialogue() {
        QFETCH(int, size);
        QFETCH(QStringList, faults);
        QTemporaryDir dir;
        const QByteArray image = makeImage(size);
        const QString imagePath = writeImage(dir, image);
        QVERIFY(!imagePath.isEmpty());
        const QString stored = dir.filePath(QStringLiteral("stored.bin"));

        SimProcess sim;
        // The controller is restarting (silent) when the tool begins to prompt.
        QVERIFY2(sim.start(QStringList{"--baud", "115200", "--no-tcp", "--no-udp", "--restart-ms", "2500",
                                       "--boot-window-ms", "60000", "--firmware-out", stored} + faults),
                 qPrintable(sim.errorString()));
        sim.command(QStringLiteral("restart"));
        // Commands run in order: once the echo is back, the controller is restarting.
        QCOMPARE(sim.request(QStringLiteral("echo restarting")), QStringLiteral("restarting"));

        TFwUpgrade up;
        up.promptTimer().setInterval(400);
        QVERIFY(up.start(sim.serialPath(), imagePath));
        QTRY_VERIFY_WITH_TIMEOUT(up.state() != TFwUpgrade::TState::Prompting, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(up.state() != TFwUpgrade::TState::Transferring, 120000);
        QCOMPARE(up.state(), TFwUpgrade::TState::Done);
        QCOMPARE(up.statusText(), resStr(QStringLiteral("resSuccess")));
        QCOMPARE(up.progress(), 100);
        QVERIFY(linesWith(up.logModel(), resStr(QStringLiteral("restimerHint"))) >= 2);

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stored), 10000);
        QCOMPARE(readFile(stored), padded(image));
        const QByteArray notes = sim.stderrText();
        if (!faults.isEmpty()) QVERIFY2(!notes.contains("(0 blocks refused)"), notes.constData());
    }

    // A bootloader that never answers: the tool keeps prompting and says so.
    void silentDeviceIsReported() {
        QTemporaryDir dir;
        const QString imagePath = writeImage(dir, makeImage(300));
        QVERIFY(!imagePath.isEmpty());
        SimProcess sim;
        QVERIFY2(sim.start({"--baud", "115200", "--no-tcp", "--no-udp", "--boot-window-ms", "0"}),
                 qPrintable(sim.errorString()));
        TFwUpgrade up;
        up.promptTimer().setInterval(300);
        up.setStallMs(1500);
        QVERIFY(up.start(sim.serialPath(), imagePath));
        const QString warning = resStr(QStringLiteral("resFwNoAnswer")).arg(2);
        QTRY_VERIFY_WITH_TIMEOUT(linesWith(up.logModel(), warning) >= 1, 20000);
        QCOMPARE(up.state(), TFwUpgrade::TState::Prompting);
        QVERIFY(up.promptTimer().isActive());
    }

    // lrzsz's rx in CRC mode receives from our sender a file identical to the
    // image apart from the trailing padding.
    void lrzszReceives() {
        if (QStandardPaths::findExecutable(QStringLiteral("rx")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            QFAIL("lrzsz and socat are needed (scripts/install-deps)");
        QTemporaryDir dir;
        const QByteArray image = makeImage(9 * 128 + 50);
        const QString imagePath = writeImage(dir, image);
        QVERIFY(!imagePath.isEmpty());

        // socat gives rx a pseudo-terminal of its own; the tool opens the link to it.
        const QString tty = dir.filePath(QStringLiteral("tty"));
        QProcess rx;
        rx.setWorkingDirectory(dir.path());
        rx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        rx.start(QStringLiteral("socat"),
                 {QStringLiteral("PTY,link=%1,raw,echo=0").arg(tty), QStringLiteral("EXEC:rx -c -b got.bin")});
        QVERIFY(rx.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tty), 10000);

        TFwUpgrade up;
        QVERIFY(up.loadImage(imagePath));
        QVERIFY(up.comm().Open(tty, 115200, TParity::None, TByteSize::_8, TStopBits::_1));
        processState().setLinkMode(TProcessState::LinkXModem);
        QTRY_VERIFY_WITH_TIMEOUT(up.transfer().isFinished(), 60000);
        QCOMPARE(up.state(), TFwUpgrade::TState::Done);
        QVERIFY(rx.waitForFinished(20000));
        QCOMPARE(rx.exitCode(), 0);
        const QByteArray got = readFile(dir.filePath(QStringLiteral("got.bin")));
        QCOMPARE(got.left(image.size()), image);
        QCOMPARE(got.mid(image.size()), QByteArray(got.size() - image.size(), '\x1A'));
    }
};

QTEST_GUILESS_MAIN(TstFwSim)
#include "tst_fw_sim.moc"
