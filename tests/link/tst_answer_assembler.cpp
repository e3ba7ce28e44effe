/*
 * Checks how the answer to a Modbus request is picked out of a stream of bytes, with tables of
 * cases instead of a real line. Two smaller tables cover what a request lets one expect and how
 * long a frame is by its function code. The main table replays steps written as text, such as a
 * request sent, bytes arriving or silence, through one assembler per case. The events that come
 * back are turned into text by the same helpers that build the expected lists, so both sides
 * compare as plain strings and a failure can be read directly.
 */
#include <QTest>

#include "link/answer_assembler.h"
#include "link/modbus_frame.h"
#include "answer_why.h"

namespace {

using TKind = TAnswerAssembler::TKind;
using TWhy = TAnswerAssembler::TWhy;

// Appends the two CRC bytes, so the tables show frames without them while the lengths count them.
QByteArray crc(const char *text) { return appendCrc(QByteArray::fromHex(text)); }

// Steps: "> hex" a request goes out (CRC included), "< hex" bytes arrive,
// "~" the line falls silent, "! hex" a search request (any address) goes out.
QString send(const QByteArray &request) { return QStringLiteral("> ") + QString::fromLatin1(request.toHex()); }
// Differs from send() only in its mark, by which lines() allows an answer from any address.
QString search(const QByteArray &request) { return QStringLiteral("! ") + QString::fromLatin1(request.toHex()); }
QString arrive(const QByteArray &bytes) { return QStringLiteral("< ") + QString::fromLatin1(bytes.toHex()); }
// Cuts the bytes into steps of the given size, the last one shorter if need be: 37 bytes by 16
// give 16, 16 and 5. The size must be above zero, or the loop would not advance.
QStringList pieces(const QByteArray &bytes, int size) {
    QStringList out;
    for (qsizetype i = 0; i < bytes.size(); i += size) out << arrive(bytes.mid(i, size));
    return out;
}

// Writes an event as its kind, a colon and the bytes in hex, for example "echo:0103".
QString event(const QString &kind, const QByteArray &bytes) { return kind + ':' + QString::fromLatin1(bytes.toHex()); }
QString answer(const QByteArray &b) { return event(QStringLiteral("answer"), b); }
QString exception(const QByteArray &b) { return event(QStringLiteral("exception"), b); }
QString echo(const QByteArray &b) { return event(QStringLiteral("echo"), b); }
QString crcError(const QByteArray &b) { return event(QStringLiteral("crc"), b); }
QString noise(const QString &why, const QByteArray &b) { return event(QStringLiteral("noise/") + why, b); }

// Gives an event the same text as the helpers above, adding " first" to the first echo and " of N"
// to noise of which fewer bytes were kept than dropped.
QString render(const TAnswerAssembler::TEvent &e) {
    switch (e.kind) {
    case TKind::Answer: return answer(e.bytes);
    case TKind::Exception: return exception(e.bytes);
    case TKind::Echo: return echo(e.bytes) + (e.firstEcho ? QStringLiteral(" first") : QString());
    case TKind::CrcError: return crcError(e.bytes);
    case TKind::Noise:
        return noise(whyName(e.why), e.bytes) +
               (e.droppedCount() > e.bytes.size() ? QStringLiteral(" of %1").arg(e.droppedCount()) : QString());
    }
    return QString();
}

}  // namespace

// The answer to the request in flight found in what arrives: every byte is
// accounted for, as the answer, an exception, the adapter's echo, a CRC
// failure, or noise with its reason.
class TstAnswerAssembler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls the slot ending in _data first and then the slot of the same name once for
    // each row it added.
    void expectations_data();
    void expectations();
    void frameLengths_data();
    void frameLengths();
    void lines_data();
    void lines();
};

