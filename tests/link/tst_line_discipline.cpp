/*
 * Plays scripted sends, arrivals, timer ticks and time-outs into TLineDiscipline and compares what
 * it reports with an expected list. Times are plain numbers passed to the calls, so no real clock
 * is involved and a row can probe a limit to the microsecond. Steps and results are both strings:
 * at() and sendAt() write the steps, lines() parses them, and render() turns events and growths
 * into the same text that the table builds with answer(), echo(), noise() and grew(). One object
 * lives through a whole row, so a silence that grew or an echo that was learnt affects the later
 * steps.
 */
#include <QTest>

#include "link/line_discipline.h"
#include "link/modbus_frame.h"
#include "answer_why.h"

namespace {

using TKind = TAnswerAssembler::TKind;
using TWhy = TAnswerAssembler::TWhy;
using TSign = TLineDiscipline::TSign;

QByteArray crc(const char *text) { return appendCrc(QByteArray::fromHex(text)); }
QString hexOf(const QByteArray &b) { return QString::fromLatin1(b.toHex()); }

// Steps on the line's own clock, in microseconds:
//   "T > hex"  a frame goes out at T        "T < hex"  bytes arrive at T
//   "T ~"      the owner's timer runs at T  "T x"      the request in flight is given up at T
//   "send T"   the next request may go out at T, not before
QString at(qint64 us, const char *op, const QByteArray &bytes = {}) {
    // lines() splits this text at the spaces into time, operator and, if there are bytes, their
    // hex. A step without bytes has two parts only.
    QString s = QString::number(us) + QLatin1Char(' ') + QLatin1String(op);
    if (!bytes.isEmpty()) s += QLatin1Char(' ') + hexOf(bytes);
    return s;
}
// Serves both sides of the table. As a step it merely asks for the send time and its number is not
// read; as an event its number is the expected value.
QString sendAt(qint64 us) { return QStringLiteral("send ") + QString::number(us); }

QString answer(const QByteArray &b) { return QStringLiteral("answer:") + hexOf(b); }
QString exception(const QByteArray &b) { return QStringLiteral("exception:") + hexOf(b); }
QString echo(const QByteArray &b, bool first) {
    // The mark belongs to the echo by which an adapter is first noticed; an echo after that is
    // rendered without it.
    return QStringLiteral("echo:") + hexOf(b) + (first ? QStringLiteral(" first") : QString());
}
// The reason must be spelt as whyName() spells it, because render() puts that name into the string
// compared with this one.
QString noise(const char *why, const QByteArray &b) { return QStringLiteral("noise/%1:").arg(why) + hexOf(b); }
// The silence grew: how the line showed it, what was seen and the new silence, in ms.
QString grew(const char *sign, int seenMs, int guardMs) {
    return QStringLiteral("grew/%1 %2 %3").arg(sign).arg(seenMs).arg(guardMs);
}

QString render(const TAnswerAssembler::TEvent &e) {
    switch (e.kind) {
    case TKind::Answer: return answer(e.bytes);
    case TKind::Exception: return exception(e.bytes);
    case TKind::Echo: return echo(e.bytes, e.firstEcho);
    case TKind::CrcError: return QStringLiteral("crc:") + hexOf(e.bytes);
    case TKind::Noise: return QStringLiteral("noise/") + whyName(e.why) + QLatin1Char(':') + hexOf(e.bytes);
    }
    // Reached only for a kind outside the cases above; the empty string still takes a place in the
    // result list.
    return QString();
}

QString render(const TLineDiscipline::TGrowth &g) {
    const char *sign = g.sign == TSign::Repeat ? "repeat" : g.sign == TSign::Late ? "late" : "unasked";
    // Adding 500 before dividing rounds to the nearest millisecond: 8022 us is shown as 8 and 9011
    // us as 9.
    return grew(sign, int((g.seenUs + 500) / 1000), int((g.guardUs + 500) / 1000));
}

}  // namespace

// The line's silences on a clock of the test's own: when a request may go
// out, when an answer counts, and how the silence grows when the line repeats
// answers or delivers them late; the adapter's echo of a write told from the
// controller's answer by its time.
class TstLineDiscipline : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void silences_data();
    void silences();
    void lines_data();
    void lines();
};

