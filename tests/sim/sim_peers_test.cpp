// Independent peers against the simulator's pseudo-terminal: mbpoll (a Modbus master built on
// libmodbus) and lrzsz's sx (an XModem sender).
#include "support/sim_process.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs other programs as the far end of the line, so a misreading of the protocol shared by the
// simulator and its own tests would show up here. Results are judged from the program's output or
// exit code, from the simulator's console, or from the file it writes. The serial path is handed
// to the external program, and no client of the test's own is opened on it.
class SimPeersTest : public QObject {
    Q_OBJECT

private:
    SimProcess sim;

    // Runs mbpoll once against the line (PDU addressing, 8N1): reads, or writes `writeValues`.
    QString mbpoll(const QStringList &options, const QStringList &writeValues = {}, int *exitCode = nullptr) {
        QProcess p;
        // Error texts such as the timeout message are searched for in the same string as the
        // values, so both output streams are merged.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // With -0 the reference is the address on the wire, so 177 means register 177 and not 176.
        // With -1 mbpoll polls once and exits; otherwise it would repeat until the wait below ran
        // out.
        const QStringList fixed{QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"), QStringLiteral("9600"),
                                QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-0"), QStringLiteral("-1")};
        // The order matters: mbpoll takes whatever follows the device path as values to write, and
        // with none it reads.
        p.start(QStringLiteral("mbpoll"), fixed + options + QStringList{sim.serialPath()} + writeValues);
        // The check returns without a value when it fails, so it needs a void lambda inside this
        // QString function.
        [&] { QVERIFY2(p.waitForFinished(15000), "mbpoll did not finish"); }();
        if (exitCode) *exitCode = p.exitCode();
        return QString::fromLocal8Bit(p.readAll());
    }
    // "[177]: \t1" lines of mbpoll's output, as reference -> value.
    static QMap<int, int> values(const QString &output) {
        QMap<int, int> out;
        static const QRegularExpression line(QStringLiteral("\\[(\\d+)\\]:\\s+(-?\\d+)"));
        for (auto it = line.globalMatch(output); it.hasNext();) {
            const auto m = it.next();
            out.insert(m.captured(1).toInt(), m.captured(2).toInt());
        }
        return out;
    }
    void startSim(const QStringList &extra = {}) {
        QVERIFY2(sim.start(QStringList{QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")} + extra),
                 qPrintable(sim.errorString()));
    }

private Q_SLOTS:
    void initTestCase() {
        // When initTestCase fails QtTest runs none of the tests, so a missing tool is reported as
        // a failure and not passed over.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty(), "mbpoll is not installed");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sx")).isEmpty(), "sx (lrzsz) is not installed");
    }
    void cleanup() { sim.stop(); }

    void mbpollReadsAndWritesHoldingRegisters() {
        startSim();
        QString out = mbpoll({QStringLiteral("-a"), QStringLiteral("1"), QStringLiteral("-t"), QStringLiteral("4"),
                              QStringLiteral("-r"), QStringLiteral("176"), QStringLiteral("-c"), QStringLiteral("3")});
        QCOMPARE(values(out), (QMap<int, int>{{176, 2}, {177, 1}, {178, 1}}));

        // Starts at -1 so that an exit code that was never stored cannot pass for success.
        int rc = -1;
        // Without -a mbpoll addresses slave 1, the simulator's default.
        out = mbpoll({QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-r"), QStringLiteral("4213")},
                     {QStringLiteral("502")}, &rc);
        QCOMPARE(rc, 0);
        out = mbpoll({QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-r"), QStringLiteral("4216")},
                     {QStringLiteral("16706"), QStringLiteral("17220")}, &rc);
        QCOMPARE(rc, 0);
        QCOMPARE(sim.request(QStringLiteral("get hr 4213 1")), QStringLiteral("hr 4213 502"));
        QCOMPARE(sim.request(QStringLiteral("get hr 4216 2")), QStringLiteral("hr 4216 16706 17220"));
        // One read spans both writes, so registers 4214 and 4215 between them are shown to be
        // untouched.
        out = mbpoll({QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-r"), QStringLiteral("4213"),
                      QStringLiteral("-c"), QStringLiteral("5")});
        QCOMPARE(values(out), (QMap<int, int>{{4213, 502}, {4214, 28899}, {4215, 0}, {4216, 16706}, {4217, 17220}}));
    }

    void mbpollReadsAndWritesCoils() {
        startSim({QStringLiteral("--kind"), QStringLiteral("11")});
        int rc = -1;
        mbpoll({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-r"), QStringLiteral("6")}, {QStringLiteral("1")},
               &rc);
        QCOMPARE(rc, 0);
        // Coil references start at 0, so coil 6 is the seventh of the eight that this kind has.
        QCOMPARE(sim.request(QStringLiteral("get coils")), QStringLiteral("coils 0 0 0 0 0 0 1 0"));
        const QString out = mbpoll({QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-r"), QStringLiteral("0"),
                                    QStringLiteral("-c"), QStringLiteral("8")});
        QCOMPARE(values(out), (QMap<int, int>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 1}, {7, 0}}));
    }

    void mbpollReadsDiscreteInputs() {
        startSim();
        sim.command(QStringLiteral("di 2 on"));
        sim.command(QStringLiteral("di 4 on"));
        // Waits for the console to catch up before mbpoll reads the inputs from the bus.
        QCOMPARE(sim.request(QStringLiteral("echo ok")), QStringLiteral("ok"));
        const QString out = mbpoll({QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-r"), QStringLiteral("32"),
                                    QStringLiteral("-c"), QStringLiteral("4")});
        // Console inputs 2 and 4 appear on the bus as 33 and 35.
        QCOMPARE(values(out), (QMap<int, int>{{32, 0}, {33, 1}, {34, 0}, {35, 1}}));
    }

    void mbpollMeetsExceptionsAndOtherAddresses() {
        startSim();
        int rc = 0;
        // Type 3 selects input registers, read with function 4, which the simulator does not
        // serve.
        QString out = mbpoll({QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-r"), QStringLiteral("0")}, {}, &rc);
        QVERIFY2(out.contains(QLatin1String("Illegal function")), qPrintable(out));
        out = mbpoll({QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-r"), QStringLiteral("0")}, {}, &rc);
        QVERIFY2(out.contains(QLatin1String("Illegal data address")), qPrintable(out));
        // No slave has address 2, so the answer timeout is cut to 0.3 s to keep the test short.
        out = mbpoll({QStringLiteral("-a"), QStringLiteral("2"), QStringLiteral("-o"), QStringLiteral("0.3"),
                      QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-r"), QStringLiteral("177")},
                     {}, &rc);
        QVERIFY2(out.contains(QLatin1String("timed out")), qPrintable(out));
        QVERIFY(values(out).isEmpty());
    }

    // XModem sends blocks of 128 bytes; the sizes lie below, on and just past one block, and
    // across several.
    void sxSendsAFirmwareImage_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("one byte") << 1;
        QTest::newRow("one whole block") << 128;
        QTest::newRow("a block and a byte") << 129;
        QTest::newRow("several blocks") << 1000;
    }
    void sxSendsAFirmwareImage() {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("image.bin"));
        const QString written = dir.filePath(QStringLiteral("written.bin"));
        QByteArray image;
        // The pattern runs through all 256 byte values before repeating (7, 38, 69 and so on).
        // Neighbouring blocks therefore differ, and a swapped or doubled block is noticed.
        for (int i = 0; i < size; ++i) image.append(char((i * 31 + 7) & 0xFF));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();

        startSim({QStringLiteral("--xmodem-now"), QStringLiteral("--firmware-out"), written});
        QProcess sx;
        // In the shell line $0 is the image and $1 the serial path. The path is opened once for
        // reading and writing, then copied to stdout. With exec, sx replaces the shell, so the
        // exit code is its own.
        sx.setProcessChannelMode(QProcess::SeparateChannels);
        // sx talks on its stdin and stdout: both are the line.
        sx.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec sx -q \"$0\" 0<>\"$1\" 1>&0"),
                                             file, sim.serialPath()});
        QVERIFY(sx.waitForFinished(60000));
        QVERIFY2(sx.exitCode() == 0, sx.readAllStandardError().constData());

        QFile out(written);
        // The sender can finish before the simulator has created the file, hence the retry.
        QTRY_VERIFY(out.exists());
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray got = out.readAll();
        // Rounds up to whole blocks: 1 gives 128, 128 stays 128, 129 gives 256 and 1000 gives
        // 1024.
        QCOMPARE(got.size(), (size + 127) / 128 * 128);
        QCOMPARE(got.left(size), image);
        // Plain XModem carries no file length, so the padding of the last block stays in the
        // output: 127 bytes of it for size 129.
        QCOMPARE(got.mid(size), QByteArray(got.size() - size, '\x1A'));
    }
};

QTEST_GUILESS_MAIN(SimPeersTest)
#include "sim_peers_test.moc"