// The length is that of the whole normal answer with its CRC; the head is the part of it that the
// request already fixes.
void TstAnswerAssembler::expectations_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("head");

    // 0x0010 is 16 registers, so 32 data bytes (0x20); with address, function, byte count and CRC
    // that makes 3 + 32 + 2 = 37.
    QTest::newRow("read registers") << crc("010310880010") << 37 << QByteArray::fromHex("010320");
    // Nine bits need two bytes, so 3 + 2 + 2 = 7; the eight bits of the next row fit in one, which
    // gives 6.
    QTest::newRow("read coils, 9 bits") << crc("010100000009") << 7 << QByteArray::fromHex("010102");
    QTest::newRow("read inputs, 8 bits") << crc("020200000008") << 6 << QByteArray::fromHex("020201");
    // The answer to a single write repeats the request, so all six bytes before the CRC are known
    // in advance.
    QTest::newRow("write coil") << crc("01050000FF00") << 8 << QByteArray::fromHex("01050000FF00");
    QTest::newRow("write register") << crc("010600410001") << 8 << QByteArray::fromHex("010600410001");
    // The answer names only the start and the number of registers, not the data, so it has 8 bytes
    // however much was written.
    QTest::newRow("write registers") << crc("01101088000204414243FF") << 8 << QByteArray::fromHex("011010880002");
    // 125 registers are 250 data bytes, 0xFA, and 255 bytes in all.
    QTest::newRow("read of 125 registers, the most an answer holds") << crc("01030000007D") << 255
                                                                     << QByteArray::fromHex("0103FA");
    // One register more would make 257 bytes, over the 256 of an RTU frame. The request is still
    // accepted, with length 0 and no head, as an exception can answer it.
    QTest::newRow("read of 126 registers: exception only") << crc("01030000007E") << 0 << QByteArray();
    QTest::newRow("read of nothing: exception only") << crc("010300000000") << 0 << QByteArray();
}

void TstAnswerAssembler::expectations() {
    QFETCH(QByteArray, request);
    QFETCH(int, length);
    QFETCH(QByteArray, head);
    const std::optional<TExpectedAnswer> e = TExpectedAnswer::forRequest(request);
    QVERIFY(e);
    QCOMPARE(e->length, length);
    QCOMPARE(e->head, head);
    QCOMPARE(e->request, request);

    // Not requests: a bad CRC, too short, an unknown function.
    QByteArray spoilt = request;
    // One bit changes while the old CRC stays, so the two no longer match.
    spoilt[2] = char(spoilt[2] ^ 0x40);
    QVERIFY(!TExpectedAnswer::forRequest(spoilt));
    // A request of these functions has at least 8 bytes, so seven cannot be one.
    QVERIFY(!TExpectedAnswer::forRequest(request.left(7)));
    // The CRC is right here, so function 0x11 alone is the reason for the refusal.
    QVERIFY(!TExpectedAnswer::forRequest(crc("011100000001")));
}

// The length of a frame nobody announced, by its function code (at `at` in
// the bytes): what the line's hand-over and the monitor cut frames by.
void TstAnswerAssembler::frameLengths_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("length");
    // The expected length is the whole frame counted from the offset, 0 while too few bytes are
    // there to tell, or -1 for a function whose length is not known.
    const auto row = [](const char *name, const char *hex, int at, int length) {
        QTest::newRow(name) << QByteArray::fromHex(hex) << at << length;
    };
    row("nothing", "", 0, 0);
    row("the address alone", "01", 0, 0);
    row("a read before its byte count", "0103", 0, 0);
    // The length of a read comes from its third byte: 2 data bytes and 5 others make 7.
    row("a read of two bytes", "010302", 0, 7);
    row("a read of no bytes", "010300", 0, 5);
    // The byte count is taken as it stands, without an upper limit: 255 + 5 = 260.
    row("the longest read", "0104FF", 0, 260);
    row("coils", "010101", 0, 6);
    row("discrete inputs", "010201", 0, 6);
    // A write needs only its function code, so two bytes already give the length 8. For several
    // coils or registers this is the length of the answer, not of the request.
    row("write of a coil", "0105", 0, 8);
    row("write of a register", "0106", 0, 8);
    row("write of coils", "010F", 0, 8);
    row("write of registers", "0110", 0, 8);
    // The high bit marks an exception, 0x80 + 0x03 = 0x83: address, function, code and CRC make 5
    // bytes.
    row("exception of a read", "0183", 0, 5);
    row("exception of a write", "0190", 0, 5);
    row("report server id", "0111", 0, -1);
    row("exception of an unknown function", "01AB", 0, -1);
    row("at an offset", "FFFF010302", 2, 7);
    // Only one byte is left from offset 1, the address, so the function is not there yet.
    row("at an offset, too few", "FF01", 1, 0);
}

