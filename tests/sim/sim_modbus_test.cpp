// The simulator as a Modbus RTU slave on its pseudo-terminal and its TCP port.
#include "sim_wire.h"
#include "support/sim_process.h"

#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using wire::hex;
using wire::rtu;

// Each test launches its own simulator process and cleanup stops it, so registers changed by one
// test or data row are not seen by the next unless a state file carries them over. A test works
// from two sides: binary frames through the pseudo-terminal client, and text lines through
// sim.request(). What is written on one side can then be read back on the other. Expected frames
// get their CRC from wire::rtu, so the tables and initialiser lists show only the bytes before it.
class SimModbusTest : public QObject {
    Q_OBJECT

private:
    SimProcess sim;
    // Replaced by each start() and released before the simulator stops, so the client's descriptor
    // never outlives the process at the other end.
    std::unique_ptr<TtyClient> tty;

    // Port 0 lets the system choose free TCP and UDP ports, so test runs do not collide on a fixed
    // number; the real ports are read back with sim.tcpPort() and sim.udpPort(). The serial path
    // exists only once the simulator is up, hence the client is opened last.
    void start(QStringList args) {
        args << QStringLiteral("--tcp-port") << QStringLiteral("0") << QStringLiteral("--udp-port") << QStringLiteral("0");
        QVERIFY2(sim.start(args), qPrintable(sim.errorString()));
        tty = std::make_unique<TtyClient>(sim.serialPath());
        QVERIFY(tty->isOpen());
    }
    // A request expected to go unanswered: nothing comes back on the line.
    void expectSilence(const QByteArray &request) {
        QVERIFY(tty->write(request));
        // With no byte arriving, this takes the full 400 ms; the 100 ms quiet time counts only
        // after a first byte. Comparing hex text makes a failure show the unexpected bytes.
        QCOMPARE(tty->readUntilQuiet(100, 400).toHex(' '), QByteArray());
    }

private Q_SLOTS:
    // QtTest calls this after each test function and each data row. stateOutlivesTheProcess also
    // calls it by hand to end one run before starting the next.
    void cleanup() {
        tty.reset();
        sim.stop();
    }

    void readyLineNamesOnlyTheTransportsOn() {
        // Bypasses start(), which would open a client on a serial line that is switched off here.
        QVERIFY2(sim.start({QStringLiteral("--no-serial"), QStringLiteral("--no-tcp"), QStringLiteral("--udp-port"),
                            QStringLiteral("0")}),
                 qPrintable(sim.errorString()));
        QVERIFY(sim.udpPort() > 0);
        QCOMPARE(sim.readyLine(), QStringLiteral("READY udp=%1").arg(sim.udpPort()));
    }

    void linkFollowsTheRun() {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyZEQ"));
        start({QStringLiteral("--link"), link, QStringLiteral("--no-udp")});
        QCOMPARE(sim.serialPath(), link);
        QVERIFY(QFileInfo(link).isSymLink());
        // Register 177 holds the slave address. The 7 bytes are address, function, byte count 2,
        // the value 00 01 and two CRC bytes.
        QCOMPARE(tty->transact(rtu({1, 3, 0, 177, 0, 1}), 7), rtu({1, 3, 2, 0, 1}));
        sim.stop();
        // Both checks are needed: exists() follows the link, so a link left dangling would already
        // count as not existing, and only isSymLink() would reveal it.
        QVERIFY(!QFileInfo(link).exists() && !QFileInfo(link).isSymLink());
    }

