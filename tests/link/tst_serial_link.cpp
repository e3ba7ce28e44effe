#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "base/add_crc_switch.h"
#include "base/log_model.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "link/comm_ctrl.h"
#include "link/log_text.h"
#include "support/held_port.h"
#include "support/pty_pair.h"

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// The test holds the master side of a pseudo-terminal; the link opens its slave.
struct Bench {
    PtyPair pty;
    TLogModel log;
    TCommCtrl comm;
    Bench() { comm.CreatLogCtrl(&log); }
    bool open(quint32 baud = 115200) {
        return comm.Open(pty.slavePath(), baud, TParity::None, TByteSize::_8, TStopBits::_1);
    }
    // What the link put on the line: the port writes from the event loop, so
    // the loop runs while the test waits for `count` bytes.
    QByteArray wire(int count, int timeoutMs = 3000) {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            got += pty.read(count - int(got.size()), 5);
        }
        return got;
    }
};

}  // namespace

// The serial link against a pseudo-terminal: opening and closing with their
// log lines, sending, and the receive path by link mode.
class TstSerialLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { processState().reset(); setAddCrcSwitch(false); }
    void openLogsItsSettings_data();
    void openLogsItsSettings();
    void openFailures_data();
    void openFailures();
    void openFailsWithoutPermission();
    void heldPortNamesItsHolder_data();
    void heldPortNamesItsHolder();
    void lineMakersOwnProgramHoldsNothing();
    void closeLogsAndSendFails();
    void sendsAndLogsFrames();
    void sendsInOrderWhenTheDriverIsFull();
    void sendHexText_data();
    void sendHexText();
    void receiveByLinkMode();
    void bootloaderDialogue();
    void blocksFollowTheReadInterval();
    void blockRunsWhilePiecesKeepComing();
    void handOverByLinkMode_data();
    void handOverByLinkMode();
};

void TstSerialLink::openLogsItsSettings_data() {
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("settings");
    QTest::newRow("9600 8N1") << 9600u << 0 << 3 << 0 << "(9600,None,_8,_1,62)";
    QTest::newRow("115200 8N1") << 115200u << 0 << 3 << 0 << "(115200,None,_8,_1,20)";
    QTest::newRow("1200 7E2") << 1200u << 2 << 2 << 2 << "(1200,Even,_7,_2,500)";
    QTest::newRow("19200 8O1") << 19200u << 1 << 3 << 0 << "(19200,Odd,_8,_1,31)";
}

void TstSerialLink::openLogsItsSettings() {
    QFETCH(quint32, baud);
    QFETCH(int, parity);
    QFETCH(int, byteSize);
    QFETCH(int, stopBits);
    QFETCH(QString, settings);
    Bench b;
    QSignalSpy changed(&b.comm, &TCommCtrl::openStatusChanged);
    QVERIFY(b.comm.Open(b.pty.slavePath(), baud, TParity(parity), TByteSize(byteSize), TStopBits(stopBits)));
    QVERIFY(b.comm.OpenStatus());
    QCOMPARE(changed.count(), 1);
    const QString path = b.pty.slavePath();
    QCOMPARE(messages(b.log, ltOk), QStringList{path + " " + settings + " Opend "});
    QCOMPARE(b.comm.LogCtrl()->Whois, path);
    QCOMPARE(b.comm.port().flowControl(), QSerialPort::NoFlowControl);
    QCOMPARE(b.comm.port().baudRate(), qint32(baud));

    // Opening again with the present settings reopens the port.
    QVERIFY(b.comm.Open());
    QCOMPARE(messages(b.log, ltOk).size(), 2);
}

void TstSerialLink::openFailures_data() {
    QTest::addColumn<QString>("port");  // empty: the pseudo-terminal
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("hint");
    const int one = int(TStopBits::_1), oneAndHalf = int(TStopBits::_1_5);
    QTest::newRow("missing port") << "/dev/ttyZEQ-missing" << 9600u << one << "No such port";
    QTest::newRow("baud below 300") << "" << 100u << one << "the baud rate 100 is below 300";
    QTest::newRow("no name") << "<none>" << 9600u << one << "No such port";
    // The line would run with 1 stop bit while the log claimed 1.5: refused,
    // whatever the other settings.
    const QString noOneAndHalf = "Linux serial drivers do not offer 1.5 stop bits";
    QTest::newRow("1.5 stop bits at 9600") << "" << 9600u << oneAndHalf << noOneAndHalf;
    QTest::newRow("1.5 stop bits at 115200") << "" << 115200u << oneAndHalf << noOneAndHalf;
    QTest::newRow("1.5 stop bits at 1200") << "" << 1200u << oneAndHalf << noOneAndHalf;
}

