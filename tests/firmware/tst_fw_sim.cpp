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
    // simulator stores what it received. With refusals or lost answers the
    // blocks go again; a device that cancels fails the upgrade.
    void wholeDialogue_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("restarting");  // powered up while prompted; else its bootloader runs already
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("failure");  // the status of a failed upgrade; empty: it finishes
        QTest::newRow("plain") << 40 * 128 + 77 << true << QStringList() << QString();
        QTest::newRow("every third block refused") << 30 * 128 << true << QStringList{"--nak-every", "3"} << QString();
        QTest::newRow("texts in 16-byte pieces 50 ms apart")
            << 10 * 128 << false << QStringList{"--boot-text-piece", "16", "--boot-text-pause-ms", "50"} << QString();
        QTest::newRow("every fourth answer lost") << 20 * 128 + 3 << false << QStringList{"--drop-ack-every", "4"} << QString();
        QTest::newRow("cancelled at block 7") << 20 * 128 << false << QStringList{"--cancel-at", "7"} << "resFwCancelled";
        QTest::newRow("cancelled at the end") << 20 * 128 << false << QStringList{"--cancel-at", "eot"} << "resFwCancelled";
    }
    void wholeDialogue() {
        QFETCH(int, size);
        QFETCH(bool, restarting);
        QFETCH(QStringList, faults);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QByteArray image = makeImage(size);
        const QString imagePath = writeImage(dir, image);
        QVERIFY(!imagePath.isEmpty());
        const QString stored = dir.filePath(QStringLiteral("stored.bin"));

        SimProcess sim;
        const QStringList boot = restarting ? QStringList{"--restart-ms", "2500", "--boot-window-ms", "60000"}
                                            : QStringList{"--bootloader"};
        QVERIFY2(sim.start(QStringList{"--baud", "115200", "--no-tcp", "--no-udp", "--firmware-out", stored} + boot + faults),
                 qPrintable(sim.errorString()));
        if (restarting) {
            // The controller is restarting (silent) when the tool begins to prompt.
            sim.command(QStringLiteral("restart"));
            // Commands run in order: once the echo is back, the controller is restarting.
            QCOMPARE(sim.request(QStringLiteral("echo restarting")), QStringLiteral("restarting"));
        }

        TFwUpgrade up;
        up.promptTimer().setInterval(400);
        up.setResendMs(300);
        QVERIFY(up.start(sim.serialPath(), imagePath));
        QTRY_VERIFY_WITH_TIMEOUT(up.state() != TFwUpgrade::TState::Prompting, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(up.state() != TFwUpgrade::TState::Transferring, 120000);
        QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkModbus));
        if (!failure.isEmpty()) {
            QCOMPARE(up.state(), TFwUpgrade::TState::Failed);
            QCOMPARE(up.statusText(), resStr(failure));
            QVERIFY(!up.comm().OpenStatus());
            QTRY_VERIFY_WITH_TIMEOUT(sim.stderrText().contains("bootloader: transfer cancelled"), 5000);
            QVERIFY(!QFile::exists(stored));
            return;
        }
        QCOMPARE(up.state(), TFwUpgrade::TState::Done);
        QCOMPARE(up.statusText(), resStr(QStringLiteral("resSuccess")));
        QCOMPARE(up.progress(), 100);
        QVERIFY(linesWith(up.logModel(), resStr(QStringLiteral("restimerHint"))) >= (restarting ? 2 : 1));

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stored), 10000);
        QCOMPARE(readFile(stored), padded(image));
        const QByteArray notes = sim.stderrText();
        if (faults.contains("--nak-every")) QVERIFY2(!notes.contains("(0 blocks refused)"), notes.constData());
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
        // rx comes up a second after the tool began prompting, as a device
        // powered up meanwhile: its first "C", then another after the prompts
        // it took for line noise.
        rx.start(QStringLiteral("socat"), {QStringLiteral("PTY,link=%1,raw,echo=0").arg(tty),
                                           QStringLiteral("SYSTEM:sleep 1; exec rx -c -b got.bin")});
        QVERIFY(rx.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tty), 10000);

        // The whole dialogue: prompting, the first lone "C" taken as the
        // bootloader's, the next one starting the transfer.
        TFwUpgrade up;
        up.promptTimer().setInterval(300);
        QVERIFY(up.start(tty, imagePath));
        QTRY_COMPARE_WITH_TIMEOUT(processState().linkMode(), quint8(TProcessState::LinkXModem), 20000);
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