    void answersDecodeAsTheToolReadsThem() {
        start({QStringLiteral("--kind"), QStringLiteral("13"), QStringLiteral("--current")});
        // 9600 baud, 8 data bits, no parity, 1 stop bit; slave mode; address 1; Modbus work mode.
        QCOMPARE(tty->transact(rtu({1, 3, 0, 174, 0, 5}), 15), rtu(hex("01 03 0A 00 25 80 03 00 02 00 01 00 01")));
        // Software V1.2.3, hardware V2.1.
        QCOMPARE(tty->transact(rtu({1, 3, 0, 180, 0, 2}), 9), rtu(hex("01 03 04 01 23 02 10")));
        // The name, zero-filled over its sixteen registers.
        QByteArray name = QByteArray("ZEQ-TR4-LW").leftJustified(32, '\0');
        // 0x1088 is register 4232. Sixteen registers give 32 data bytes (0x20), and with three
        // header bytes and two of CRC the answer is 37 bytes long.
        QCOMPARE(tty->transact(rtu({1, 3, 0x10, 0x88, 0, 16}), 37), rtu(hex("01 03 20") + name));
        // The listening port is the one it reports.
        const QByteArray port = tty->transact(rtu({1, 3, 0x10, 0x76, 0, 1}), 7);
        // Register values travel high byte first and start at index 3, after address, function and
        // byte count. As port 0 was requested, this proves the register shows the port actually
        // bound and not the setting.
        QCOMPARE(quint16(quint8(port[3]) << 8 | quint8(port[4])), sim.tcpPort());

        // Reads eight registers from the given start and returns the first two. The answer is 3 +
        // 16 + 2 = 21 bytes.
        const auto block = [this](int start) {
            const QByteArray a = tty->transact(rtu({1, 3, 0, start, 0, 8}), 21);
            // On failure QCOMPARE executes a plain return, which will not compile in a lambda that
            // returns a pair, so it sits in a void lambda of its own.
            [&] { QCOMPARE(a.size(), 21); }();
            return std::pair{quint16(quint8(a[3]) << 8 | quint8(a[4])), quint16(quint8(a[5]) << 8 | quint8(a[6]))};
        };
        const auto temperature = block(80);
        QVERIFY2(temperature.first > 12000 && temperature.first < 13000, "near 25 degrees");
        QVERIFY2(temperature.second > 12000 && temperature.second < 13000, "near 25 degrees");
        const auto current = block(96);
        // Both current channels must read above zero and at most 20000.
        QVERIFY(current.first > 0 && current.first <= 20000 && current.second > 0 && current.second <= 20000);
        const auto voltage = block(88);  // both fitted when --current and --voltage are given; only current here
        QCOMPARE(voltage.first, quint16(0));
    }