void TstLineDiscipline::silences_data() {
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<qint64>("silenceUs");
    // The values are 3.5 characters of 11 bits, or 38.5 bit times, rounded up to whole
    // microseconds: at 9600 baud 4010.4 us becomes 4011.
    QTest::newRow("1200") << quint32(1200) << qint64(32084);
    QTest::newRow("9600") << quint32(9600) << qint64(4011);
    QTest::newRow("19200") << quint32(19200) << qint64(2006);
    // 38.5 bit times would be only about 1003 us here, so the minimum of 1750 us applies.
    QTest::newRow("38400: the floor") << quint32(38400) << qint64(1750);
    QTest::newRow("115200: the floor") << quint32(115200) << qint64(1750);
    // Baud 0 means a link without a bit time; it gets the minimum and must not end up as a
    // divisor.
    QTest::newRow("network: the floor") << quint32(0) << qint64(1750);
}

void TstLineDiscipline::silences() {
    QFETCH(quint32, baud);
    QFETCH(qint64, silenceUs);
    QCOMPARE(TLineDiscipline::silenceUs(baud), silenceUs);
    TLineDiscipline d;
    d.setBaud(baud);
    // Both guards start at the silence of the baud rate. They are separate values: a late answer
    // after a time-out grows the second and leaves the first alone.
    QCOMPARE(d.answerGuardUs(), silenceUs);
    QCOMPARE(d.timeoutGuardUs(), silenceUs);
}

