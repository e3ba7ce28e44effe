/*
 * The tests judge a TTcpLink by what its surroundings see: the bytes a real loopback server
 * receives, the records handed up, the signals counted and the log lines kept. Each test builds a
 * Bench, which wires the link to a log, to look-up callbacks and to that server. Bytes the server
 * writes reach the link only while the event loop turns, so results are awaited with QTRY macros
 * or signal spies. processState() is shared by the whole process: init() clears it before every
 * test, and the Bench constructor then stores its server's port there for the connect calls that
 * take no port. A test that wants another port must therefore set it after its last Bench is
 * built.
 */
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "base/log_model.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "link/log_text.h"
#include "link/tcp_link.h"
#include "support/free_port.h"

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// A controller's TCP server on loopback that the test scripts byte by byte.
struct Peer {
    QTcpServer server;
    // The server is the parent of these sockets and deletes them. A QPointer turns null when its
    // socket goes, so last() can return null even when the list has entries.
    QList<QPointer<QTcpSocket>> accepted;
    Peer() {
        // No port is given, so the system picks a free one; port() has a usable value only after
        // this call.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) accepted << s;
        });
    }
    quint16 port() const { return server.serverPort(); }
    QTcpSocket *last() const { return accepted.isEmpty() ? nullptr : accepted.last().data(); }
};

// Member order matters: the console takes the log's address and the link takes the console's, so
// the link is declared after both and destroyed before them.
struct Bench {
    Peer peer;
    TLogModel log;
    TRichEditCtrl console{&log, QString()};
    TTcpLink link;
    QString lookupText;
    QHash<QString, int> devices;  // found devices: DevIP -> DevID
    QList<TrModbusRtuRcv> records;
    Bench() {
        console.MsgFontSize = 12;
        link.setLogCtrl(&console);
        // Both callbacks read the Bench's fields when they are called, not now, so a test may fill
        // lookupText and devices after construction.
        link.setLookupText([this] { return lookupText; });
        // The optional keeps "no such device" apart from a device whose id is 0.
        link.setDeviceLookup([this](const QString &ip) -> std::optional<int> {
            for (auto it = devices.cbegin(); it != devices.cend(); ++it)
                if (it.key().compare(ip, Qt::CaseInsensitive) == 0) return it.value();
            return std::nullopt;
        });
        QObject::connect(&link, &TTcpLink::OnRcvModbus, &link, [this](const TrModbusRtuRcv &r) { records << r; });
        processState().setTcpServerPort(peer.port());
    }
    // Returns true only when both ends are up. The link's connected event and the server's accept
    // are separate, and tests write through peer.last() right afterwards.
    bool connect() {
        if (!link.Open(QStringLiteral("127.0.0.1"), peer.port())) return false;
        // No event loop runs between Open and this spy, so a connection completing later is still
        // seen; one completed inside Open is caught by isConnected().
        QSignalSpy up(&link, &TTcpLink::connectedChanged);
        if (!link.isConnected() && !up.wait(5000)) return false;
        if (!peer.last()) {
            QSignalSpy accepted(&peer.server, &QTcpServer::newConnection);
            // The result is ignored because last() decides below. Peer's own handler was connected
            // before this spy, so the socket is already in the list when the wait ends.
            accepted.wait(5000);
        }
        return peer.last() != nullptr;
    }
};

}  // namespace

// The TCP link against a scripted peer on loopback: connection events and
// their lines, how bytes become frames, and connect on demand.
class TstTcpLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no device or
    // port carries over.
    void init() { processState().reset(); }
    void connectsAndSends();
    void receive_data();
    void receive();
    void floodIsCountedNotKept();
    void refusedConnection();
    void peerCloses();
    void closeAlwaysRunsTheDisconnectedHandling();
    void addressThatIsNoIpv4IsRefused_data();
    void addressThatIsNoIpv4IsRefused();
    void connectForReadRefusesWithoutDevice();
    void zerosKeptAreDecimal_data();
    void zerosKeptAreDecimal();
    void connectForReadLooksTheDeviceUp_data();
    void connectForReadLooksTheDeviceUp();
    void connectForCheckLooksUpOnlyWhenStillUnconnected();
    void connectForRefreshNeverRefuses();
    void connectForConsoleNeedsTheLookupText();
    void pickingTheSameDeviceReconnects();
};