    // Rows leave out the CRC. An exception answer is the address, the function with its top bit
    // set and a code, so function 03 comes back as 83 and 10 as 90. Code 01 is an illegal
    // function, 02 an illegal data address and 03 an illegal data value.
    void exceptionResponses_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("unknown function, fixed length") << hex("01 04 00 00 00 01") << hex("01 84 01");
        QTest::newRow("unknown function, ended by silence") << hex("01 2B 0E 01 00") << hex("01 AB 01");
        QTest::newRow("unserved register") << hex("01 03 00 00 00 01") << hex("01 83 02");
        QTest::newRow("run past the served registers") << hex("01 03 10 CE 00 02") << hex("01 83 02");
        // The default controller has coils 0 to 3. Asking for five refuses the whole read instead
        // of returning the four that exist.
        QTest::newRow("coils beyond the fourth") << hex("01 01 00 00 00 05") << hex("01 81 02");
        QTest::newRow("inputs start at 32") << hex("01 02 00 00 00 01") << hex("01 82 02");
        QTest::newRow("no registers") << hex("01 03 00 AE 00 00") << hex("01 83 03");
        QTest::newRow("coil value neither on nor off") << hex("01 05 00 00 12 34") << hex("01 85 03");
        QTest::newRow("read-only version") << hex("01 06 00 B4 00 01") << hex("01 86 02");
        // Two registers need four data bytes, but the byte count says three and three follow, so
        // the frame itself is complete and only its fields contradict each other.
        QTest::newRow("byte count disagrees") << hex("01 10 00 AE 00 02 03 00 25 80") << hex("01 90 03");
        // 0xB1 is register 177, the slave address. Zero is the broadcast address in Modbus, so no
        // slave may take it.
        QTest::newRow("address 0") << hex("01 06 00 B1 00 00") << hex("01 86 03");
        // The clock fills four registers from 0x6A (106), and a write covering only two of them is
        // refused.
        QTest::newRow("half a clock") << hex("01 10 00 6A 00 02 04 24 05 17 09") << hex("01 90 03");
        // Clock bytes carry decimal digits as hex, so the second data byte, 0x13, is month 13.
        QTest::newRow("month 13") << hex("01 10 00 6A 00 04 08 24 13 17 09 30 00 00 05") << hex("01 90 03");
    }
    void exceptionResponses() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        start({});
        QCOMPARE(tty->transact(rtu(request), 5).toHex(' '), rtu(answer).toHex(' '));
        // transact() stops after exactly five bytes, so this second read catches anything sent
        // beyond the exception.
        QCOMPARE(tty->readUntilQuiet(50, 150), QByteArray());
        // Nothing was changed by the refused request.
        QCOMPARE(sim.request(QStringLiteral("get hr 174 5")), QStringLiteral("hr 174 37 32771 2 1 1"));
    }

    void coilWriteShowsInNextRead() {
        start({});
        // Function 5 uses FF 00 for on and 00 00 for off, and a successful write is answered with
        // the request itself.
        QCOMPARE(tty->transact(rtu({1, 5, 0, 2, 0xFF, 0}), 8), rtu({1, 5, 0, 2, 0xFF, 0}));
        // Coils are packed from the lowest bit up, so coil 2 alone gives 0x04.
        QCOMPARE(tty->transact(rtu({1, 1, 0, 0, 0, 4}), 6), rtu({1, 1, 1, 0x04}));
        QCOMPARE(sim.request(QStringLiteral("get coils")), QStringLiteral("coils 0 0 1 0"));
        QCOMPARE(tty->transact(rtu({1, 5, 0, 2, 0, 0}), 8), rtu({1, 5, 0, 2, 0, 0}));
        QCOMPARE(tty->transact(rtu({1, 1, 0, 0, 0, 4}), 6), rtu({1, 1, 1, 0x00}));
    }

    // An empty answer means the line must stay silent for that row.
    void noiseIsIgnoredAndServingGoesOn_data() {
        QTest::addColumn<QByteArray>("noise");
        QTest::addColumn<QByteArray>("answer");
        QByteArray badCrc = rtu({1, 3, 0, 174, 0, 1});
        // The frame is eight bytes long, so index 7 is the high CRC byte. Flipping one bit leaves
        // an otherwise valid request.
        badCrc[7] = char(badCrc[7] ^ 0x01);
        QTest::newRow("garbage") << hex("DE AD BE EF 00 11 22 33 44 55 66 77 88") << QByteArray();
        QTest::newRow("short frame") << hex("01 03 00") << QByteArray();
        QTest::newRow("bad CRC") << badCrc << QByteArray();
        QTest::newRow("other address") << rtu({2, 3, 0, 174, 0, 1}) << QByteArray();
        // A broadcast write of 1 to register 176. The check of that register after every row
        // expects 2, so this write must be left unapplied as well as unanswered.
        QTest::newRow("broadcast") << rtu({0, 6, 0, 176, 0, 1}) << QByteArray();
        // The header announces 0x7B = 123 registers in 0xF6 = 246 bytes, yet only one data byte
        // follows. The receiver must give up on the rest, or it would swallow the next request as
        // data.
        QTest::newRow("claims a long frame") << hex("01 10 00 AE 00 7B F6 00") << QByteArray();
        // 3000 bytes is far beyond the 256 that an RTU frame may hold, so the input cannot all be
        // kept as one frame.
        QTest::newRow("flood") << QByteArray(3000, '\x10') << QByteArray();
        // The valid frame begins at the fourth byte with no pause before it, so it has to be found
        // inside the received bytes.
        QTest::newRow("garbage then a frame in one write")
            << hex("FF 00 10") + rtu({1, 3, 0, 177, 0, 1}) << rtu({1, 3, 2, 0, 1});
        QTest::newRow("two frames in one write")
            << rtu({1, 3, 0, 177, 0, 1}) + rtu({1, 3, 0, 178, 0, 1}) << rtu({1, 3, 2, 0, 1}) + rtu({1, 3, 2, 0, 1});
    }
    void noiseIsIgnoredAndServingGoesOn() {
        QFETCH(QByteArray, noise);
        QFETCH(QByteArray, answer);
        start({});
        QVERIFY(tty->write(noise));
        // The second argument bounds the wait for a first byte: short where silence is expected,
        // generous where an answer is due. The 150 ms quiet time bridges the gap between two
        // answers in a row.
        QCOMPARE(tty->readUntilQuiet(150, answer.isEmpty() ? 400 : 2000).toHex(' '), answer.toHex(' '));
        // Runs after every row to prove that leftovers of the noise do not spoil the next proper
        // request.
        QCOMPARE(tty->transact(rtu({1, 3, 0, 176, 0, 1}), 7), rtu({1, 3, 2, 0, 2}));
        QCOMPARE(sim.request(QStringLiteral("get hr 176 1")), QStringLiteral("hr 176 2"));
    }

    // RTU marks the end of a frame by silence. The first read doubles as the pause, after which
    // the last three bytes (count low byte and CRC) must not be joined to the first five. The full
    // request at the end shows that neither piece lingers.
    void requestCutByAPauseIsVoid() {
        start({});
        const QByteArray request = rtu({1, 3, 0, 177, 0, 1});
        QVERIFY(tty->write(request.left(5)));
        QCOMPARE(tty->readUntilQuiet(100, 300), QByteArray());
        QVERIFY(tty->write(request.mid(5)));
        QCOMPARE(tty->readUntilQuiet(100, 300), QByteArray());
        QCOMPARE(tty->transact(request, 7), rtu({1, 3, 2, 0, 1}));
    }

    void consoleCommandsReachTheRegisters() {
        start({});
        sim.command(QStringLiteral("di 3 on"));
        sim.command(QStringLiteral("set hr 4213 1234"));
        sim.command(QStringLiteral("ai 80 2 13000"));
        // command() lines bring back no reply to wait for. The echo is sent last, so its reply is
        // used as the sign that the three commands before it have been carried out.
        QCOMPARE(sim.request(QStringLiteral("echo synced")), QStringLiteral("synced"));
        // The console counts inputs from 1 while the bus starts at 32, so "di 3" is input 34, the
        // third of the four read, and bit 2 gives 0x04.
        QCOMPARE(tty->transact(rtu({1, 2, 0, 32, 0, 4}), 6), rtu({1, 2, 1, 0x04}));
        QCOMPARE(sim.request(QStringLiteral("get di")), QStringLiteral("di 0 0 1 0"));
        QCOMPARE(tty->transact(rtu({1, 3, 0x10, 0x75, 0, 1}), 7), rtu({1, 3, 2, 0x04, 0xD2}));
        // Channel 2 of the block at 80 is register 81, and 13000 is 0x32C8.
        QCOMPARE(tty->transact(rtu({1, 3, 0, 81, 0, 1}), 7), rtu({1, 3, 2, 0x32, 0xC8}));
        // A function 16 answer repeats only the start and count, not the data. 0x10E1 is 4321 and
        // 0x70E3 is 28899, as the console shows next.
        QCOMPARE(tty->transact(rtu({1, 0x10, 0x10, 0x75, 0, 2, 4, 0x10, 0xE1, 0x70, 0xE3}), 8),
                 rtu({1, 0x10, 0x10, 0x75, 0, 2}));
        QCOMPARE(sim.request(QStringLiteral("get hr 4213 2")), QStringLiteral("hr 4213 4321 28899"));
        QCOMPARE(sim.request(QStringLiteral("bogus 1 2")), QStringLiteral("ERR unknown command"));
        QVERIFY(sim.request(QStringLiteral("di 9 on")).startsWith(QLatin1String("ERR")));
    }

    void scriptRunsBesideTheConsole() {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("inputs.txt"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# inputs come on one after the other\ndi 1 on\nwait 200\ndi 2 on\n");
        f.close();
        start({QStringLiteral("--script"), script});
        // The script starts before the first typed command is read.
        QVERIFY(sim.request(QStringLiteral("get di")).startsWith(QLatin1String("di 1 ")));
        // The second input comes on 200 ms after the first, so the comparison is repeated until it
        // holds or times out.
        QTRY_COMPARE(sim.request(QStringLiteral("get di")), QStringLiteral("di 1 1 0 0"));
        QCOMPARE(tty->transact(rtu({1, 2, 0, 32, 0, 4}), 6), rtu({1, 2, 1, 0x03}));
    }

    void severalControllersShareTheLine() {
        start({QStringLiteral("--identities"), QStringLiteral("3"), QStringLiteral("--address"), QStringLiteral("5")});
        // Three identities from address 5 take 5, 6 and 7, and each reports its own address in
        // register 177.
        for (int a : {5, 6, 7})
            QCOMPARE(tty->transact(rtu({a, 3, 0, 177, 0, 1}), 7), rtu({a, 3, 2, 0, a}));
        expectSilence(rtu({8, 3, 0, 177, 0, 1}));
        // Each has its own outputs.
        QCOMPARE(tty->transact(rtu({6, 5, 0, 0, 0xFF, 0}), 8), rtu({6, 5, 0, 0, 0xFF, 0}));
        QCOMPARE(tty->transact(rtu({5, 1, 0, 0, 0, 4}), 6), rtu({5, 1, 1, 0}));
        QCOMPARE(tty->transact(rtu({6, 1, 0, 0, 0, 4}), 6), rtu({6, 1, 1, 1}));
    }

    void newAddressTakesEffectAfterTheEcho() {
        start({});
        // The confirmation still comes from address 1, the one the master asked; only later
        // requests must use 9.
        QCOMPARE(tty->transact(rtu({1, 6, 0, 177, 0, 9}), 8), rtu({1, 6, 0, 177, 0, 9}));
        QCOMPARE(tty->transact(rtu({9, 3, 0, 177, 0, 1}), 7), rtu({9, 3, 2, 0, 9}));
        expectSilence(rtu({1, 3, 0, 177, 0, 1}));
    }

    void clockRunsFromTheLastTimeSet() {
        start({});
        // Sunday 2019-03-24 09:05:07.
        const QByteArray set = hex("01 10 00 6A 00 04 08 19 03 24 09 05 07 00 07");
        QCOMPARE(tty->transact(rtu(set), 8), rtu(set.left(6)));
        const QByteArray read = tty->transact(rtu({1, 3, 0, 106, 0, 4}), 13);
        // Compares the header and the time down to the minute. The seconds move on, so they are
        // checked separately against a range.
        QCOMPARE(read.left(8).toHex(' '), hex("01 03 08 19 03 24 09 05").toHex(' '));
        QVERIFY2(quint8(read[8]) >= 0x07 && quint8(read[8]) <= 0x12, "seconds run on from 07");
        QCOMPARE(read.mid(9, 2), hex("00 07"));
    }

    void restoreDefaultsResetsParameters() {
        start({});
        QCOMPARE(tty->transact(rtu({1, 6, 0x10, 0x75, 0, 5}), 8), rtu({1, 6, 0x10, 0x75, 0, 5}));
        // Writing 2 to register 179 triggers the restore, which must undo the 5 just stored at
        // 0x1075.
        QCOMPARE(tty->transact(rtu({1, 6, 0, 179, 0, 2}), 8), rtu({1, 6, 0, 179, 0, 2}));
        QCOMPARE(tty->transact(rtu({1, 3, 0x10, 0x75, 0, 1}), 7), rtu({1, 3, 2, 0x20, 0x2A}));  // 8234
    }

    void stateOutlivesTheProcess() {
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("sim.json"));
        start({QStringLiteral("--state"), state});
        QCOMPARE(tty->transact(rtu({1, 6, 0x10, 0x75, 0x03, 0x09}), 8), rtu({1, 6, 0x10, 0x75, 0x03, 0x09}));
        QCOMPARE(tty->transact(rtu({1, 6, 0, 182, 0, 1}), 8), rtu({1, 6, 0, 182, 0, 1}));  // outputs always kept
        QCOMPARE(tty->transact(rtu({1, 5, 0, 1, 0xFF, 0}), 8), rtu({1, 5, 0, 1, 0xFF, 0}));
        // The address is changed last because the writes before it are all sent to address 1.
        QCOMPARE(tty->transact(rtu({1, 6, 0, 177, 0, 4}), 8), rtu({1, 6, 0, 177, 0, 4}));
        // The first process has to end here, so that what the next one reports can only come from
        // the state file.
        cleanup();

        start({QStringLiteral("--state"), state});
        QCOMPARE(tty->transact(rtu({4, 3, 0x10, 0x75, 0, 1}), 7), rtu({4, 3, 2, 0x03, 0x09}));
        // Coil 1 was on when the first run ended, and bit 1 gives 0x02.
        QCOMPARE(tty->transact(rtu({4, 1, 0, 0, 0, 4}), 6), rtu({4, 1, 1, 0x02}));
        cleanup();

        // An address on the command line wins over the remembered one.
        start({QStringLiteral("--state"), state, QStringLiteral("--address"), QStringLiteral("2")});
        // Only the address is overridden: the register value 0x0309 still comes from the file.
        QCOMPARE(tty->transact(rtu({2, 3, 0x10, 0x75, 0, 1}), 7), rtu({2, 3, 2, 0x03, 0x09}));
    }

    void unreadableStateFileStopsTheStart() {
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("sim.json"));
        QFile f(state);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not json");
        f.close();
        // Calls the process helper directly, because start() would report the expected refusal as
        // a test failure.
        QVERIFY(!sim.start({QStringLiteral("--state"), state, QStringLiteral("--tcp-port"), QStringLiteral("0"),
                            QStringLiteral("--udp-port"), QStringLiteral("0")}));
        QVERIFY(sim.errorString().contains(QLatin1String("state file")));
        // The refused file must keep its content, so a start that fails cannot replace it with
        // fresh defaults.
        QFile back(state);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("not json"));
    }

    void tcpServesConnectionsOneAfterAnother() {
        start({});
        // Each round opens a new connection after the last was closed, which shows the listener
        // accepts again. The frames are the same RTU frames, CRC included, as on the serial line.
        for (int round = 0; round < 3; ++round) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, sim.tcpPort());
            QVERIFY(s.waitForConnected(3000));
            s.write(rtu({1, 3, 0, 177, 0, 1}));
            // TCP may deliver the seven bytes in pieces, so they are gathered until complete or
            // until 3 s pass without data.
            QByteArray got;
            while (got.size() < 7 && s.waitForReadyRead(3000)) got += s.readAll();
            QCOMPARE(got, rtu({1, 3, 2, 0, 1}));
            // No Modbus/TCP header: an MBAP-framed request is not a frame.
            s.write(hex("00 01 00 00 00 06 01 03 00 B1 00 01"));
            QVERIFY(!s.waitForReadyRead(300));
            s.disconnectFromHost();
        }
    }
};

QTEST_GUILESS_MAIN(SimModbusTest)
#include "sim_modbus_test.moc"
