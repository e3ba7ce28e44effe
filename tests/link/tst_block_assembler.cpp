/*
 * Feeds TBlockAssembler scripted byte arrivals and compares the blocks it hands on with an
 * expected list. A row of arrivals_data() carries a hand-over mode, the arrivals in order and the
 * blocks as strings tagged with their moment. arrivals() sets the tag before each feed() and
 * before the closing lineSilent(), so a block emitted inside the call gets the tag of that call.
 * The lists are compared as a whole, so a missing block, an extra one, a wrong order or a wrong
 * moment fails the row.
 */
#include <QTest>

#include "link/block_assembler.h"
#include "link/modbus_frame.h"

namespace {

using THandOver = TBlockAssembler::THandOver;

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
// Frames are written without their CRC and appendCrc() adds its two bytes: the five bytes
// 010302002A become a frame of seven.
QByteArray crc(const char *text) { return appendCrc(hex(text)); }

// "<n>:<hex>" for a block handed on during the n-th arrival, "S:<hex>" for
// one handed on when the line fell silent.
QString handed(const QString &when, const QByteArray &bytes) { return when + ':' + QString::fromLatin1(bytes.toHex()); }
QString early(int arrival, const QByteArray &bytes) { return handed(QString::number(arrival), bytes); }
QString atSilence(const QByteArray &bytes) { return handed(QStringLiteral("S"), bytes); }

}  // namespace

// The serial line's blocks as byte arrivals come in: which blocks are handed
// on, and whether before the read-interval silence or at it.
class TstBlockAssembler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrivals_data();
    void arrivals();
};