void TstAnswerAssembler::frameLengths() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, at);
    QFETCH(int, length);
    QCOMPARE(TAnswerAssembler::frameLength(bytes, at), length);
}

// The last column says whether a request is still without its answer after the final step.
void TstAnswerAssembler::lines_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("waiting");

    const QByteArray read = crc("010300100002");  // two registers
    const QByteArray reply = crc("010304000A0014");
    // Address, function and byte count equal those of the reply, so only the order of arrival can
    // tell the two apart.
    const QByteArray other = crc("010304000B0015");  // same shape, other values
    const QByteArray name = crc("0103108800" "10");
    QByteArray nameReply = QByteArray::fromHex("010320");
    // The size is given because the text holds zero bytes, at the first of which the constructor
    // would otherwise stop: 16 letters and 16 zeros make the 32 data bytes.
    nameReply += QByteArray("ZeqIO controller"
                            "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32);
    nameReply = appendCrc(nameReply);
    const QByteArray exc = crc("018302");
    const QByteArray write6 = crc("010600410001");
    const QByteArray write16 = crc("01101088000204414243FF");
    const QByteArray ack16 = crc("011010880002");
    QByteArray badReply = reply;
    // Turns the data byte 0x0A into 0x0B and leaves the head alone, so the frame looks right and
    // fails on its CRC only.
    badReply[4] = char(badReply[4] ^ 0x01);

    QTest::newRow("clean answer") << QStringList{send(read), arrive(reply)} << QStringList{answer(reply)} << false;
    QTest::newRow("answer byte by byte") << (QStringList{send(read)} + pieces(reply, 1)) << QStringList{answer(reply)}
                                         << false;
    // Joining with "|~|" and splitting at "|" puts a silence between the pieces: 16 bytes, "~", 16
    // bytes, "~", 5 bytes.
    QTest::newRow("long answer in 16-byte pieces with silences")
        << (QStringList{send(name)} + pieces(nameReply, 16).join(QStringLiteral("|~|")).split('|'))
        << QStringList{answer(nameReply)} << false;
    QTest::newRow("stray bytes before")
        << QStringList{send(read), arrive(QByteArray::fromHex("55FF") + reply)}
        << QStringList{noise(QStringLiteral("stray"), QByteArray::fromHex("55FF")), answer(reply)} << false;
    // The first 01 could begin the answer, but another 01 follows where function 03 is due; so the
    // first is dropped and the second begins the frame.
    QTest::newRow("stray byte equal to the address")
        << QStringList{send(read), arrive(QByteArray::fromHex("01")), arrive(reply)}
        << QStringList{noise(QStringLiteral("stray"), QByteArray::fromHex("01")), answer(reply)} << false;
    // The request asks for two registers, so the byte count must be 4. Waiting for the 255
    // promised here would swallow the real answer.
    QTest::newRow("a header promising 255 bytes before the answer")
        << QStringList{send(read), arrive(QByteArray::fromHex("0103FF")), arrive(reply)}
        << QStringList{noise(QStringLiteral("stray"), QByteArray::fromHex("0103FF")), answer(reply)} << false;
    QTest::newRow("stray bytes after, then silence")
        << QStringList{send(read), arrive(reply + QByteArray::fromHex("00")), QStringLiteral("~")}
        << QStringList{answer(reply), noise(QStringLiteral("stray"), QByteArray::fromHex("00"))} << false;
    QTest::newRow("silence inside the answer does not cut it")
        << QStringList{send(read), arrive(reply.left(4)), QStringLiteral("~"), arrive(reply.mid(4))}
        << QStringList{answer(reply)} << false;
    QTest::newRow("echo, then answer")
        << QStringList{send(read), arrive(read + reply)} << QStringList{echo(read) + " first", answer(reply)} << false;
    QTest::newRow("echo and answer in 3-byte pieces")
        << (QStringList{send(read)} + pieces(read + reply, 3))
        << QStringList{echo(read) + " first", answer(reply)} << false;
    // The first six bytes of this echo are the very head of the answer, so the head alone does not
    // settle it: the echo goes on for 13 bytes in all, the answer ends after 8.
    QTest::newRow("echo of a multiple write, then its answer")
        << QStringList{send(write16), arrive(write16), arrive(ack16)}
        << QStringList{echo(write16) + " first", answer(ack16)} << false;
    // Answer and echo of a single write are the same bytes; with no echo seen before, one copy
    // counts as the answer.
    QTest::newRow("write echoed by the controller only")
        << QStringList{send(write6), arrive(write6)} << QStringList{answer(write6)} << false;
    // The echo of the read teaches the assembler that this adapter echoes, and that outlasts the
    // request: the first copy of the write is now the echo, the second the answer.
    QTest::newRow("write on an adapter known to echo")
        << QStringList{send(read), arrive(read + reply), send(write6), arrive(write6), arrive(write6)}
        << QStringList{echo(read) + " first", answer(reply), echo(write6), answer(write6)} << false;
    // An echo does not settle the request, unlike the exception in the next row, which does.
    QTest::newRow("echo only: the answer is still due")
        << QStringList{send(read), arrive(read)} << QStringList{echo(read) + " first"} << true;
    QTest::newRow("exception") << QStringList{send(read), arrive(exc)} << QStringList{exception(exc)} << false;
    QTest::newRow("exception from another address")
        << QStringList{send(read), arrive(crc("028302"))}
        << QStringList{noise(QStringLiteral("address"), crc("028302"))} << true;
    QTest::newRow("another address answers first")
        << QStringList{send(read), arrive(crc("020304000A0014")), arrive(reply)}
        << QStringList{noise(QStringLiteral("address"), crc("020304000A0014")), answer(reply)} << false;
    QTest::newRow("another device's answer in pieces, then the answer")
        << (QStringList{send(read)} + pieces(crc("020304000A0014"), 3) + QStringList{arrive(reply)})
        << QStringList{noise(QStringLiteral("address"), crc("020304000A0014")), answer(reply)} << false;
    const QByteArray flood(1500, '\x55');
    // The noise comes as two events, 1499 bytes and then the last one.
    QTest::newRow("a flood of stray bytes, then the answer")
        << QStringList{send(read), arrive(flood), arrive(reply)}
        << QStringList{noise(QStringLiteral("stray"), flood.chopped(1)), noise(QStringLiteral("stray"), flood.right(1)),
                       answer(reply)}
        << false;
    QTest::newRow("wrong byte count")
        << QStringList{send(read), arrive(crc("0103020007"))}
        << QStringList{noise(QStringLiteral("length"), crc("0103020007"))} << true;
    QTest::newRow("another function")
        << QStringList{send(read), arrive(crc("0101010F"))}
        << QStringList{noise(QStringLiteral("function"), crc("0101010F"))} << true;
    // The frame has the right function and the right 8 bytes, but another value than was written;
    // a head that does not fit is reported as "length" too.
    QTest::newRow("wrong echo of a write")
        << QStringList{send(write6), arrive(crc("010600410002"))}
        << QStringList{noise(QStringLiteral("length"), crc("010600410002"))} << true;
    QTest::newRow("CRC failure, the request still waits")
        << QStringList{send(read), arrive(badReply)} << QStringList{crcError(badReply)} << true;
    // The bad frame is taken off whole, all 9 bytes of it, so the good one behind it is found from
    // its first byte.
    QTest::newRow("CRC failure, then the good answer")
        << QStringList{send(read), arrive(badReply + reply)} << QStringList{crcError(badReply), answer(reply)}
        << false;
    QTest::newRow("answer sent twice, glued")
        << QStringList{send(read), arrive(reply + reply)}
        << QStringList{noise(QStringLiteral("superseded"), reply), answer(reply)} << false;
    // Alone, a late answer of the very shape of the request's answer cannot be
    // told from it; right before the answer, the later one wins.
    QTest::newRow("late answer of the same shape right before the answer")
        << QStringList{send(read), arrive(other + reply)}
        << QStringList{noise(QStringLiteral("superseded"), other), answer(reply)} << false;
    QTest::newRow("late answer of another shape")
        << QStringList{send(read), arrive(nameReply), arrive(reply)}
        << QStringList{noise(QStringLiteral("length"), nameReply), answer(reply)} << false;
    QTest::newRow("second copy after the answer belongs to no request")
        << QStringList{send(read), arrive(reply), arrive(reply)}
        << QStringList{answer(reply), noise(QStringLiteral("unasked"), reply)} << false;
    // The second frame fits the next request but came before it was sent, so it does not count and
    // that request is still waiting.
    QTest::newRow("two answers glued, the second to the next request")
        << QStringList{send(read), arrive(reply + nameReply), send(name)}
        << QStringList{answer(reply), noise(QStringLiteral("unasked"), nameReply)} << true;
    // The five bytes belong to the old request; kept, they would stand in front of the new answer.
    QTest::newRow("pending bytes dropped when the next request goes out")
        << QStringList{send(read), arrive(reply.left(5)), send(name), arrive(nameReply)}
        << QStringList{noise(QStringLiteral("unfinished"), reply.left(5)), answer(nameReply)} << false;
    // A flood is counted; only its start is kept, and nothing stays pending.
    const QByteArray bigFlood(3 * TAnswerAssembler::MaxNoiseKept, '\x55');
    // The first event carries MaxNoiseKept bytes but counts all that were dropped, three times as
    // many less one; the last byte is an event of its own.
    QTest::newRow("a flood larger than what is kept, then the answer")
        << QStringList{send(read), arrive(bigFlood), arrive(reply)}
        << QStringList{noise(QStringLiteral("stray"), bigFlood.left(TAnswerAssembler::MaxNoiseKept)) +
                           QStringLiteral(" of %1").arg(bigFlood.size() - 1),
                       noise(QStringLiteral("stray"), bigFlood.right(1)), answer(reply)}
        << false;
    // Three bytes of a second fitting head are enough to keep the first frame from being taken as
    // the answer.
    QTest::newRow("late answer and the reply's first 3 bytes, then the rest")
        << QStringList{send(read), arrive(other + reply.left(3)), arrive(reply.mid(3))}
        << QStringList{noise(QStringLiteral("superseded"), other), answer(reply)} << false;
    // Over the network the one controller at the other end answers a request
    // to address 0 under its own address.
    QTest::newRow("request to address 0, answer from address 1")
        << QStringList{send(crc("000300100002")), arrive(reply)} << QStringList{answer(reply)} << false;
    // The request goes to address 7 and the answer comes from 1; sent with ">" it would be noise
    // from another address.
    QTest::newRow("search: any address answers")
        << QStringList{search(crc("070310880010")), arrive(nameReply)} << QStringList{answer(nameReply)} << false;
}