void TstTcpLink::connectsAndSends() {
    Bench b;
    QVERIFY(b.connect());
    QCOMPARE(messages(b.log, ltHint), QStringList{"已连接:127.0.0.1"});
    QVERIFY(b.link.isConnected());
    // Send gets a frame that already ends in its CRC and must pass it on unchanged: 8 bytes in,
    // the same 8 out. sendRequest, used below, takes the frame without a CRC and adds it.
    QVERIFY(b.link.Send(hex("010300000001840A")));
    QTRY_COMPARE(b.peer.last()->bytesAvailable(), qint64(8));
    QCOMPARE(b.peer.last()->readAll(), hex("010300000001840A"));
}

void TstTcpLink::receive_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");  // written one after the other, each taken in before the next
    QTest::addColumn<QList<QByteArray>>("values");  // Value of each record handed up
    QTest::addColumn<QString>("warning");           // the resource string of the one warning, if any
    // Nine bytes: address 01, function 03, byte count 04, the data 00 0A 00 14, then two CRC
    // bytes. Value holds just the four data bytes.
    const QByteArray answer = appendCrc(hex("010304000A0014"));
    QTest::newRow("whole") << QList<QByteArray>{answer} << QList<QByteArray>{hex("000A0014")} << QString();
    // An exception answer still makes a record, with an empty Value: 01 83 02 and the CRC carry no
    // data bytes.
    QTest::newRow("exception, 5 bytes") << QList<QByteArray>{appendCrc(hex("018302"))} << QList<QByteArray>{QByteArray()}
                                        << QString();
    QTest::newRow("split, both pieces of 5 or more")
        << QList<QByteArray>{answer.left(5), answer.mid(5)} << QList<QByteArray>{hex("000A0014")} << QString();
    QTest::newRow("split, first piece below 5")
        << QList<QByteArray>{answer.left(3), answer.mid(3)} << QList<QByteArray>{hex("000A0014")} << QString();
    QList<QByteArray> bytewise;
    for (char c : answer) bytewise << QByteArray(1, c);
    QTest::newRow("one byte a segment") << bytewise << QList<QByteArray>{hex("000A0014")} << QString();
    QTest::newRow("two answers together: the later one")
        << QList<QByteArray>{answer + answer} << QList<QByteArray>{hex("000A0014")}
        << QStringLiteral("resAnswerSuperseded");
    // The CRC is valid, but the request went to address 1 and this comes from address 2, so it
    // yields a warning and no record.
    QTest::newRow("another address") << QList<QByteArray>{appendCrc(hex("020304000A0014"))} << QList<QByteArray>{}
                                     << QStringLiteral("resAnswerOtherAddress");
    QByteArray bad = answer;
    // Byte 5 is a data byte, turned from 00 into 40. Address, function and length stay plausible,
    // so only the CRC can give the damage away.
    bad[5] = char(bad[5] ^ 0x40);
    QTest::newRow("bad CRC") << QList<QByteArray>{bad} << QList<QByteArray>{} << QStringLiteral("resCrcError");
}

void TstTcpLink::receive() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, values);
    QFETCH(QString, warning);
    Bench b;
    QVERIFY(b.connect());
    // A request must be pending before the peer writes, since answers are judged against it. Two
    // registers asked for match the four data bytes of the answer.
    QVERIFY(b.link.sendRequest(readFrame(1, FcReadHoldingRegisters, 0x10, 2)));
    QSignalSpy arrived(&b.link.ClientSocket1(), &QTcpSocket::readyRead);
    for (const QByteArray &piece : pieces) {
        // Waiting for readyRead after each write keeps TCP from merging pieces, which would turn
        // the split rows into the whole one.
        const int before = int(arrived.count());
        b.peer.last()->write(piece);
        QVERIFY(arrived.wait(5000) || arrived.count() > before);
    }
    // Where no record is expected this passes at once; the count of values.size() + 1 at the end
    // would also show a record that came late.
    QTRY_COMPARE(int(b.records.size()), values.size());
    QCOMPARE(int(messages(b.log, ltRxOk).size()), values.size());
    for (int i = 0; i < values.size(); ++i) {
        QCOMPARE(b.records[i].DevId, quint8(1));
        QCOMPARE(b.records[i].Value, values[i]);
        QCOMPARE(b.records[i].Len, int(values[i].size()));
    }
    const QStringList warnings = messages(b.log, ltWarn);
    // The resource text may hold placeholders, so only the part before its first '%' is compared.
    if (warning.isEmpty()) QVERIFY2(warnings.isEmpty(), qPrintable(dump(b.log)));
    else QVERIFY2(warnings.size() == 1 && warnings[0].startsWith(resStr(warning).section('%', 0, 0)),
                  qPrintable(dump(b.log)));
    // The link goes on receiving the answers that follow. The request goes
    // out once the line has been silent after what came last; the peer
    // answers what it got.
    QVERIFY(b.link.sendRequest(readFrame(1, FcReadHoldingRegisters, 0x20, 1)));
    const QByteArray next = appendCrc(readFrame(1, FcReadHoldingRegisters, 0x20, 1));
    QByteArray got;
    // The first request is still unread on the peer's side, so the bytes are gathered across
    // retries and only their end is compared with the second request.
    QTRY_VERIFY((got += b.peer.last()->readAll()).endsWith(next));
    b.peer.last()->write(appendCrc(hex("0103020001")));
    QTRY_COMPARE(int(b.records.size()), values.size() + 1);
    QCOMPARE(b.records.last().Value, hex("0001"));
}

