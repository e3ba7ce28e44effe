#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "base/log_model.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "link/log_text.h"
#include "link/mbap_frame.h"
#include "link/tcp_link.h"
#include "support/free_port.h"

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A Modbus TCP gateway on loopback that the test scripts byte by byte.
struct Gateway {
    QTcpServer server;
    QList<QPointer<QTcpSocket>> accepted;
    Gateway() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) accepted << s;
        });
    }
    QTcpSocket *last() const { return accepted.isEmpty() ? nullptr : accepted.last().data(); }
    // What the link sent, as soon as `count` bytes are in.
    QByteArray take(qint64 count) {
        QTcpSocket *s = last();
        if (!s) return {};
        // The link's socket writes from the event loop, which must turn meanwhile.
        for (int i = 0; i < 500 && s->bytesAvailable() < count; ++i) QTest::qWait(10);
        return s->read(count);
    }
};

struct Bench {
    TLogModel log;
    TRichEditCtrl console{&log, QString()};
    TTcpLink link;
    QList<TrModbusRtuRcv> records;
    explicit Bench(TTcpFraming framing) {
        link.setLogCtrl(&console);
        link.setFraming(framing);
        QObject::connect(&link, &TTcpLink::OnRcvModbus, &link, [this](const TrModbusRtuRcv &r) { records << r; });
    }
    bool connectTo(quint16 port, Gateway *gateway = nullptr) {
        if (!link.Open(QStringLiteral("127.0.0.1"), port)) return false;
        QSignalSpy up(&link, &TTcpLink::connectedChanged);
        if (!link.isConnected() && !up.wait(5000)) return false;
        if (gateway && !gateway->last()) {
            QSignalSpy accepted(&gateway->server, &QTcpServer::newConnection);
            accepted.wait(5000);
        }
        return link.isConnected() && (!gateway || gateway->last());
    }
    bool warned(const QString &resource) const {
        const QString head = resStr(resource).section(QLatin1Char('%'), 0, 0);
        for (const QString &w : messages(log, ltWarn))
            if (w.startsWith(head)) return true;
        return false;
    }
};

}  // namespace

// The TCP link with Modbus TCP framing, against a scripted gateway and against
// Debian's pymodbus server: the header on the wire, answers paired by their
// transaction id, and the wrong framing named at once.
class TstTcpMbap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { processState().reset(); }
    void framesAndNames();
    void exchanges_data();
    void exchanges();
    void repeatedAndLateAnswersDroppedById();
    void wrongFramingIsNamedAndStopsTheRead_data();
    void wrongFramingIsNamedAndStopsTheRead();
    void consoleFrameGoesWithoutCrc_data();
    void consoleFrameGoesWithoutCrc();
    void silentPeerGetsTheFramingHintOnce();
    void againstPymodbus();
};

void TstTcpMbap::framesAndNames() {
    QCOMPARE(mbapWrap(0x1234, hex("01 03 00 10 00 02")), hex("12 34 00 00 00 06 01 03 00 10 00 02"));
    QCOMPARE(mbapToRtu({7, 0, 1, hex("03 02 00 2A")}), appendCrc(hex("01 03 02 00 2A")));
    QCOMPARE(tcpFramingFromName(QStringLiteral(" MBAP ")), TTcpFraming::Mbap);
    QCOMPARE(tcpFramingFromName(QStringLiteral("rtu")), TTcpFraming::Rtu);
    QVERIFY(!tcpFramingFromName(QStringLiteral("tcp")));
    // A whole MBAP frame, a cut one, and an RTU answer that is none.
    QVERIFY(startsWithMbapFrame(hex("00 01 00 00 00 05 01 03 02 00 2A")));
    QVERIFY(!startsWithMbapFrame(hex("00 01 00 00 00 05 01 03 02 00")));
    QVERIFY(!startsWithMbapFrame(appendCrc(hex("01 03 02 00 2A"))));
    QVERIFY(startsWithRtuFrame(appendCrc(hex("01 03 02 00 2A"))));
    // Our request's first two bytes taken for a transaction id, a header
    // behind them: a Modbus TCP server, before its whole answer is in.
    QVERIFY(startsLikeMbapAnswerTo(hex("01 03 00 00 00 03 C0 EC"), appendCrc(hex("01 03 00 00 00 03"))));
    QVERIFY(!startsLikeMbapAnswerTo(hex("01 03 00 00 00 03 C0 EC"), appendCrc(hex("02 03 00 00 00 03"))));
    // Wraps at 65535 and goes on: the wire carries the low 16 bits.
    QCOMPARE(mbapWrap(quint16(65535 + 1), hex("01 05 00 00 FF 00")).left(2), hex("00 00"));
}