// Plays the steps of one row in order and compares the complete list of events, so an event too
// many, missing or out of order fails the case.
void TstAnswerAssembler::lines() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, events);
    QFETCH(bool, waiting);
    TAnswerAssembler a;
    QStringList got;
    auto note = [&got](const TAnswerAssembler::TEvents &list) {
        for (const auto &e : list) got << render(e);
    };
    for (const QString &s : steps) {
        // Skips the mark and the blank after it; for "~" nothing is left, and the bytes are not
        // used.
        const QByteArray bytes = QByteArray::fromHex(s.mid(2).toLatin1());
        if (s.startsWith('>') || s.startsWith('!')) {
            std::optional<TExpectedAnswer> e = TExpectedAnswer::forRequest(bytes);
            QVERIFY(e);
            // The search adds any address; what the request itself says stays.
            e->anyAddress = e->anyAddress || s.startsWith('!');
            // Sending a request can produce events as well, such as the unfinished bytes of the
            // one before, so its result is noted like that of feed().
            note(a.expect(*e));
        } else if (s.startsWith('<')) {
            note(a.feed(bytes));
        } else {
            note(a.lineSilent());
        }
    }
    QCOMPARE(got, events);
    QCOMPARE(a.waiting(), waiting);
}

// Nothing here needs a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TstAnswerAssembler)
#include "tst_answer_assembler.moc"