void TstSerialLink::openFailures() {
    QFETCH(QString, port);
    QFETCH(quint32, baud);
    QFETCH(int, stopBits);
    QFETCH(QString, hint);
    Bench b;
    const QString name = port.isEmpty() ? b.pty.slavePath() : port == "<none>" ? QString() : port;
    QSignalSpy changed(&b.comm, &TCommCtrl::openStatusChanged);
    QVERIFY(!b.comm.Open(name, baud, TParity::None, TByteSize::_8, TStopBits(stopBits)));
    QVERIFY(!b.comm.OpenStatus());
    QVERIFY(!b.comm.port().isOpen());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(messages(b.log, ltWarn), QStringList{name + " Open Failure "});
    const QStringList hints = messages(b.log, ltHint);
    QCOMPARE(hints.size(), 1);
    QVERIFY2(hints[0].contains(hint), qPrintable(hints[0]));
    QVERIFY(b.comm.LogCtrl()->Whois.isEmpty());
}

void TstSerialLink::openFailsWithoutPermission() {
    if (::geteuid() == 0) QSKIP("root opens any port whatever its permissions");
    Bench b;
    QVERIFY(::chmod(QFile::encodeName(b.pty.slavePath()).constData(), 0) == 0);
    QVERIFY(!b.open());
    QCOMPARE(messages(b.log, ltWarn), QStringList{b.pty.slavePath() + " Open Failure "});
    const QStringList hints = messages(b.log, ltHint);
    QCOMPARE(hints.size(), 1);
    QVERIFY2(hints[0].contains("dialout"), qPrintable(hints[0]));
}

// Another program that holds the port without a lock file: the system would
// let the link share it, so the link refuses and names the holder, whichever
// path either of them took to the device.
void TstSerialLink::heldPortNamesItsHolder_data() {
    QTest::addColumn<bool>("holderOnLink");
    QTest::newRow("held on the device, opened by a link") << false;
    QTest::newRow("held on a link, opened by the device") << true;
}

void TstSerialLink::heldPortNamesItsHolder() {
    QFETCH(bool, holderOnLink);
    Bench b;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("jig"));
    QVERIFY(QFile::link(b.pty.slavePath(), link));
    const QString device = b.pty.slavePath();
    THeldPort holder(holderOnLink ? link : device);
    QVERIFY(holder.isRunning());
    const QString asked = holderOnLink ? device : link;
    QVERIFY(!b.comm.Open(asked, 9600, TParity::None, TByteSize::_8, TStopBits::_1));
    QVERIFY(!b.comm.port().isOpen());
    QCOMPARE(messages(b.log, ltWarn), QStringList{asked + " Open Failure "});
    QCOMPARE(messages(b.log, ltHint),
             QStringList{QStringLiteral("%1 is held by sleep (pid %2): close it there first.").arg(asked).arg(holder.pid())});
    // The holder gone, the same open succeeds: nothing of the refusal stays.
    holder.release();
    QVERIFY(b.comm.Open(asked, 9600, TParity::None, TByteSize::_8, TStopBits::_1));
    QCOMPARE(messages(b.log, ltOk).size(), 1);
}

// socat made the line and runs the device program on it: that program
// inherits socat's descriptor of the device without using it. It is the
// line, not a holder: the link opens the port.
void TstSerialLink::lineMakersOwnProgramHoldsNothing() {
    QTemporaryDir dir;
    const QString tty = dir.filePath(QStringLiteral("tty"));
    QProcess line;
    line.start(QStringLiteral("socat"), {QStringLiteral("PTY,link=%1,raw,echo=0").arg(tty),
                                         QStringLiteral("SYSTEM:exec sleep 600")});
    QVERIFY2(line.waitForStarted(10000), "socat is needed (scripts/install-deps)");
    // The device program runs once sleep is among socat's descendants (socat
    // forks, and its child starts the program).
    const std::function<bool(const QByteArray &, int)> runsBelow = [&runsBelow](const QByteArray &pid, int depth) {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(QString::fromLatin1(pid)));
        if (depth == 0 || !children.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray &child : children.readAll().simplified().split(' ')) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child)));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep") return true;
            if (runsBelow(child, depth - 1)) return true;
        }
        return false;
    };
    const auto deviceRuns = [&] { return runsBelow(QByteArray::number(line.processId()), 3); };
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tty) && deviceRuns(), 10000);
    Bench b;
    QVERIFY2(b.comm.Open(tty, 9600, TParity::None, TByteSize::_8, TStopBits::_1), qPrintable(dump(b.log)));
    line.kill();
    line.waitForFinished();
}