// A peer that floods the connection with bytes nobody asked for: what the
// link keeps and logs of them stays small, and the answer that follows the
// flood is still found.
void TstTcpLink::floodIsCountedNotKept() {
    Bench b;
    QVERIFY(b.connect());
    const QByteArray request = appendCrc(readFrame(1, FcReadHoldingRegisters, 0x10, 2));
    QVERIFY(b.link.sendRequest(readFrame(1, FcReadHoldingRegisters, 0x10, 2)));
    QByteArray got;
    // The flood must start after the request has gone out, so that it falls while an answer is
    // awaited.
    QTRY_VERIFY((got += b.peer.last()->readAll()).endsWith(request));
    // 1 << 20 is 1048576 bytes.
    const QByteArray flood(1 << 20, '\x55');
    b.peer.last()->write(flood);
    b.peer.last()->write(appendCrc(hex("010304000A0014")));
    QTRY_COMPARE_WITH_TIMEOUT(int(b.records.size()), 1, 20000);
    QCOMPARE(b.records[0].Value, hex("000A0014"));
    // Each line shows the flood's start and how many bytes it held.
    const QStringList lines = messages(b.log, ltHint).filter(resStr(QStringLiteral("resAnswerStray")).section('%', 0, 0));
    QVERIFY(!lines.isEmpty());
    qint64 counted = 0;
    for (const QString &line : lines) {
        // A byte shown in hex takes three characters, such as "55 "; the 80 leaves room for the
        // rest of the line.
        QVERIFY2(line.size() <= 3 * TModbusLink::MaxNoiseHex + 80, qPrintable(line.left(200)));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\((\\d+) bytes in all\\)")).match(line);
        // A line that states a total counts with that number; a line without one shows its bytes
        // in full, so "55 55 55 " counts as 3. The sum must equal the flood exactly, which rules
        // out bytes lost or counted twice.
        counted += m.hasMatch() ? m.captured(1).toLongLong() : line.count(QLatin1String("55 "));
    }
    QCOMPARE(counted, qint64(flood.size()));
}

void TstTcpLink::refusedConnection() {
    Bench b;
    QSignalSpy gone(&b.link, &TTcpLink::Disconnected);
    // Open returns true because it only starts the attempt; the refusal arrives later as
    // Disconnected.
    QVERIFY(b.link.Open("127.0.0.1", freeTcpPort()));
    QTRY_COMPARE(gone.count(), 1);
    // 10061 is the Winsock number for a refused connection, which the log shows whatever the
    // platform's own error number is.
    QCOMPARE(messages(b.log, ltWarn), QStringList{"错误:10061"});
    QCOMPARE(b.link.state(), TTcpLink::TState::Closed);
    QVERIFY(messages(b.log, ltHint).isEmpty());
}

void TstTcpLink::peerCloses() {
    Bench b;
    QVERIFY(b.connect());
    QSignalSpy gone(&b.link, &TTcpLink::Disconnected);
    b.peer.last()->disconnectFromHost();
    QTRY_COMPARE(gone.count(), 1);
    QVERIFY(!b.link.isConnected());
    // The operator reads that the controller hung up.
    QCOMPARE(messages(b.log, ltWarn), QStringList{resStr(QStringLiteral("resTcpPeerClosed"))});
}

