/*
 * Replays hand-timed byte pieces through TBusFrameFinder and compares the rows it gives, as text,
 * with those written beside each case. rows() calls idle() and then feed() with each piece's own
 * time, and finish() at the end, so no clock is involved: the times in the table decide time-outs
 * and gaps. requestLength() is checked apart, on the opening bytes of frames.
 */
#include <QTest>

#include "monitor/bus_frame_finder.h"
#include "monitor/frames.h"

namespace {

using F = TBusExchange;

// A piece of the stream and its time in microseconds: 105000 is 105 ms after the case's start.
struct TPiece {
    qint64 us;
    QByteArray bytes;
};
using TPieces = QList<TPiece>;

// A row as the test compares it: kind, request, answer, flags, exception code.
QString rowText(const F &r) {
    const char kind = r.kind == F::Exchange ? 'X' : r.kind == F::Orphan ? 'O' : 'N';
    return QStringLiteral("%1 [%2] [%3] flags=%4 ex=%5")
        .arg(QChar(kind)).arg(hexOf(r.request), hexOf(r.answer)).arg(r.flags, 0, 16).arg(r.exceptionCode);
}
// Builds the expected text through rowText() too, so both sides share one format; a field outside
// that text is not compared.
QString row(char kind, const QByteArray &request, const QByteArray &answer, quint32 flags = 0, int ex = 0) {
    F r;
    r.kind = kind == 'X' ? F::Exchange : kind == 'O' ? F::Orphan : F::Noise;
    r.request = request;
    r.answer = answer;
    r.flags = flags;
    r.exceptionCode = quint8(ex);
    return rowText(r);
}

// withCrc() adds two bytes, so readReq is 8 bytes long and readAns 7: address, function, byte
// count, one register and the CRC.
const QByteArray readReq = withCrc("01 03 00 00 00 01");
const QByteArray readAns = withCrc("01 03 02 00 2A");
const QByteArray nameReq = withCrc("07 10 10 88 00 02 04 50 75 6D 70");
const QByteArray nameAns = withCrc("07 10 10 88 00 02");
const QByteArray coilReq = withCrc("07 05 00 02 FF 00");
const QByteArray read2Req = withCrc("02 03 00 B1 00 01");
const QByteArray read2Ans = withCrc("02 03 02 00 02");

}  // namespace

// QTest columns need the type known to Qt's meta-type system, and the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(TPieces)

// One stream as the listener received it, each case with the rows it must give.
class TstBusFrameFinder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void requestLength_data();
    void requestLength();
};

