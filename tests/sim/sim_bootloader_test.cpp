// The bootloader on the simulator's line: its window after start and restart, the menu
// dialogue, and the XModem-CRC receive, against the test's own sender.
#include "sim_wire.h"
#include "support/sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using wire::rtu;

namespace {

// Only one line of the menu, so tests look for it with contains(); Confirm is the whole answer,
// with its closing prompt, and is compared exactly.
const QByteArray MenuLine = "'F': update firmware\r\n";
const QByteArray Confirm = "Sure to update, 'Y' or 'N'\r\n>";
constexpr char ACK = 0x06, NAK = 0x15, EOT = 0x04;

// Since 7 is odd, the values repeat only after 256 bytes, so no two bytes of a 128-byte block are
// equal. The seed shifts the start: seed 1 gives 01 08 0F, seed 2 gives 02 09 10, so swapped or
// repeated blocks show up in the image.
QByteArray pattern(int size, int seed) {
    QByteArray b;
    for (int i = 0; i < size; ++i) b.append(char((i * 7 + seed) & 0xFF));
    return b;
}

}  // namespace

// Plays the updating tool against a simulator started afresh in each test, over its serial line
// alone. start() launches it with the flags of the case and opens the line; the tests then type at
// the menu, send XModem blocks or mix in Modbus requests, and compare the bytes that come back.
// Transfers end with a look at the image file, whose path all tests share, so cleanup() removes
// it.
class SimBootloaderTest : public QObject {
    Q_OBJECT

private:
    SimProcess sim;
    std::unique_ptr<TtyClient> tty;
    QTemporaryDir dir;

    void start(QStringList args) {
        args << QStringLiteral("--no-tcp") << QStringLiteral("--no-udp");
        QVERIFY2(sim.start(args), qPrintable(sim.errorString()));
        tty = std::make_unique<TtyClient>(sim.serialPath());
        QVERIFY(tty->isOpen());
    }
    // An "H" brings up the menu; "R" leaves it again so Modbus goes on.
    bool menuOnPrompt() {
        tty->write("H");
        const QByteArray got = tty->readUntilQuiet(100, 400);
        // Without the menu no "R" is sent. The "H" has gone out all the same, and callers expect
        // the next Modbus request to be answered despite it.
        if (!got.contains(MenuLine)) return false;
        tty->write("R");
        return true;
    }
    QByteArray firmwarePath() const { return dir.filePath(QStringLiteral("fw.bin")).toLocal8Bit(); }

private Q_SLOTS:
    void cleanup() {
        // The client lets go of the line before the simulator that provides it is stopped.
        tty.reset();
        sim.stop();
        // An image left behind would satisfy the next transfer test's wait for the file before its
        // own image is written.
        QFile::remove(QString::fromLocal8Bit(firmwarePath()));
    }

    void menuDialogueLeadsToTheFirstC() {
        start({});
        QVERIFY(tty->write("H"));
        const QByteArray menu = tty->readUntilQuiet(100, 2000);
        QVERIFY2(menu.contains(MenuLine), menu.constData());
        QVERIFY(!menu.contains("Sure to update"));
        QVERIFY(tty->write("F"));
        // An exact comparison: an echoed "F" or a second copy of the menu would fail here.
        QCOMPARE(tty->readUntilQuiet(100, 2000), Confirm);
        QVERIFY(tty->write("Y"));
        QCOMPARE(tty->readUntilQuiet(100, 2000), QByteArray("C"));
        // It keeps asking, about once a second, until a block comes.
        QElapsedTimer t;
        t.start();
        QCOMPARE(tty->read(1, 3000), QByteArray("C"));
        // The timer starts only after the first "C" was read and the line fell quiet, so part of
        // the second has already passed; 500 ms allows for that.
        QVERIFY2(t.elapsed() >= 500, qPrintable(QString::number(t.elapsed())));
        // While the bootloader has the line, Modbus goes unanswered.
        QVERIFY(tty->write(rtu({1, 3, 0, 177, 0, 1})));
        // Looks for the answer instead of expecting silence, because further "C" prompts may
        // arrive in the meantime.
        QVERIFY(!tty->readUntilQuiet(100, 400).contains(rtu({1, 3, 2, 0, 1})));
    }