void TstBlockAssembler::arrivals_data() {
    QTest::addColumn<int>("handOver");
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<QStringList>("blocks");

    const int answer = int(THandOver::CompleteAnswer);
    const QByteArray read = crc("010302002A");            // function 3, two data bytes
    const QByteArray coils = crc("01010105");             // function 1, one data byte
    const QByteArray echo16 = crc("011010880010");        // echo of a 16-register write
    const QByteArray echo5 = crc("01050000FF00");
    const QByteArray exception = crc("018302");
    const QByteArray stray = hex("555555");
    QByteArray badCrc = read;
    // One flipped bit in the last byte leaves the length right, so only the CRC check can refuse
    // this frame.
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x01);
    const QByteArray flood(1500, '\x55');

    QTest::newRow("whole answer in one read") << answer << QList<QByteArray>{read} << QStringList{early(1, read)};
    QTest::newRow("answer split in two reads")
        << answer << QList<QByteArray>{read.left(4), read.mid(4)} << QStringList{early(2, read)};
    // Seven arrivals of one byte each; the expected tag 7 shows that nothing may go out while the
    // frame is incomplete.
    QList<QByteArray> bytewise;
    for (char c : read) bytewise << QByteArray(1, c);
    QTest::newRow("answer byte by byte") << answer << bytewise << QStringList{early(int(read.size()), read)};
    // The first arrival holds only address and function. The third byte, the count, fixes the
    // length at 3 + 2 + 2 = 7, so the assembler has to wait for it.
    QTest::newRow("split before the byte count")
        << answer << QList<QByteArray>{read.left(2), read.mid(2)} << QStringList{early(2, read)};
    // Six of the seven bytes are still handed on at the silence, so a cut answer reaches the
    // receiver and does not linger in the buffer.
    QTest::newRow("answer one byte short") << answer << QList<QByteArray>{read.chopped(1)}
                                           << QStringList{atSilence(read.chopped(1))};
    // The block ends at the frame's own length. The surplus starts a new block, which matches no
    // answer and waits for the silence.
    QTest::newRow("answer followed at once by stray bytes")
        << answer << QList<QByteArray>{read + stray} << QStringList{early(1, read), atSilence(stray)};
    QTest::newRow("stray bytes after the answer, later")
        << answer << QList<QByteArray>{read, stray} << QStringList{early(1, read), atSilence(stray)};
    // Both blocks carry the tag 1, so one feed() must go on looking after it has handed on a
    // frame.
    QTest::newRow("two answers in one read")
        << answer << QList<QByteArray>{read + echo5} << QStringList{early(1, read), early(1, echo5)};
    // An answer is recognised only at the start of the pending bytes; with three stray bytes in
    // front, all ten stay together until the silence.
    QTest::newRow("stray bytes before the answer")
        << answer << QList<QByteArray>{stray, read} << QStringList{atSilence(stray + read)};
    QTest::newRow("wrong CRC of the right length") << answer << QList<QByteArray>{badCrc}
                                                   << QStringList{atSilence(badCrc)};
    // A failed CRC starts no search further on: the good frame behind it stays part of the same
    // block.
    QTest::newRow("wrong CRC, more bytes follow")
        << answer << QList<QByteArray>{badCrc, read} << QStringList{atSilence(badCrc + read)};
    QTest::newRow("exception answer") << answer << QList<QByteArray>{exception} << QStringList{early(1, exception)};
    QTest::newRow("exception answer split")
        << answer << QList<QByteArray>{exception.left(1), exception.mid(1)} << QStringList{early(2, exception)};
    QTest::newRow("function 16 echo") << answer << QList<QByteArray>{echo16} << QStringList{early(1, echo16)};
    QTest::newRow("function 5 echo") << answer << QList<QByteArray>{echo5} << QStringList{early(1, echo5)};
    QTest::newRow("function 1 answer") << answer << QList<QByteArray>{coils} << QStringList{early(1, coils)};
    // Each function's answer has its own length; the console may send any
    // function, and every exception answer is five bytes.
    QTest::newRow("function 4 answer") << answer << QList<QByteArray>{crc("010402000A")}
                                       << QStringList{early(1, crc("010402000A"))};
    // A byte count of zero is accepted and gives the shortest read answer, 3 + 0 + 2 = 5 bytes.
    QTest::newRow("read answer without data") << answer << QList<QByteArray>{crc("010300")}
                                              << QStringList{early(1, crc("010300"))};
    QTest::newRow("function 6 echo") << answer << QList<QByteArray>{crc("01060BB80001")}
                                     << QStringList{early(1, crc("01060BB80001"))};
    QTest::newRow("function 15 echo") << answer << QList<QByteArray>{crc("010F00000008")}
                                      << QStringList{early(1, crc("010F00000008"))};
    QTest::newRow("function 16 exception") << answer << QList<QByteArray>{crc("019002")}
                                           << QStringList{early(1, crc("019002"))};
    // 0xAB is 0x2B with the top bit set. That bit marks the exception even for an unfamiliar
    // function, and the stray bytes show that the block ends after five.
    QTest::newRow("exception of a function the tool never sends")
        << answer << QList<QByteArray>{crc("01AB01") + stray} << QStringList{early(1, crc("01AB01")), atSilence(stray)};
    QTest::newRow("exception of function 0") << answer << QList<QByteArray>{crc("018001")}
                                             << QStringList{early(1, crc("018001"))};
    // The length of a function 0x11 answer is not worked out, so even with a right CRC it waits
    // for the silence.
    const QByteArray reportId = crc("011103AABBCC");
    QTest::newRow("answer of another shape") << answer << QList<QByteArray>{reportId}
                                             << QStringList{atSilence(reportId)};
    // A block holds at most 1024 bytes: of the 1500 the first 1024 go out at once and the other
    // 476 at the silence.
    QTest::newRow("1024-byte flood")
        << answer << QList<QByteArray>{flood} << QStringList{early(1, flood.left(1024)), atSilence(flood.mid(1024))};
    // A read header that promises 255 bytes and never gets its CRC right.
    QByteArray promise = hex("0103FF") + QByteArray(1100, '\x00');
    // The header announces 3 + 255 + 2 = 260 bytes, but the CRC fails there, so the bytes pile up
    // to the 1024 limit. The last 79 of the 1103 wait for the silence.
    QTest::newRow("flood behind a read header")
        << answer << QList<QByteArray>{promise}
        << QStringList{early(1, promise.left(1024)), atSilence(promise.mid(1024))};

    const int silence = int(THandOver::Silence);
    QTest::newRow("dialogue: a whole answer still waits")
        << silence << QList<QByteArray>{read} << QStringList{atSilence(read)};
    QTest::newRow("dialogue: pieces make one block")
        << silence << QList<QByteArray>{"C", "C"} << QStringList{atSilence("CC")};
    QTest::newRow("dialogue: flood") << silence << QList<QByteArray>{flood}
                                     << QStringList{early(1, flood.left(1024)), atSilence(flood.mid(1024))};

    const int onArrival = int(THandOver::OnArrival);
    QTest::newRow("transfer: each arrival") << onArrival << QList<QByteArray>{"\x06", "\x15", "C"}
                                            << QStringList{early(1, "\x06"), early(2, "\x15"), early(3, "C")};
    // The literal is in two parts because \x06C in one piece would be read as the single byte
    // 0x6C.
    QTest::newRow("transfer: two bytes together")
        << onArrival << QList<QByteArray>{"\x06" "C"} << QStringList{early(1, "\x06" "C")};
    // The size limit cuts an arrival in this mode too, but the rest follows within the same call.
    QTest::newRow("transfer: flood") << onArrival << QList<QByteArray>{flood}
                                     << QStringList{early(1, flood.left(1024)), early(1, flood.mid(1024))};
}

void TstBlockAssembler::arrivals() {
    QFETCH(int, handOver);
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QStringList, blocks);
    TBlockAssembler a;
    // The silence is ended by hand below; its timer must not beat the test to it.
    a.setSilenceMs(600000);
    a.setHandOver(THandOver(handOver));
    QString when;
    QStringList got;
    connect(&a, &TBlockAssembler::block, this, [&](const QByteArray &b) { got << handed(when, b); });
    for (int i = 0; i < arrivals.size(); ++i) {
        when = QString::number(i + 1);
        a.feed(arrivals[i]);
    }
    when = QStringLiteral("S");
    // Where all blocks went out early this call must emit nothing; an empty block would show up as
    // a bare "S:" in the list.
    a.lineSilent();
    QCOMPARE(got, blocks);
    QVERIFY(a.isEmpty());
}

QTEST_GUILESS_MAIN(TstBlockAssembler)
#include "tst_block_assembler.moc"