void TstTcpMbap::exchanges_data() {
    QTest::addColumn<QByteArray>("request");         // as the road builds it, no CRC
    QTest::addColumn<QByteArray>("wire");            // what the gateway must receive
    QTest::addColumn<QList<QByteArray>>("pieces");   // the gateway's reply, piece by piece
    QTest::addColumn<QByteArray>("value");           // Value of the one record; empty: none
    QTest::addColumn<int>("funCode");                // of the record
    QTest::addColumn<QString>("warning");            // resource of a warning, if one

    const QByteArray read = readFrame(1, FcReadHoldingRegisters, 0x10, 2);
    const QByteArray readWire = hex("00 01 00 00 00 06 01 03 00 10 00 02");
    const QByteArray answer = hex("00 01 00 00 00 07 01 03 04 00 0A 00 14");
    QTest::newRow("read") << read << readWire << QList<QByteArray>{answer} << hex("000A0014") << 3 << QString();
    QTest::newRow("answer in pieces") << read << readWire
                                      << QList<QByteArray>{answer.left(1), answer.mid(1, 6), answer.mid(7)}
                                      << hex("000A0014") << 3 << QString();
    QTest::newRow("exception") << read << readWire << QList<QByteArray>{hex("00 01 00 00 00 03 01 83 02")}
                               << QByteArray() << 0x83 << QString();
    QTest::newRow("address 0 goes as unit 255") << readFrame(0, FcReadHoldingRegisters, 0x10, 2)
                                                << hex("00 01 00 00 00 06 FF 03 00 10 00 02")
                                                << QList<QByteArray>{hex("00 01 00 00 00 07 FF 03 04 00 0A 00 14")}
                                                << hex("000A0014") << 3 << QString();
    QTest::newRow("write one register") << hex("01 06 00 10 00 05") << hex("00 01 00 00 00 06 01 06 00 10 00 05")
                                        << QList<QByteArray>{hex("00 01 00 00 00 06 01 06 00 10 00 05")}
                                        << hex("100005") << 6 << QString();
    QTest::newRow("protocol id 1 dropped") << read << readWire
                                           << QList<QByteArray>{hex("00 01 00 01 00 07 01 03 04 00 0A 00 14")}
                                           << QByteArray() << 0 << QStringLiteral("resMbapBadProtocol");
    QTest::newRow("length over 254 dropped") << read << readWire
                                             << QList<QByteArray>{hex("00 01 00 00 01 2C 01 03 04 00 0A 00 14")}
                                             << QByteArray() << 0 << QStringLiteral("resMbapBadLength");
    QTest::newRow("another transaction dropped") << read << readWire
                                                 << QList<QByteArray>{hex("00 09 00 00 00 07 01 03 04 00 0A 00 14")}
                                                 << QByteArray() << 0 << QStringLiteral("resMbapOtherTransaction");
    QTest::newRow("another unit dropped") << read << readWire
                                          << QList<QByteArray>{hex("00 01 00 00 00 07 02 03 04 00 0A 00 14")}
                                          << QByteArray() << 0 << QStringLiteral("resAnswerOtherAddress");
}

void TstTcpMbap::exchanges() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, wire);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, value);
    QFETCH(int, funCode);
    QFETCH(QString, warning);
    Gateway gateway;
    Bench b(TTcpFraming::Mbap);
    QVERIFY(b.connectTo(gateway.server.serverPort(), &gateway));
    QVERIFY(b.link.sendRequest(request));
    QCOMPARE(gateway.take(wire.size()), wire);
    QCOMPARE(messages(b.log, ltTx), QStringList{BufToHexStr(wire, QStringLiteral(" "))});
    QSignalSpy arrived(&b.link.ClientSocket1(), &QTcpSocket::readyRead);
    for (const QByteArray &piece : pieces) {
        gateway.last()->write(piece);
        gateway.last()->flush();
        QVERIFY(arrived.wait(5000));
    }
    const bool expectRecord = !value.isEmpty() || funCode & FcExceptionBit;
    QTRY_COMPARE(int(b.records.size()), expectRecord ? 1 : 0);
    if (expectRecord) {
        QCOMPARE(b.records[0].FunCode, quint8(funCode));
        QCOMPARE(b.records[0].Value, value);
        // The log shows the answer as it came: header and PDU, no CRC.
        QCOMPARE(messages(b.log, ltRxOk), QStringList{BufToHexStr(pieces.join(), QStringLiteral(" "))});
    }
    if (warning.isEmpty()) QVERIFY2(messages(b.log, ltWarn).isEmpty(), qPrintable(dump(b.log)));
    else QVERIFY2(b.warned(warning), qPrintable(dump(b.log)));
    QVERIFY(b.link.isConnected());
}