void TstTcpLink::closeAlwaysRunsTheDisconnectedHandling() {
    Bench b;
    QSignalSpy gone(&b.link, &TTcpLink::Disconnected);
    // While the attempt is still pending...
    QVERIFY(b.link.Open("127.0.0.1", b.peer.port()));
    b.link.Close();
    // Compared without turning the event loop: Close must emit Disconnected before it returns.
    QCOMPARE(gone.count(), 1);
    // ...with a standing connection...
    QVERIFY(b.connect());
    b.link.Close();
    QCOMPARE(gone.count(), 2);
    // ...and with nothing left; and exactly once each time.
    b.link.Close();
    QCOMPARE(gone.count(), 3);
    // Gives socket events still queued from the closed connections time to arrive, so that a
    // second Disconnected would show.
    QTest::qWait(50);
    QCOMPARE(gone.count(), 3);
    // Closing on one's own side is no fault and must leave no warning, unlike a close by the peer.
    QVERIFY(messages(b.log, ltWarn).isEmpty());
}

void TstTcpLink::addressThatIsNoIpv4IsRefused_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << "";
    QTest::newRow("host name") << "localhost";
    QTest::newRow("short form") << "127.1";
    QTest::newRow("IPv6") << "::1";
}

void TstTcpLink::addressThatIsNoIpv4IsRefused() {
    QFETCH(QString, address);
    Bench b;
    QSignalSpy gone(&b.link, &TTcpLink::Disconnected);
    QVERIFY(!b.link.Open(address, b.peer.port()));
    // Although Open returned false, Disconnected has already been emitted once, with no event loop
    // turn needed.
    QCOMPARE(gone.count(), 1);
    QCOMPARE(messages(b.log, ltWarn), QStringList{"错误:10049"});
    QCOMPARE(b.link.state(), TTcpLink::TState::Closed);
}

void TstTcpLink::zerosKeptAreDecimal_data() {
    QTest::addColumn<QString>("address");
    // The controller listens on 127.0.0.10; read as octal, "010" would be 127.0.0.8.
    QTest::newRow("plain") << "127.0.0.10";
    QTest::newRow("zeros kept") << "127.000.000.010";
    QTest::newRow("one field padded") << "127.0.0.010";
}

void TstTcpLink::zerosKeptAreDecimal() {
    QFETCH(QString, address);
    QTcpServer controller;
    QVERIFY(controller.listen(QHostAddress(QStringLiteral("127.0.0.10"))));
    Bench b;
    QSignalSpy up(&b.link, &TTcpLink::connectedChanged);
    QVERIFY(b.link.Open(address, controller.serverPort()));
    QVERIFY(b.link.isConnected() || up.wait(5000));
    // The connection may have been taken in while waiting for the link, and then a further wait
    // would time out.
    QVERIFY(controller.hasPendingConnections() || controller.waitForNewConnection(5000));
    QCOMPARE(b.link.ClientSocket1().peerAddress(), QHostAddress(QStringLiteral("127.0.0.10")));
    QCOMPARE(messages(b.log, ltWarn), QStringList());
}

void TstTcpLink::connectForReadRefusesWithoutDevice() {
    Bench b;
    QVERIFY(!b.link.ConnectForRead());
    QVERIFY(!b.link.ConnectForCheck());
    // One line per call: the repeated text is logged again, not merged.
    QCOMPARE(messages(b.log, ltWarn), (QStringList{"设备未连接，请先搜索设备", "设备未连接，请先搜索设备"}));
    QCOMPARE(b.link.state(), TTcpLink::TState::Closed);
    QVERIFY(b.peer.accepted.isEmpty());
}

void TstTcpLink::connectForReadLooksTheDeviceUp_data() {
    QTest::addColumn<QString>("foundIp");  // the found-devices row's DevIP
    QTest::addColumn<int>("devId");        // the address afterwards
    QTest::newRow("found") << "127.0.0.1" << 7;
    QTest::newRow("not found") << "127.0.0.2" << 0;
}