void TstSerialLink::closeLogsAndSendFails() {
    Bench b;
    QVERIFY(b.open());
    QVERIFY(b.comm.Close());
    QVERIFY(!b.comm.OpenStatus());
    QCOMPARE(messages(b.log, ltOk).last(), "Serial port " + b.pty.slavePath() + " closed");
    QVERIFY(b.comm.LogCtrl()->Whois.isEmpty());

    // A closed port refuses every send; the caller hears false.
    QVERIFY(!b.comm.SendBuf(hex("010300000001")));
    QCOMPARE(messages(b.log, ltWarn), QStringList{"Send failure !"});
    QVERIFY(b.comm.Open());
    QVERIFY(!b.comm.SendBuf(QByteArray()));
    QCOMPARE(messages(b.log, ltWarn).size(), 2);
}

void TstSerialLink::sendsAndLogsFrames() {
    Bench b;
    QVERIFY(b.open());
    QVERIFY(b.comm.SendUartParam(hex("010310880010")));
    QCOMPARE(b.wire(8, 3000), hex("010310880010C0EC"));
    QCOMPARE(messages(b.log, ltTx), QStringList{"01 03 10 88 00 10 C0 EC "});
    // The head of a sent line names the port.
    bool headSeen = false;
    for (int i = 0; i < b.log.lineCount(); ++i)
        if (b.log.lineText(i).startsWith(">[Tx ->][" + b.pty.slavePath() + "][")) headSeen = true;
    QVERIFY2(headSeen, qPrintable(dump(b.log)));

    // Characters as well as hex when the console asks for both.
    b.comm.LogCtrl()->DataHexAscType = haUnknow;
    QVERIFY(b.comm.SendStr("AB"));
    QCOMPARE(b.wire(2, 3000), QByteArray("AB"));
    QCOMPARE(messages(b.log, ltTx).mid(1), (QStringList{"41 42 ", "AB"}));
}

void TstSerialLink::sendsInOrderWhenTheDriverIsFull() {
    Bench b;
    QVERIFY(b.open());
    // Nobody reads yet: the driver takes part of the first frame, the port
    // keeps the rest, and the second frame must queue behind it.
    QByteArray first(20000, '\0');
    for (int i = 0; i < first.size(); ++i) first[i] = char(i % 251);
    const QByteArray second(300, 'B');
    QVERIFY(b.comm.SendBuf(first));
    // The line drains a little while the port still holds the rest of the
    // first frame: the driver has room again, yet the second frame must wait.
    const QByteArray drained = b.pty.read(4096, 3000);
    QCOMPARE(drained.size(), 4096);
    QVERIFY(b.comm.SendBuf(second));
    QCOMPARE(drained + b.wire(int(first.size() + second.size() - drained.size()), 10000), first + second);
    QCOMPARE(messages(b.log, ltWarn), QStringList{});
}

void TstSerialLink::sendHexText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("addCrc");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("crc on") << "010300000001" << true << hex("010300000001840A");
    QTest::newRow("spaces, crc on") << "01 03 00 00 00 01" << true << hex("010300000001840A");
    QTest::newRow("odd digit, crc off") << "01030" << false << hex("010300");
    // The odd digit's byte 0x00 is part of what the CRC covers.
    QTest::newRow("odd digit, crc on") << "01030" << true << appendCrc(hex("010300"));
    QTest::newRow("crc off") << "0A0B" << false << hex("0A0B");
}

void TstSerialLink::sendHexText() {
    QFETCH(QString, text);
    QFETCH(bool, addCrc);
    QFETCH(QByteArray, wire);
    Bench b;
    QVERIFY(b.open());
    setAddCrcSwitch(addCrc);
    QVERIFY(b.comm.SendReadUartParam(text));
    QCOMPARE(b.wire(int(wire.size()), 3000), wire);
    // Text that is no hex sends nothing.
    QVERIFY(!b.comm.SendReadUartParam("0G"));
    QCOMPARE(b.wire(1, 200), QByteArray());
}