void TstTcpMbap::repeatedAndLateAnswersDroppedById() {
    Gateway gateway;
    Bench b(TTcpFraming::Mbap);
    QVERIFY(b.connectTo(gateway.server.serverPort(), &gateway));
    const QByteArray first = hex("00 01 00 00 00 05 01 03 02 00 01");
    QVERIFY(b.link.sendRequest(readFrame(1, FcReadHoldingRegisters, 0, 1)));
    gateway.take(12);
    gateway.last()->write(first);
    QTRY_COMPARE(int(b.records.size()), 1);

    // The gateway sends its buffer again while the next request of the same shape waits.
    QVERIFY(b.link.sendRequest(readFrame(1, FcReadHoldingRegisters, 1, 1)));
    QCOMPARE(gateway.take(12), hex("00 02 00 00 00 06 01 03 00 01 00 01"));
    gateway.last()->write(first);
    gateway.last()->write(hex("00 02 00 00 00 05 01 03 02 00 02"));
    QTRY_COMPARE(int(b.records.size()), 2);
    QCOMPARE(b.records[1].Value, hex("0002"));
    QVERIFY(b.warned(QStringLiteral("resMbapOtherTransaction")));

    // A request given up at its time-out, its answer late behind the next request.
    QVERIFY(b.link.sendRequest(readFrame(1, FcReadHoldingRegisters, 2, 1)));
    gateway.take(12);
    b.link.abandonRequest();
    QVERIFY(b.link.sendRequest(readFrame(1, FcReadHoldingRegisters, 3, 1)));
    gateway.take(12);
    gateway.last()->write(hex("00 03 00 00 00 05 01 03 02 00 03"));
    gateway.last()->write(hex("00 04 00 00 00 05 01 03 02 00 04"));
    QTRY_COMPARE(int(b.records.size()), 3);
    QTest::qWait(50);
    QCOMPARE(int(b.records.size()), 3);
    QCOMPARE(b.records[2].Value, hex("0004"));
}

void TstTcpMbap::wrongFramingIsNamedAndStopsTheRead_data() {
    QTest::addColumn<TTcpFraming>("framing");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("warning");
    QTest::newRow("RTU link, Modbus TCP peer")
        << TTcpFraming::Rtu << hex("01 03 00 00 00 03 01 83 01") << QStringLiteral("resPeerSpeaksMbap");
    QTest::newRow("RTU link, Modbus TCP peer, a piece")
        << TTcpFraming::Rtu << hex("01 03 00 00 00 03 C0 EC") << QStringLiteral("resPeerSpeaksMbap");
    QTest::newRow("Modbus TCP link, RTU peer")
        << TTcpFraming::Mbap << appendCrc(hex("01 03 02 00 2A")) << QStringLiteral("resPeerSpeaksRtu");
}

void TstTcpMbap::wrongFramingIsNamedAndStopsTheRead() {
    QFETCH(TTcpFraming, framing);
    QFETCH(QByteArray, reply);
    QFETCH(QString, warning);
    Gateway gateway;
    Bench b(framing);
    QVERIFY(b.connectTo(gateway.server.serverPort(), &gateway));
    QSignalSpy lost(&b.link, &TModbusLink::linkLost);
    QVERIFY(b.link.sendRequest(readFrame(1, FcReadHoldingRegisters, 0, 1)));
    gateway.take(8);
    gateway.last()->write(reply);
    // Within the one request: named, and the link let go, so the read stops.
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY2(b.warned(warning), qPrintable(dump(b.log)));
    const QString expected = resStr(warning).arg(QStringLiteral("127.0.0.1"), QString::number(gateway.server.serverPort()));
    QVERIFY2(messages(b.log, ltWarn).contains(expected), qPrintable(dump(b.log)));
    QVERIFY(b.records.isEmpty());
    QVERIFY(!b.link.isConnected());
}

void TstTcpMbap::consoleFrameGoesWithoutCrc_data() {
    QTest::addColumn<QByteArray>("typed");
    QTest::newRow("typed with its CRC") << appendCrc(hex("01 03 00 00 00 01"));
    QTest::newRow("typed without") << hex("01 03 00 00 00 01");
}

