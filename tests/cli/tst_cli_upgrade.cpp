#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include "cli/cli_process.h"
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

private:
    QTemporaryDir m_dir;
    QString m_image;
};

QTEST_GUILESS_MAIN(TstCliUpgrade)
#include "tst_cli_upgrade.moc"