void TstSerialLink::receiveByLinkMode() {
    Bench b;
    QVERIFY(b.open());
    QSignalSpy blocks(&b.comm, &TCommCtrl::blockReceived);
    QList<TrModbusRtuRcv> records;
    connect(&b.comm, &TCommCtrl::OnRcvModbus, this, [&records](const TrModbusRtuRcv &r) { records << r; });
    QSignalSpy xmodem(&b.comm, &TCommCtrl::OnRcvXModem);

    // Mode 1: four bytes are neither logged nor parsed.
    QVERIFY(b.pty.write(hex("01830200")));
    QTRY_COMPARE(blocks.count(), 1);
    QVERIFY(messages(b.log, ltRxOk).isEmpty());
    QVERIFY(records.isEmpty());

    // Five bytes with a good CRC: the exception answer to a read, logged and
    // handed up with no data.
    const QByteArray read = readFrame(1, FcReadHoldingRegisters, 0, 1);
    QVERIFY(b.comm.SendUartParam(read));
    QCOMPARE(b.wire(8), appendCrc(read));
    QVERIFY(b.pty.write(appendCrc(hex("018302"))));
    QTRY_COMPARE(records.size(), 1);
    QCOMPARE(messages(b.log, ltRxOk), QStringList{BufToHexStr(appendCrc(hex("018302")))});
    QCOMPARE(records[0].DevId, quint8(1));
    QCOMPARE(records[0].FunCode, quint8(0x83));
    QCOMPARE(records[0].Len, 0);
    QVERIFY(records[0].Value.isEmpty());

    // A read answer.
    QVERIFY(b.comm.SendUartParam(read));
    QCOMPARE(b.wire(8), appendCrc(read));
    QVERIFY(b.pty.write(appendCrc(hex("010302002A"))));
    QTRY_COMPARE(records.size(), 2);
    QCOMPARE(records[1].Len, 2);
    QCOMPARE(records[1].Value, hex("002A"));

    // A bad CRC: said as one, nothing handed up.
    QVERIFY(b.comm.SendUartParam(read));
    QCOMPARE(b.wire(8), appendCrc(read));
    QByteArray bad = appendCrc(hex("010302002A"));
    bad[4] = char(bad[4] ^ 0x01);
    QVERIFY(b.pty.write(bad));
    QTRY_COMPARE(messages(b.log, ltWarn), QStringList{resStr(QStringLiteral("resCrcError")).arg(BufToHexStr(bad))});
    QCOMPARE(messages(b.log, ltRxOk).size(), 2);
    QCOMPARE(records.size(), 2);

    // Mode 3: the XModem transfer gets the block; nothing is logged.
    processState().setLinkMode(TProcessState::LinkXModem);
    QVERIFY(b.pty.write(appendCrc(hex("010302002A"))));
    QTRY_COMPARE(xmodem.count(), 1);
    QCOMPARE(xmodem.at(0).at(0).toByteArray(), appendCrc(hex("010302002A")));
    QCOMPARE(messages(b.log, ltRxOk).size(), 2);
    QCOMPARE(records.size(), 2);
}

void TstSerialLink::bootloaderDialogue() {
    Bench b;
    QVERIFY(b.open());
    processState().setLinkMode(TProcessState::LinkBootPrompt);
    QVERIFY(b.pty.write("Bootloader\r\n'F': update firmware\r\n'R': run\r\n"));
    QCOMPARE(b.wire(1, 3000), QByteArray("F"));
    QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkBootAnswered));
    QVERIFY(b.pty.write("Sure to update, 'Y' or 'N'\r\n>"));
    QCOMPARE(b.wire(1, 3000), QByteArray("Y"));
    QVERIFY(b.pty.write("C"));
    QTRY_COMPARE(processState().linkMode(), quint8(TProcessState::LinkXModem));
    // None of the dialogue is a frame: nothing received was logged.
    QVERIFY(messages(b.log, ltRxOk).isEmpty());
}