void TstTcpMbap::consoleFrameGoesWithoutCrc() {
    QFETCH(QByteArray, typed);
    Gateway gateway;
    Bench b(TTcpFraming::Mbap);
    QVERIFY(b.connectTo(gateway.server.serverPort(), &gateway));
    QVERIFY(b.link.sendFrame(typed));
    QCOMPARE(gateway.take(12), hex("00 01 00 00 00 06 01 03 00 00 00 01"));
    gateway.last()->write(hex("00 01 00 00 00 05 01 03 02 12 34"));
    QTRY_COMPARE(int(b.records.size()), 1);
    QCOMPARE(b.records[0].Value, hex("1234"));
}

void TstTcpMbap::silentPeerGetsTheFramingHintOnce() {
    // RTU framing to the standard Modbus TCP port of a server that ignores it.
    QTcpServer silent;
    QVERIFY2(silent.listen(QHostAddress::LocalHost, TTcpLink::StandardMbapPort), qPrintable(silent.errorString()));
    Bench b(TTcpFraming::Rtu);
    QVERIFY(b.connectTo(TTcpLink::StandardMbapPort));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(b.link.sendRequest(readFrame(1, FcReadHoldingRegisters, 0, 1)));
        b.link.abandonRequest();
    }
    QCOMPARE(messages(b.log, ltHint).filter(resStr(QStringLiteral("resPort502Hint"))).size(), 1);
    // Emptying a queue with nothing in flight is no time-out and hints nothing.
    Bench quiet(TTcpFraming::Rtu);
    QVERIFY(quiet.connectTo(TTcpLink::StandardMbapPort));
    quiet.link.abandonRequest();
    QVERIFY(messages(quiet.log, ltHint).filter(resStr(QStringLiteral("resPort502Hint"))).isEmpty());
}

void TstTcpMbap::againstPymodbus() {
    // Debian's pymodbus as the Modbus TCP server: holding register a holds
    // 1000 + a, coil a is on for odd a.
    const quint16 port = freeTcpPort();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ZEQIO_TESTS_DIR "/support/pymodbus_tcp_server.py"), QString::number(port)});
    QVERIFY(server.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.waitForReadyRead(100), 15000);
    QCOMPARE(server.readLine().trimmed(), QByteArray("READY"));

    Bench b(TTcpFraming::Mbap);
    QVERIFY(b.connectTo(port));
    const auto exchange = [&b](const QByteArray &request) -> std::optional<TrModbusRtuRcv> {
        const int before = int(b.records.size());
        if (!b.link.sendRequest(request)) return std::nullopt;
        QSignalSpy got(&b.link, &TModbusLink::OnRcvModbus);
        if (int(b.records.size()) == before && !got.wait(5000)) return std::nullopt;
        return b.records.last();
    };
    std::optional<TrModbusRtuRcv> r = exchange(readFrame(1, FcReadHoldingRegisters, 4, 3));
    QVERIFY(r);
    QCOMPARE(r->Value, hex("03EC 03ED 03EE"));
    // Address 0 goes as unit 255: the server at the other end answers.
    r = exchange(readFrame(0, FcReadHoldingRegisters, 10, 1));
    QVERIFY(r);
    QCOMPARE(r->Value, hex("03F2"));
    r = exchange(hex("01 06 00 05 12 34"));
    QVERIFY(r);
    QCOMPARE(r->FunCode, quint8(6));
    r = exchange(readFrame(1, FcReadHoldingRegisters, 5, 1));
    QVERIFY(r);
    QCOMPARE(r->Value, hex("1234"));
    r = exchange(hex("01 05 00 02 FF 00"));
    QVERIFY(r);
    r = exchange(readFrame(1, FcReadCoils, 0, 8));
    QVERIFY(r);
    QCOMPARE(r->Value, hex("AE"));  // 1, 3, 5, 7 as they were, and 2 switched on
    // A function the server does not know is refused, not lost.
    r = exchange(readFrame(1, FcReadHoldingRegisters, 190, 20));
    QVERIFY(r);
    QCOMPARE(r->FunCode, quint8(0x83));
    QVERIFY2(messages(b.log, ltWarn).isEmpty(), qPrintable(dump(b.log)));
    server.kill();
    server.waitForFinished(3000);
}

QTEST_GUILESS_MAIN(TstTcpMbap)
#include "tst_tcp_mbap.moc"