void TstLineDiscipline::lines_data() {
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("events");  // events, growths and send times, in order

    // read and read2 ask for two registers and get answers of nine bytes, name asks for one and
    // gets seven. Which stray frame can pass for an answer in the rows below depends on that.
    const QByteArray read = crc("010300100002");
    const QByteArray reply = crc("010304000A0014");
    const QByteArray other = crc("010304000B0015");  // the same shape, other values
    const QByteArray read2 = crc("010300200002");    // the same shape, other registers
    const QByteArray reply2 = crc("010304001E0028");
    const QByteArray zeros = crc("01030400000000");
    const QByteArray name = crc("010310880001");
    const QByteArray nameReply = crc("0103024142");
    const QByteArray write = crc("01050000FF00");
    constexpr quint32 k9600 = 9600;
    constexpr qint64 s = 4011;  // the short silence at 9600 baud

    // The tick at 14010 must give nothing and the one at 14011 the answer. The send time is
    // already settled when the bytes are in.
    QTest::newRow("a request waits the silence after the last byte; the answer counts after it")
        << k9600
        << QStringList{at(0, ">", read), at(10000, "<", reply), sendAt(10000 + s), at(10000 + s - 1, "~"),
                       at(10000 + s, "~")}
        << QStringList{sendAt(10000 + s), answer(reply)};
    QTest::newRow("the answer in pieces: the silence counts from the last piece")
        << k9600
        << QStringList{at(0, ">", read), at(9000, "<", reply.left(4)), at(12000, "<", reply.mid(4)),
                       at(12000 + s, "~")}
        << QStringList{answer(reply)};
    // An equal frame inside the silence replaces the waiting one and restarts the silence at
    // 13000, but is no sign of trouble: the next request may go out at 17011.
    QTest::newRow("a copy inside the silence: the answer once, the silence stays short")
        << k9600
        << QStringList{at(0, ">", read), at(10000, "<", reply), at(13000, "<", reply), at(13000 + s, "~"),
                       sendAt(13000 + s)}
        << QStringList{noise("superseded", reply), answer(reply), sendAt(13000 + s)};
    // Two different answers to one request are a sign of trouble. The silence doubles from 4011 to
    // 8022 us and already holds for the waiting answer, so the tick at 15011 gives nothing and the
    // one at 19022 does.
    QTest::newRow("a late answer and the answer inside the silence: the later one wins")
        << k9600
        << QStringList{at(0, ">", read), at(9000, "<", other), at(11000, "<", reply), at(11000 + s, "~"),
                       at(11000 + 2 * s, "~")}
        << QStringList{noise("superseded", other), grew("unasked", 0, 8), answer(reply)};
    QTest::newRow("a late answer and the reply's first 3 bytes, then the rest")
        << k9600
        << QStringList{at(0, ">", read), at(9000, "<", other + reply.left(3)), at(10000, "<", reply.mid(3)),
                       at(10000 + 2 * s, "~")}
        << QStringList{noise("superseded", other), grew("unasked", 0, 8), answer(reply)};
    // The copy comes 30000 - 10000 = 20 ms after the answer, and the new silence is twice that.
    // Counted from the copy it ends at 30000 + 40000 = 70000.
    QTest::newRow("a copy 20 ms later with nothing asked: the silence covers it")
        << k9600
        << QStringList{at(0, ">", read), at(10000, "<", reply), at(10000 + s, "~"), at(30000, "<", reply),
                       sendAt(70000)}
        << QStringList{answer(reply), noise("unasked", reply), grew("repeat", 20, 40), sendAt(70000)};
    // The nine-byte copy cannot answer a request for one register, so it is noise and the request
    // stays open. Its real answer at 33000 then has to wait the grown 40 ms, until 73000.
    QTest::newRow("a copy 20 ms later on the next request of another shape")
        << k9600
        << QStringList{at(0, ">", read), at(10000, "<", reply), at(10000 + s, "~"), at(10000 + s, ">", name),
                       at(30000, "<", reply), at(33000, "<", nameReply), at(73000, "~")}
        << QStringList{answer(reply), noise("length", reply), grew("repeat", 20, 40), answer(nameReply)};
    // The copy fits read2 and is accepted, which shows only when the real answer arrives unasked
    // at 28022. The 9 ms is 19011 - 10000, the distance between the two equal frames, and is
    // doubled to 18.
    QTest::newRow("a copy taken for the next request of the same shape, its answer left over")
        << k9600
        << QStringList{at(0, ">", read), at(10000, "<", reply), at(10000 + s, "~"), at(10000 + s, ">", read2),
                       at(15000 + s, "<", reply), at(15000 + 2 * s, "~"), at(20000 + 2 * s, "<", reply2)}
        << QStringList{answer(reply), answer(reply), noise("unasked", reply2), grew("repeat", 9, 18)};
    // An unasked frame that is no copy doubles the current silence to 8 ms instead of doubling the
    // 10 ms seen. After such a sign an equal answer to another request counts as a repeat: 70000 -
    // 50000 gives 20 ms, hence 40. It is still delivered as the answer.
    QTest::newRow("on a line seen misbehaving a copy of another request's answer tells the delay")
        << k9600
        << QStringList{at(0, ">", name), at(10000, "<", nameReply), at(10000 + s, "~"), at(20000, "<", other),
                       at(40000, ">", read), at(50000, "<", reply), at(50000 + 2 * s, "~"), at(60000, ">", read2),
                       at(70000, "<", reply), at(70000 + 2 * s, "~")}
        << QStringList{answer(nameReply), noise("unasked", other), grew("unasked", 10, 8), answer(reply),
                       answer(reply), grew("repeat", 20, 40)};
    // Different registers may well hold equal values, so equality alone is no proof of a copy
    // while the line has shown no other sign.
    QTest::newRow("a clean line: equal answers to two requests grow nothing")
        << k9600
        << QStringList{at(0, ">", read), at(10000, "<", zeros), at(10000 + s, "~"), at(20000, ">", read2),
                       at(30000, "<", zeros), at(30000 + s, "~"), sendAt(30000 + s)}
        << QStringList{answer(zeros), answer(zeros), sendAt(30000 + s)};
    // Late bytes are measured from the time-out: 50 ms, doubled to 100, and the next request waits
    // until 6000000 + 100000. The guard for answers has not grown, so reply2 counts after the
    // short 4011 us.
    QTest::newRow("after a time-out what comes before the next request is late")
        << k9600
        << QStringList{at(0, ">", read), at(6000000, "x"), at(6050000, "<", reply), sendAt(6100000),
                       at(6100000, ">", read2), at(6110000, "<", reply2), at(6110000 + s, "~")}
        << QStringList{noise("unasked", reply), grew("late", 50, 100), sendAt(6100000), answer(reply2)};
    // Twice 80 ms would be 160, but the silence stops at 100 ms, so the next request may go out at
    // 90000 + 100000.
    QTest::newRow("the silence is bounded")
        << k9600
        << QStringList{at(0, ">", read), at(10000, "<", reply), at(10000 + s, "~"), at(90000, "<", reply),
                       sendAt(190000)}
        << QStringList{answer(reply), noise("unasked", reply), grew("repeat", 80, 100), sendAt(190000)};
    // The 290 ms counts from the accepted answer at 10000, not from the copy at 90000. The third
    // stray frame gives noise alone, so a bad line does not fill the log with growths that change
    // nothing.
    QTest::newRow("at the bound a sign is reported once more, then no more")
        << k9600
        << QStringList{at(0, ">", read), at(10000, "<", reply), at(10000 + s, "~"), at(90000, "<", reply),
                       at(300000, "<", other), at(500000, "<", other)}
        << QStringList{answer(reply), noise("unasked", reply), grew("repeat", 80, 100), noise("unasked", other),
                       grew("unasked", 290, 100), noise("unasked", other)};
    // The echo is complete with the request (9.2 ms at 9600 baud); no
    // controller can answer before the request is in and the line silent.
    QTest::newRow("a first write: its echo, then the controller's answer")
        << k9600
        << QStringList{at(0, ">", write), at(9500, "<", write), at(22000, "<", write), at(22000 + s, "~")}
        << QStringList{echo(write, true), answer(write)};
    // The tick after the echo must not turn it into an answer; otherwise a write that nobody
    // confirmed would pass as done.
    QTest::newRow("a first write behind an echoing adapter, the controller silent")
        << k9600 << QStringList{at(0, ">", write), at(9500, "<", write), at(9500 + s, "~"), at(6000000, "x")}
        << QStringList{echo(write, true)};
    // The request takes about 9.2 ms on the wire and the silence 4 ms more. A copy at 21 ms lies
    // past that window, so it is the controller's.
    QTest::newRow("a first write without echo: the controller's copy is the answer")
        << k9600 << QStringList{at(0, ">", write), at(21000, "<", write), at(21000 + s, "~")}
        << QStringList{answer(write)};
    QTest::newRow("a copy sooner than the wire can carry the request came over no wire: the answer")
        << k9600 << QStringList{at(0, ">", write), at(500, "<", write), at(500 + s, "~")}
        << QStringList{answer(write)};
    // A read's answer never looks like its request, so the copy at 9000 can only be an echo. Once
    // the adapter is known, the first copy of a write is its echo however late it comes, here
    // after 30 ms, and only the second is the answer.
    QTest::newRow("an adapter learnt from a read's echo: a write needs echo and answer")
        << k9600
        << QStringList{at(0, ">", read), at(9000, "<", read), at(20000, "<", reply), at(20000 + s, "~"),
                       at(30000, ">", write), at(60000, "<", write), at(70000, "<", write), at(70000 + s, "~")}
        << QStringList{echo(read, true), answer(reply), echo(write, false), answer(write)};
    // The minimum silence applies here: 500 + 1750 = 2250.
    QTest::newRow("on the network a write's copy is its answer")
        << quint32(0) << QStringList{at(0, ">", write), at(500, "<", write), at(2250, "~")}
        << QStringList{answer(write)};
}

