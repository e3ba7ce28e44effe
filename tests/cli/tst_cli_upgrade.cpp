#include <QFile>
#include <functional>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>
#include <QThread>
#include <csignal>

#include "cli/cli_process.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"

namespace {

QByteArray makeImage(int size) {
    QByteArray b(size, '\0');
    quint32 x = 4711;
    for (char &c : b) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return b;
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A bootloader on the far side of a pseudo-terminal: it answers the prompt
// with its menu, asks for data, takes blocks up to `refuseFrom` and refuses
// every one from there on. It serves until the upgrade process ends and
// notes whether it was told to cancel.
struct FakeBootloader {
    PtyPair pty;
    int refuseFrom = 1 << 30;
    int accepted = 0;
    bool cancelled = false;
    // Called once when `accepted` reaches it.
    int callAt = -1;
    std::function<void()> call;

    void take(QByteArray &in) {
        while (!in.isEmpty()) {
            const char c = in.at(0);
            if (c == 'H') {
                pty.write("\r\nmenu\r\n'F': update firmware\r\n");
            } else if (c == 'F') {
                pty.write("Sure to update, 'Y' or 'N'\r\n>");
            } else if (c == 'Y') {
                // Two lone "C": the first starts the transfer, the second asks for data.
                pty.write("C");
                QThread::msleep(30);
                pty.write("C");
            } else if (c == '\x01') {
                if (in.size() < 133) return;
                in.remove(0, 133);
                if (accepted + 1 >= refuseFrom) {
                    pty.write(QByteArray(1, '\x15'));
                    continue;
                }
                ++accepted;
                pty.write(QByteArray(1, '\x06'));
                if (accepted == callAt && call) call();
                continue;
            } else if (c == '\x04') {
                pty.write(QByteArray(1, '\x06'));
            } else if (c == '\x18') {
                cancelled = true;
            }
            in.remove(0, 1);
        }
    }

    // Serves `proc` to its end; its exit code, -1 when it did not end in `ms`.
    int serve(QProcess &proc, int ms) {
        QByteArray in;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            in += pty.readUntilQuiet(2, 20);
            take(in);
            if (proc.state() == QProcess::NotRunning || proc.waitForFinished(1)) {
                // What it wrote before it closed the port.
                in += pty.readUntilQuiet(20, 200);
                take(in);
                return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
            }
        }
        proc.kill();
        proc.waitForFinished();
        return -1;
    }
};

}  // namespace

// `zeqio-cli upgrade` against the simulator's bootloader: the image arrives
// whole, through the bootloader's own faults, and each failure has its exit code.
class TstCliUpgrade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("fw.bin"));
        QFile f(m_image);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(makeImage(3000)) == 3000);
    }

    void imageArrivesWhole_data() {
        QTest::addColumn<QStringList>("simFaults");
        QTest::newRow("clean line") << QStringList{};
        QTest::newRow("blocks refused now and then") << QStringList{QStringLiteral("--nak-every"), QStringLiteral("4")};
        QTest::newRow("answers in pieces") << QStringList{QStringLiteral("--split"), QStringLiteral("--split-pause-ms"), QStringLiteral("5")};
    }
    void imageArrivesWhole() {
        QFETCH(QStringList, simFaults);
        const QString out = m_dir.filePath(QStringLiteral("received.bin"));
        QFile::remove(out);
        SimProcess sim;
        QVERIFY(sim.start(QStringList{QStringLiteral("--no-tcp"), QStringLiteral("--no-udp"), QStringLiteral("--bootloader"),
                                      QStringLiteral("--firmware-out"), out} + simFaults));
        const CliResult r = runCli({QStringLiteral("upgrade"), QStringLiteral("--port"), sim.serialPath(), m_image,
                                    QStringLiteral("--lang"), QStringLiteral("en")}, 60000);
        QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
        QVERIFY(r.err.contains("Power the controller up now."));
        // Not a terminal: plain progress lines, the last at 100 %.
        QVERIFY2(r.err.contains("progress 100%"), r.err.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 5000);
        const QByteArray received = readFile(out);
        QCOMPARE(received.left(3000), makeImage(3000));
        QVERIFY(received.mid(3000).count('\x1A') == received.size() - 3000);
    }

    void failures() {
        SimProcess sim;
        // A bootloader that never opens: the controller was not powered up.
        QVERIFY(sim.start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp"), QStringLiteral("--boot-window-ms"), QStringLiteral("0")}));
        CliResult r = runCli({QStringLiteral("upgrade"), QStringLiteral("--port"), sim.serialPath(), m_image,
                              QStringLiteral("--power-up-ms"), QStringLiteral("3500")});
        QVERIFY2(r.exitCode == 2, qPrintable(r.text()));
        r = runCli({QStringLiteral("upgrade"), QStringLiteral("--port"), sim.serialPath(), m_dir.filePath(QStringLiteral("none.bin"))});
        QVERIFY2(r.exitCode == 5, qPrintable(r.text()));
        r = runCli({QStringLiteral("upgrade"), QStringLiteral("--port"), QStringLiteral("/dev/ttyNONE9"), m_image});
        QVERIFY2(r.exitCode == 3, qPrintable(r.text()));
        QSerialPort holder(sim.serialPath());
        QVERIFY(holder.open(QIODevice::ReadWrite));
        r = runCli({QStringLiteral("upgrade"), QStringLiteral("--port"), sim.serialPath(), m_image});
        QVERIFY2(r.exitCode == 3 && r.err.contains("in use by"), qPrintable(r.text()));
        r = runCli({QStringLiteral("upgrade"), m_image});
        QCOMPARE(r.exitCode, 4);
    }

    // A bootloader that refuses a block again and again does not take it: the
    // upgrade gives up and tells it to stop, and so does Ctrl+C.
    void refusedBlockOrCtrlCEndsTheTransfer_data() {
        QTest::addColumn<bool>("interrupt");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("block 3 refused from its first sending") << false << QByteArray("Block 3 refused 20 times");
        QTest::newRow("Ctrl+C after block 2") << true << QByteArray("cancelled");
    }
    void refusedBlockOrCtrlCEndsTheTransfer() {
        QFETCH(bool, interrupt);
        QFETCH(QByteArray, said);
        FakeBootloader boot;
        QVERIFY(boot.pty.isValid());
        QProcess cli;
        if (interrupt) {
            boot.callAt = 2;
            boot.call = [&cli] { ::kill(pid_t(cli.processId()), SIGINT); };
        } else {
            boot.refuseFrom = 3;
        }
        startCli(cli, {QStringLiteral("upgrade"), QStringLiteral("--port"), boot.pty.slavePath(), m_image,
                       QStringLiteral("--lang"), QStringLiteral("en")});
        QVERIFY(cli.waitForStarted());
        const int rc = boot.serve(cli, 60000);
        const QByteArray err = cli.readAllStandardError();
        QVERIFY2(rc == 5, err.constData());
        QVERIFY2(err.contains(said), err.constData());
        QVERIFY2(!err.contains("Please wait patiently"), err.constData());
        QVERIFY2(boot.cancelled, err.constData());
    }

private:
    QTemporaryDir m_dir;
    QString m_image;
};

QTEST_GUILESS_MAIN(TstCliUpgrade)
#include "tst_cli_upgrade.moc"