void TstTcpLink::connectForReadLooksTheDeviceUp() {
    QFETCH(QString, foundIp);
    QFETCH(int, devId);
    Bench b;
    b.devices.insert(foundIp, 7);
    b.lookupText = "127.0.0.1";
    processState().setCurrentDevId(3);
    processState().setCurrentDevIp("10.0.0.9");
    QSignalSpy lookedUp(&b.link, &TTcpLink::deviceLookedUp);
    QVERIFY(b.link.ConnectForRead());
    QVERIFY(b.link.isConnected());  // the connected event ran inside the wait
    QCOMPARE(processState().currentDevId(), devId);
    QCOMPARE(processState().currentDevIp(), devId ? QString("127.0.0.1") : QString("10.0.0.9"));
    QCOMPARE(lookedUp.count(), devId ? 1 : 0);
    // Connected: nothing more happens.
    processState().setCurrentDevId(5);
    QVERIFY(b.link.ConnectForRead());
    QCOMPARE(processState().currentDevId(), 5);
}

void TstTcpLink::connectForCheckLooksUpOnlyWhenStillUnconnected() {
    Bench b;
    b.devices.insert("127.0.0.1", 9);
    b.lookupText = "127.0.0.1";
    // The check opens the current device IP; it got through, so no look-up.
    processState().setCurrentDevIp("127.0.0.1");
    // The table says 9 for this address, so an id still at 4 proves that no look-up took place.
    processState().setCurrentDevId(4);
    QVERIFY(b.link.ConnectForCheck());
    QVERIFY(b.link.isConnected());
    QCOMPARE(processState().currentDevId(), 4);

    // A refused connection: after the wait the lookup box's text is looked up.
    Bench c;
    c.devices.insert("127.0.0.1", 9);
    c.lookupText = "127.0.0.1";
    // Must come after Bench c is built, because its constructor stores its own listening port
    // here.
    processState().setTcpServerPort(freeTcpPort());
    // True does not mean connected: the call returns it even after the refusal, so callers have to
    // ask isConnected().
    QVERIFY(c.link.ConnectForCheck());
    QVERIFY(!c.link.isConnected());
    QCOMPARE(processState().currentDevId(), 9);
    QCOMPARE(messages(c.log, ltWarn), QStringList{"错误:10061"});
}

void TstTcpLink::connectForRefreshNeverRefuses() {
    Bench b;
    processState().setCurrentDevIp("127.0.0.1");
    // The connection is up when the call returns, so the wait happens inside it.
    b.link.ConnectForRefresh();
    QVERIFY(b.link.isConnected());
    QVERIFY(messages(b.log, ltWarn).isEmpty());
}

void TstTcpLink::connectForConsoleNeedsTheLookupText() {
    Bench b;
    processState().setCurrentDevId(1);  // not consulted
    processState().setCurrentDevIp("127.0.0.1");
    // A current device alone does not help: with an empty lookup text the call refuses, and once
    // the text is set the same link connects.
    QVERIFY(!b.link.ConnectForConsole());
    QCOMPARE(messages(b.log, ltWarn), QStringList{"设备未连接，请先搜索设备"});
    b.lookupText = "127.0.0.1";
    QVERIFY(b.link.ConnectForConsole());
    QVERIFY(b.link.isConnected());
}

void TstTcpLink::pickingTheSameDeviceReconnects() {
    Bench b;
    QSignalSpy gone(&b.link, &TTcpLink::Disconnected);
    b.link.PickDevice("127.0.0.1");
    QVERIFY(b.link.isConnected());
    // PickDevice returns with the link's end connected, but the server accepts in an event of its
    // own, hence the retry.
    QTRY_COMPARE(b.peer.accepted.size(), 1);
    b.link.PickDevice("127.0.0.1");
    QVERIFY(b.link.isConnected());
    QTRY_COMPARE(b.peer.accepted.size(), 2);
    // One, not two: the first pick found nothing open and emitted nothing; the second closed the
    // standing connection before opening anew.
    QCOMPARE(gone.count(), 1);
    QCOMPARE(messages(b.log, ltHint), (QStringList{"已连接:127.0.0.1", "已连接:127.0.0.1"}));
    // Picking nothing closes and opens nothing.
    b.link.PickDevice(QString());
    QCOMPARE(b.link.state(), TTcpLink::TState::Closed);
    QCOMPARE(gone.count(), 2);
}

// Supplies a main with a QCoreApplication, which gives the sockets their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TstTcpLink)
#include "tst_tcp_link.moc"