    void xmodemReceiveWritesTheImage() {
        start({QStringLiteral("--xmodem-now"), QStringLiteral("--firmware-out"), QString::fromLocal8Bit(firmwarePath())});
        QCOMPARE(tty->read(1, 3000), QByteArray("C"));
        // A "C" still waiting in the input would be taken for the one-byte answer to the first
        // block.
        tty->discardInput();
        const QByteArray first = pattern(128, 1), second = pattern(40, 2);

        QByteArray damaged = wire::xmodemBlock(1, first);
        // The block starts with three header bytes, so index 10 falls in the data: one flipped bit
        // there must be caught by the CRC.
        damaged[10] = char(damaged[10] ^ 0x40);
        QByteArray wrongComplement = wire::xmodemBlock(1, first);
        // Index 2 holds the complement of the block number, FE for block 1. The CRC covers only
        // the data and still matches, so the header check alone can refuse this block.
        wrongComplement[2] = 0;
        QCOMPARE(tty->transact(damaged, 1), QByteArray(1, NAK));
        QCOMPARE(tty->transact(wrongComplement, 1), QByteArray(1, NAK));
        QCOMPARE(tty->transact(wire::xmodemBlock(1, first), 1), QByteArray(1, ACK));
        // A block repeated because its ACK was lost is acknowledged and not stored twice.
        QCOMPARE(tty->transact(wire::xmodemBlock(1, first), 1), QByteArray(1, ACK));
        // A stray prompt byte between blocks does no harm.
        QVERIFY(tty->write("H"));
        QCOMPARE(tty->transact(wire::xmodemBlock(2, second), 1), QByteArray(1, ACK));
        QCOMPARE(tty->transact(QByteArray(1, EOT), 1), QByteArray(1, ACK));

        QFile out(QString::fromLocal8Bit(firmwarePath()));
        QTRY_VERIFY(out.exists());
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The 40 bytes of the second block are filled up to 128 with 88 bytes of 1A, and the
        // padding stays in the file: 256 bytes in all. Storing the repeated block would make it
        // 384.
        QCOMPARE(out.readAll(), first + second + QByteArray(88, '\x1A'));
    }

    void nakEveryRefusesEachNthBlockOnce() {
        start({QStringLiteral("--xmodem-now"), QStringLiteral("--nak-every"), QStringLiteral("2"),
               QStringLiteral("--firmware-out"), QString::fromLocal8Bit(firmwarePath())});
        QCOMPARE(tty->read(1, 3000), QByteArray("C"));
        tty->discardInput();
        QByteArray answers, image;
        for (int n = 1; n <= 4; ++n) {
            const QByteArray data = pattern(128, n);
            image += data;
            QByteArray answer = tty->transact(wire::xmodemBlock(quint8(n), data), 1);
            answers += answer;
            // Resends once only; a second NAK would stay in the collected answers and fail the
            // comparison below.
            if (answer == QByteArray(1, NAK)) answers += tty->transact(wire::xmodemBlock(quint8(n), data), 1);
        }
        answers += tty->transact(QByteArray(1, EOT), 1);
        // Blocks 1 and 3 pass at once, 2 and 4 get a NAK and then an ACK, and the last 06 answers
        // the EOT. The resend does not count towards the interval, or block 3 would be refused
        // instead of block 4.
        QCOMPARE(answers.toHex(' '), QByteArray("06 15 06 06 15 06 06"));
        QFile out(QString::fromLocal8Bit(firmwarePath()));
        QTRY_VERIFY(out.exists());
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), image);
    }

    void restartClosesAndReopensTheWindow() {
        start({QStringLiteral("--boot-window-ms"), QStringLiteral("1500"), QStringLiteral("--restart-ms"),
               QStringLiteral("1000")});
        const QByteArray read = rtu({1, 3, 0, 177, 0, 1});
        const QByteArray answer = rtu({1, 3, 2, 0, 1});
        QVERIFY(menuOnPrompt());
        QCOMPARE(tty->transact(read, 7), answer);
        QTRY_VERIFY_WITH_TIMEOUT(!menuOnPrompt(), 5000);

        // Writing 1 to register 179 restarts the controller; the echo still arrives first, and the
        // clock starts after it.
        QCOMPARE(tty->transact(rtu({1, 6, 0, 179, 0, 1}), 8), rtu({1, 6, 0, 179, 0, 1}));
        QElapsedTimer sinceRestart;
        sinceRestart.start();
        // The controller is away: no Modbus, no bootloader.
        QVERIFY(tty->write(read));
        QCOMPARE(tty->readUntilQuiet(50, 200), QByteArray());
        QVERIFY(!menuOnPrompt());
        // Back after about a second, with the bootloader's window open again.
        QTRY_VERIFY_WITH_TIMEOUT(menuOnPrompt(), 5000);
        // The restart is set to 1000 ms; 800 leaves room for the time spent before the clock
        // started.
        QVERIFY2(sinceRestart.elapsed() >= 800, qPrintable(QString::number(sinceRestart.elapsed())));
        QCOMPARE(tty->transact(read, 7), answer);
        QTRY_VERIFY_WITH_TIMEOUT(!menuOnPrompt(), 5000);
        QCOMPARE(tty->transact(read, 7), answer);
    }

    void bootloaderFlagKeepsTheWindowOpen() {
        start({QStringLiteral("--bootloader"), QStringLiteral("--boot-window-ms"), QStringLiteral("0")});
        QVERIFY(menuOnPrompt());
        QCOMPARE(tty->transact(rtu({1, 3, 0, 177, 0, 1}), 7), rtu({1, 3, 2, 0, 1}));
        // With a window of 0 ms only the flag can explain the menu. Asking again after "R" and a
        // Modbus exchange shows that neither of them closes it.
        QVERIFY(menuOnPrompt());
    }
};

QTEST_GUILESS_MAIN(SimBootloaderTest)
#include "sim_bootloader_test.moc"