void TstSerialLink::blocksFollowTheReadInterval() {
    Bench b;
    // 1200 baud: blocks end after 500 ms of silence, so pieces 100 ms apart make one block.
    QVERIFY(b.open(1200));
    QCOMPARE(b.comm.ReadIntervalTimeout(), 500);
    QList<TrModbusRtuRcv> records;
    connect(&b.comm, &TCommCtrl::OnRcvModbus, this, [&records](const TrModbusRtuRcv &r) { records << r; });
    QSignalSpy blocks(&b.comm, &TCommCtrl::blockReceived);
    const QByteArray read = readFrame(1, FcReadHoldingRegisters, 0, 2);
    QVERIFY(b.comm.SendUartParam(read));
    QCOMPARE(b.wire(8), appendCrc(read));
    const QByteArray answer = appendCrc(hex("01030400010002"));
    QVERIFY(b.pty.write(answer.left(4)));
    QTimer::singleShot(100, this, [&b, answer] { b.pty.write(answer.mid(4)); });
    QTRY_COMPARE(records.size(), 1);
    QCOMPARE(records[0].Value, hex("00010002"));

    // The bootloader's dialogue still takes blocks by the read interval: more
    // than 1024 bytes at once end a block at 1024.
    blocks.clear();
    processState().setLinkMode(TProcessState::LinkBootPrompt);
    QVERIFY(b.comm.Open(b.pty.slavePath(), 115200, TParity::None, TByteSize::_8, TStopBits::_1));
    QVERIFY(b.pty.write(QByteArray(1500, '\x55')));
    QTRY_COMPARE(blocks.count(), 2);
    QCOMPARE(blocks.at(0).at(0).toByteArray().size(), 1024);
    QCOMPARE(blocks.at(1).at(0).toByteArray().size(), 476);
}

void TstSerialLink::blockRunsWhilePiecesKeepComing() {
    Bench b;
    QVERIFY(b.open(1200));  // a read interval of 500 ms
    // The bootloader's dialogue, where blocks end by the read interval.
    processState().setLinkMode(TProcessState::LinkBootPrompt);
    QSignalSpy blocks(&b.comm, &TCommCtrl::blockReceived);
    // Pieces that keep coming, each within the interval of the one before,
    // make one block however long it runs; it ends one interval after the last.
    QElapsedTimer sinceLast;
    qint64 longestPause = 0;
    const QByteArray garbage(6, '\x55');
    for (int i = 0; i < garbage.size(); ++i) {
        if (i > 0) {
            QTest::qWait(150);
            longestPause = qMax(longestPause, sinceLast.elapsed());
        }
        QVERIFY(b.pty.write(garbage.mid(i, 1)));
        sinceLast.start();
    }
    if (longestPause >= 450) QSKIP("the machine paused the test longer than the read interval");
    QTRY_COMPARE_WITH_TIMEOUT(blocks.count(), 1, 5000);
    QVERIFY2(sinceLast.elapsed() >= 500, qPrintable(QString::number(sinceLast.elapsed())));
    QCOMPARE(blocks.at(0).at(0).toByteArray(), garbage);
}

void TstSerialLink::handOverByLinkMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<QByteArray>>("pieces");  // written 500 ms apart
    QTest::addColumn<QList<QByteArray>>("blocks");
    const QByteArray answer = appendCrc(hex("010302002A"));
    const QByteArray stray = hex("0102");
    // Answers are found in the bytes as they come.
    QTest::newRow("1: every arrival goes on at once")
        << int(TProcessState::LinkModbus) << QList<QByteArray>{answer, stray} << QList<QByteArray>{answer, stray};
    QTest::newRow("0: so it does during a search")
        << int(TProcessState::LinkSearch) << QList<QByteArray>{answer, stray} << QList<QByteArray>{answer, stray};
    QTest::newRow("3: every arrival goes on at once")
        << int(TProcessState::LinkXModem) << QList<QByteArray>{"\x06", "\x06"} << QList<QByteArray>{"\x06", "\x06"};
    QTest::newRow("2: the dialogue waits for the silence")
        << int(TProcessState::LinkBootPrompt) << QList<QByteArray>{"C", "C"} << QList<QByteArray>{"CC"};
    QTest::newRow("4: so it does after the menu")
        << int(TProcessState::LinkBootAnswered) << QList<QByteArray>{"C", "C"} << QList<QByteArray>{"CC"};
}

void TstSerialLink::handOverByLinkMode() {
    QFETCH(int, mode);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, blocks);
    Bench b;
    // 300 baud: the read interval is 2000 ms, much longer than the gaps between the pieces.
    QVERIFY(b.open(300));
    processState().setLinkMode(quint8(mode));
    QList<QByteArray> got;
    connect(&b.comm, &TCommCtrl::blockReceived, this, [&got](const QByteArray &block) { got << block; });
    for (int i = 0; i < pieces.size(); ++i)
        QTimer::singleShot(500 * i, &b.comm, [&b, piece = pieces[i]] { b.pty.write(piece); });
    QTRY_COMPARE_WITH_TIMEOUT(got, blocks, 15000);
    // A two-C block does not start the transfer.
    QCOMPARE(processState().linkMode(), quint8(mode));
}

QTEST_GUILESS_MAIN(TstSerialLink)
#include "tst_serial_link.moc"