void TstBusFrameFinder::rows_data() {
    QTest::addColumn<TPieces>("pieces");
    QTest::addColumn<QStringList>("expected");
    const QByteArray ex = withCrc("01 83 02");
    QTest::newRow("read answered") << TPieces{{0, readReq}, {5000, readAns}} << QStringList{row('X', readReq, readAns)};
    // The last piece comes 205 ms after the request and still joins its answer, since the time-out
    // set in rows() has not passed.
    QTest::newRow("answer in pieces with pauses")
        << TPieces{{0, readReq}, {5000, readAns.left(2)}, {105000, readAns.mid(2, 2)}, {205000, readAns.mid(4)}}
        << QStringList{row('X', readReq, readAns)};
    // Only the bytes' own structure divides the 23 bytes of the first piece. The second request is
    // flagged for its gap because it follows an answer with no pause.
    QTest::newRow("request and answer in one piece, the next glued on")
        << TPieces{{0, readReq + readAns + read2Req}, {90000, read2Ans}}
        << QStringList{row('X', readReq, readAns), row('X', read2Req, read2Ans, F::FlagShortGap)};
    // 83 is function 03 with its top bit set, and the byte after it is the exception code, hence
    // the 2.
    QTest::newRow("exception") << TPieces{{0, readReq}, {4000, ex}} << QStringList{row('X', readReq, ex, F::FlagException, 2)};
    // A damaged answer still closes the exchange; it becomes neither noise nor an orphan.
    QTest::newRow("answer with a bad CRC")
        << TPieces{{0, readReq}, {4000, withBadCrc("01 03 02 00 2A")}}
        << QStringList{row('X', readReq, withBadCrc("01 03 02 00 2A"), F::FlagCrcError)};
    QTest::newRow("silent controller, the master asks again later")
        << TPieces{{0, readReq}, {1500000, readReq}, {1505000, readAns}}
        << QStringList{row('X', readReq, {}, F::FlagNoAnswer), row('X', readReq, readAns)};
    // 1.5 ms is too short a gap and falls inside the first request's wait, hence both flags on the
    // second row and no answer on the first.
    QTest::newRow("a second master asks while the first waits")
        << TPieces{{0, readReq}, {1500, read2Req}, {8000, read2Ans}}
        << QStringList{row('X', readReq, {}, F::FlagNoAnswer), row('X', read2Req, read2Ans, F::FlagOverlap | F::FlagShortGap)};
    QTest::newRow("noise before the answer")
        << TPieces{{0, readReq}, {3000, QByteArray::fromHex("FFFE")}, {4000, readAns}}
        << QStringList{row('N', {}, QByteArray::fromHex("FFFE"), F::FlagNoise), row('X', readReq, readAns)};
    QTest::newRow("answer without a request") << TPieces{{0, readAns}}
                                              << QStringList{row('O', {}, readAns, F::FlagNoRequest)};
    QTest::newRow("device name written")
        << TPieces{{0, nameReq}, {6000, nameAns}} << QStringList{row('X', nameReq, nameAns)};
    // Request and answer are the same eight bytes, so only their order tells them apart.
    QTest::newRow("output switched, the echo answers") << TPieces{{0, coilReq}, {6000, coilReq}}
                                                       << QStringList{row('X', coilReq, coilReq)};
    QTest::newRow("foreign function answered")
        << TPieces{{0, withCrc("01 04 00 00 00 01")}, {6000, withCrc("01 04 02 00 07")}}
        << QStringList{row('X', withCrc("01 04 00 00 00 01"), withCrc("01 04 02 00 07"), F::FlagForeign)};
    // Nobody answers address 0, so the row is complete without FlagNoAnswer, and the read 100 ms
    // later is no overlap.
    QTest::newRow("broadcast waits for nothing")
        << TPieces{{0, withCrc("00 06 00 B3 00 01")}, {100000, readReq}, {105000, readAns}}
        << QStringList{row('X', withCrc("00 06 00 B3 00 01"), {}, F::FlagBroadcast), row('X', readReq, readAns)};
    QTest::newRow("a torn frame, silence, then a request")
        << TPieces{{0, QByteArray::fromHex("0110")}, {400000, readReq}, {405000, readAns}}
        << QStringList{row('N', {}, QByteArray::fromHex("0110"), F::FlagNoise), row('X', readReq, readAns)};
    // 01 03 could open a read request; 6 ms of silence is enough to give the bytes up as noise, so
    // the request behind them is found whole.
    QTest::newRow("a torn frame, then a request after a frame gap")
        << TPieces{{0, QByteArray::fromHex("0103FF")}, {6000, readReq}, {11000, readAns}}
        << QStringList{row('N', {}, QByteArray::fromHex("0103FF"), F::FlagNoise), row('X', readReq, readAns)};
    QTest::newRow("request unanswered at the end") << TPieces{{0, readReq}}
                                                   << QStringList{row('X', readReq, {}, F::FlagNoAnswer)};
    // By 1.2 s the request has been closed, so the answer stands alone as an orphan.
    QTest::newRow("late answer after the time-out")
        << TPieces{{0, readReq}, {1200000, readAns}}
        << QStringList{row('X', readReq, {}, F::FlagNoAnswer), row('O', {}, readAns, F::FlagNoRequest)};
}

void TstBusFrameFinder::rows() {
    QFETCH(TPieces, pieces);
    QFETCH(QStringList, expected);
    TBusFrameFinder finder;
    finder.setTiming(TBusFrameFinder::TTiming::forLine(9600, 10, 1000));
    QStringList got;
    // The owner looks at the quiet line before each piece, as a listening's timer does.
    for (const TPiece &p : pieces) {
        for (const F &r : finder.idle(p.us)) got << rowText(r);
        for (const F &r : finder.feed(p.bytes, p.us)) got << rowText(r);
    }
    // No later time comes to close what still waits, so a request unanswered at the end of the
    // stream gets its row here.
    for (const F &r : finder.finish()) got << rowText(r);
    QCOMPARE(got, expected);
}

// Zero means that more bytes are needed, -1 that no request starts this way. A multiple write
// tells its length only with the seventh byte, the data's byte count: 7 + 4 + 2 of CRC = 13 for
// the registers, 7 + 2 + 2 = 11 for the coils.
void TstBusFrameFinder::requestLength_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::newRow("address only") << QByteArray::fromHex("01") << 0;
    QTest::newRow("read") << QByteArray::fromHex("0103") << 8;
    QTest::newRow("write one coil") << QByteArray::fromHex("0105") << 8;
    QTest::newRow("registers, count still missing") << QByteArray::fromHex("011010880002") << 0;
    QTest::newRow("registers") << QByteArray::fromHex("01101088000204") << 13;
    QTest::newRow("coils") << QByteArray::fromHex("010F0000000A02") << 11;
    QTest::newRow("exception answer") << QByteArray::fromHex("0183") << -1;
}

void TstBusFrameFinder::requestLength() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QCOMPARE(TBusFrameFinder::requestLength(bytes), length);
}

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstBusFrameFinder)
#include "tst_bus_frame_finder.moc"