void TstLineDiscipline::lines() {
    QFETCH(quint32, baud);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, events);
    TLineDiscipline d;
    d.setBaud(baud);
    QStringList got;
    // Growths are drained after the events of the same call, which is why the table lists a noise
    // or an answer before the growth it caused.
    const auto note = [&](const TAnswerAssembler::TEvents &list) {
        for (const auto &e : list) got << render(e);
        for (const auto &g : d.takeGrowths()) got << render(g);
    };
    for (const QString &step : steps) {
        const QStringList parts = step.split(QLatin1Char(' '));
        // Has to come before the time is parsed, since this step starts with a word and not with a
        // number.
        if (parts[0] == QLatin1String("send")) {
            got << sendAt(d.sendAtUs());
            continue;
        }
        const qint64 t = parts[0].toLongLong();
        const QByteArray bytes = parts.size() > 2 ? QByteArray::fromHex(parts[2].toLatin1()) : QByteArray();
        if (parts[1] == QLatin1String(">")) note(d.sent(bytes, t, false));
        else if (parts[1] == QLatin1String("<")) note(d.received(bytes, t));
        else if (parts[1] == QLatin1String("~")) note(d.tick(t));
        else d.timedOut(t);
    }
    QCOMPARE(got, events);
}

QTEST_GUILESS_MAIN(TstLineDiscipline)
#include "tst_line_discipline.moc"
