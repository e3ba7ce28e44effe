// The simulator's faults on demand: each flag does what it says, on the line and over TCP.
#include "sim_wire.h"
#include "support/sim_process.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

using wire::hex;
using wire::rtu;

namespace {

// Reads one register, 177, from address 1. The answer is five bytes (address, function, byte
// count, value 1) plus two of CRC, hence the 7 in the reads below.
const QByteArray ReadAddress = rtu({1, 3, 0, 177, 0, 1});
const QByteArray AddressAnswer = rtu({1, 3, 2, 0, 1});

// Collects until count bytes are there, as TCP may deliver an answer in pieces. All waits share
// one deadline, each getting only the time left. On a time-out or a closed connection it returns
// what has come so far, and it may return more than count if more arrived.
QByteArray readTcp(QTcpSocket &s, qsizetype count, int timeoutMs = 3000) {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < count && t.elapsed() < timeoutMs && s.waitForReadyRead(int(timeoutMs - t.elapsed())))
        got += s.readAll();
    return got;
}

}  // namespace

// Turns on one fault per test and measures what a client sees of it: missing, damaged, divided or
// late answers, or a closed connection. Each test starts its own simulator, with both the serial
// line and TCP available. Rates are set to 1 so that the fault hits every answer and the result
// does not depend on chance. Timing tests check only a lower bound, because a busy machine can
// make things slower.
class SimFaultsTest : public QObject {
    Q_OBJECT

private:
    SimProcess sim;
    std::unique_ptr<TtyClient> tty;

    void start(QStringList args) {
        // Port 0 lets the system pick a free port, so connectTcp() asks the running simulator for
        // the number.
        args << QStringLiteral("--tcp-port") << QStringLiteral("0") << QStringLiteral("--no-udp");
        QVERIFY2(sim.start(args), qPrintable(sim.errorString()));
        tty = std::make_unique<TtyClient>(sim.serialPath());
        QVERIFY(tty->isOpen());
    }
    void connectTcp(QTcpSocket &s) {
        s.connectToHost(QHostAddress::LocalHost, sim.tcpPort());
        QVERIFY(s.waitForConnected(3000));
    }

private Q_SLOTS:
    void cleanup() {
        tty.reset();
        sim.stop();
    }

    void noAnswerRateWithholdsAnswers() {
        start({QStringLiteral("--no-answer-rate"), QStringLiteral("1")});
        QVERIFY(tty->write(ReadAddress));
        QCOMPARE(tty->readUntilQuiet(100, 500), QByteArray());
        // The request still acted: a withheld echo is not a lost write.
        QVERIFY(tty->write(rtu({1, 5, 0, 0, 0xFF, 0})));
        QCOMPARE(tty->readUntilQuiet(100, 500), QByteArray());
        // Read over the console, which the fault does not silence.
        QCOMPARE(sim.request(QStringLiteral("get coils")), QStringLiteral("coils 1 0 0 0"));
    }

    void quietStopsAndResumesAnswers() {
        start({});
        QCOMPARE(tty->transact(ReadAddress, 7), AddressAnswer);
        sim.command(QStringLiteral("quiet on"));
        // A command is sent without waiting for an answer. The reply to this echo shows that
        // "quiet on" was taken before the Modbus request goes out.
        QCOMPARE(sim.request(QStringLiteral("echo ok")), QStringLiteral("ok"));
        QVERIFY(tty->write(ReadAddress));
        QCOMPARE(tty->readUntilQuiet(100, 500), QByteArray());
        sim.command(QStringLiteral("quiet off"));
        QCOMPARE(sim.request(QStringLiteral("echo ok")), QStringLiteral("ok"));
        QCOMPARE(tty->transact(ReadAddress, 7), AddressAnswer);
    }

    void badCrcRateCorruptsOnlyTheCrc() {
        start({QStringLiteral("--bad-crc-rate"), QStringLiteral("1")});
        const QByteArray got = tty->transact(ReadAddress, 7);
        QCOMPARE(got.size(), 7);
        QCOMPARE(got.left(5), AddressAnswer.left(5));
        QVERIFY(got.right(2) != AddressAnswer.right(2));
    }

    void splitSendsAnAnswerInTwoWrites() {
        start({QStringLiteral("--split"), QStringLiteral("--split-at"), QStringLiteral("3"),
               QStringLiteral("--split-pause-ms"), QStringLiteral("400")});
        QVERIFY(tty->write(ReadAddress));
        // The quiet time of 150 ms is shorter than the 400 ms pause, so this read ends with the
        // first piece, 01 03 02. The value and the CRC make up the other four bytes.
        QCOMPARE(tty->readUntilQuiet(150, 2000), AddressAnswer.left(3));
        QCOMPARE(tty->read(4, 2000), AddressAnswer.mid(3));

        QTcpSocket s;
        connectTcp(s);
        s.write(ReadAddress);
        QVERIFY(s.waitForReadyRead(3000));
        QCOMPARE(s.readAll(), AddressAnswer.left(3));
        QCOMPARE(readTcp(s, 4), AddressAnswer.mid(3));
    }

    void delayHoldsTheAnswerBack() {
        start({QStringLiteral("--delay-ms"), QStringLiteral("400")});
        QElapsedTimer t;
        t.start();
        QCOMPARE(tty->transact(ReadAddress, 7, 3000), AddressAnswer);
        // The 20 ms below the set delay allow for timer granularity.
        QVERIFY2(t.elapsed() >= 380, qPrintable(QString::number(t.elapsed())));
    }

    void baudPacesTheLine() {
        start({QStringLiteral("--baud"), QStringLiteral("1200")});
        // 37 bytes at 1200 baud take 37 x 10 / 1200 s = 308 ms on the wire.
        QElapsedTimer t;
        t.start();
        // 16 registers give 3 header bytes, 32 of data and 2 of CRC: 37.
        const QByteArray got = tty->transact(rtu({1, 3, 0x10, 0x88, 0, 16}), 37, 5000);
        QCOMPARE(got.size(), 37);
        QVERIFY2(t.elapsed() >= 290, qPrintable(QString::number(t.elapsed())));
    }

    void dropAfterClosesTheConnection() {
        start({QStringLiteral("--drop-after"), QStringLiteral("2")});
        // The second round shows that answers are counted per connection: a new one gets its full
        // two again.
        for (int round = 0; round < 2; ++round) {
            QTcpSocket s;
            connectTcp(s);
            s.write(ReadAddress);
            QCOMPARE(readTcp(s, 7), AddressAnswer);
            QCOMPARE(s.state(), QAbstractSocket::ConnectedState);
            s.write(ReadAddress);
            QCOMPARE(readTcp(s, 7), AddressAnswer);
            // The state is checked first because the socket may have noticed the close while
            // reading, and waitForDisconnected() returns false on a socket that is already
            // unconnected.
            QVERIFY(s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(3000));
        }
        // The line is not a TCP connection: it keeps answering.
        for (int i = 0; i < 3; ++i) QCOMPARE(tty->transact(ReadAddress, 7), AddressAnswer);
    }
};

QTEST_GUILESS_MAIN(SimFaultsTest)
#include "sim_faults_test.moc"
