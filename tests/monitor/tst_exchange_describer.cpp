/*
 * Feeds hand-built exchanges straight to the monitor's classes, with no port or second process.
 * The same request and answer pairs go through the describer, the kind guesser, the statistics and
 * the table model with its CSV export, while capture files are checked as text. The display
 * language is state shared by the whole process, so it is set before describing and put back after
 * each test.
 */
#include <QTest>
#include <QRegularExpression>

#include "app/builtin_language.h"
#include "base/resource_strings.h"
#include "monitor/bus_capture_file.h"
#include "monitor/bus_kinds.h"
#include "monitor/bus_stats.h"
#include "monitor/exchange_csv.h"
#include "monitor/exchange_describer.h"
#include "monitor/exchange_model.h"
#include "monitor/frames.h"

namespace {

// The request needs at least six bytes, as bytes 0 to 5 are read without a check. The answer may
// be empty.
TBusExchange exchange(const QByteArray &request, const QByteArray &answer) {
    TBusExchange r;
    r.request = request;
    r.answer = answer;
    r.address = quint8(request[0]);
    r.function = quint8(request[1]);
    r.start = quint16(quint8(request[2]) << 8 | quint8(request[3]));
    // Functions 5 and 6 carry a value where the others carry a count, so 07 05 00 02 FF 00 gives
    // start 2 and count 1, not FF00 hex.
    r.count = (r.function == 5 || r.function == 6) ? 1 : quint16(quint8(request[4]) << 8 | quint8(request[5]));
    // A set high bit in the function byte marks a refusal: 01 83 02 is function 3 refused with
    // code 2.
    if (answer.size() > 2 && quint8(answer[1]) & 0x80) {
        r.flags |= TBusExchange::FlagException;
        r.exceptionCode = quint8(answer[2]);
    }
    return r;
}

void useChinese(bool on) {
    TResourceStrings &rs = TResourceStrings::instance();
    // Resetting first means that calling this with false is enough to undo an earlier Chinese run.
    rs.resetAll();
    if (!on) return;
    for (const TBuiltinTranslation &t : builtinChineseTranslations())
        rs.setText(QString::fromLatin1(t.name), QString::fromUtf8(t.text));
    rs.setActiveLocale(2052);
}

// Padded to 32 bytes, the 16 registers (10 hex) the name request asks for and the byte count 20
// hex in its answer.
const QByteArray pump = QByteArray("Pump-3").leftJustified(32, '\0');

}  // namespace

// Lets a test data column hold a whole exchange.
Q_DECLARE_METATYPE(TBusExchange)

// What an exchange means in the controllers' terms, in both languages, and
// the table, statistics and files around it.
class TstExchangeDescriber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each data row, also after a failed one, so a Chinese row cannot
    // change the texts the next row expects.
    void cleanup() { useChinese(false); }
    void describes_data();
    void describes();
    void guessesTheKind();
    void statistics();
    void captureLoadsBack_data();
    void captureLoadsBack();
    void csvAndBound();
};

void TstExchangeDescriber::describes_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<int>("kind");
    QTest::addColumn<TBusExchange>("row");
    QTest::addColumn<QString>("text");
    const TBusExchange name = exchange(withCrc("07 03 10 88 00 10"), appendCrc(QByteArray::fromHex("070320") + pump));
    QTest::newRow("device name read") << false << 11 << name << "Device Name = 'Pump-3'";
    QTest::newRow("device name read, Chinese") << true << 11 << name << "设备名称 = 'Pump-3'";
    const TBusExchange coil = exchange(withCrc("07 05 00 02 FF 00"), withCrc("07 05 00 02 FF 00"));
    QTest::newRow("output switched on") << false << 11 << coil << "DO-3 = on";
    QTest::newRow("output switched on, Chinese") << true << 11 << coil << "DO-3 = 开";
    // Bits count from the lowest: 05 is 0101, so outputs 1 and 3 are on. The answer byte has room
    // for eight, and the count in the request limits the text to four.
    QTest::newRow("outputs read, four of them")
        << false << 13 << exchange(withCrc("01 01 00 00 00 04"), withCrc("01 01 01 05"))
        << "DO-1 = on; DO-2 = off; DO-3 = on; DO-4 = off";
    QTest::newRow("inputs read") << false << 11 << exchange(withCrc("01 02 00 20 00 02"), withCrc("01 02 01 02"))
                                 << "DI-1 = off; DI-2 = on";
    // The values come from the request, because the answer to function 16 repeats just the start
    // and the count.
    QTest::newRow("logic command 2 written")
        << false << 11 << exchange(withCrc("01 10 00 92 00 04 08 01 02 03 04 05 06 07 08"), withCrc("01 10 00 92 00 04"))
        << "Logic command 2 = 01 02 03 04 05 06 07 08";
    // Three registers fill two rows: 00 25 80 is 9600 and 1B gives the parity and bit settings,
    // then 00 02 is the mode.
    QTest::newRow("serial settings and mode read")
        << false << 11 << exchange(withCrc("01 03 00 AE 00 03"), withCrc("01 03 06 00 25 80 1B 00 02"))
        << "RS485 Baud Rate = 9600 EVEN 8 1; RS485 Mode(1.Master 2.Slave) = 2";
    QTest::newRow("a refused read names the rows, no values")
        << false << 11 << exchange(withCrc("01 03 00 B4 00 02"), withCrc("01 83 02"))
        << "MCU Software Version; MCU Hardware Version";
    // An unknown register, here 3000, gives an empty text rather than an error.
    QTest::newRow("a register outside the map") << false << 11
                                                << exchange(withCrc("01 03 0B B8 00 01"), withCrc("01 03 02 00 00")) << "";
}

void TstExchangeDescriber::describes() {
    QFETCH(bool, chinese);
    QFETCH(int, kind);
    QFETCH(TBusExchange, row);
    QFETCH(QString, text);
    useChinese(chinese);
    TExchangeDescriber d;
    QCOMPARE(d.text(row, kind), text);
}

void TstExchangeDescriber::guessesTheKind() {
    TBusKinds kinds;
    QCOMPARE(kinds.kindOf(3), 0);
    kinds.learn(exchange(withCrc("03 01 00 00 00 04"), withCrc("03 01 01 00")));
    QCOMPARE(kinds.kindOf(3), 13);
    // Later evidence replaces an earlier guess: this read of 11 registers moves address 3 from 13
    // to 14.
    kinds.learn(exchange(withCrc("03 03 10 00 00 0B"), appendCrc(QByteArray::fromHex("030316") + QByteArray(22, 'a'))));
    QCOMPARE(kinds.kindOf(3), 14);
    kinds.learn(exchange(withCrc("05 02 00 20 00 08"), withCrc("05 02 01 00")));
    QCOMPARE(kinds.kindOf(5), 11);
    // What is given wins over what is seen.
    QString error;
    auto given = TBusKinds::fromList(QStringLiteral("3=12, 9=13"), &error);
    QVERIFY(given);
    // The same exchange that led to 13 above must leave the given 12 in place.
    given->learn(exchange(withCrc("03 01 00 00 00 04"), withCrc("03 01 01 00")));
    QCOMPARE(given->kindOf(3), 12);
    QCOMPARE(given->kindOf(9), 13);
    // One bad entry rejects the whole list, and the error holds that entry alone.
    QVERIFY(!TBusKinds::fromList(QStringLiteral("3=12,x"), &error));
    QCOMPARE(error, QStringLiteral("x"));
}

void TstExchangeDescriber::statistics() {
    TBusStats stats;
    for (int i = 1; i <= 100; ++i) {
        TBusExchange r = exchange(withCrc("01 03 00 00 00 01"), withCrc("01 03 02 00 01"));
        r.requestEndUs = 0;
        // Times are in microseconds, so the delays run from 1 to 100 ms in steps of one.
        r.answerUs = i * 1000;  // 1 .. 100 ms
        stats.add(r);
    }
    TBusExchange refused = exchange(withCrc("01 03 00 00 00 01"), withCrc("01 83 02"));
    refused.answerUs = 1000;
    stats.add(refused);
    TBusExchange silent = exchange(withCrc("02 03 00 00 00 01"), {});
    silent.flags |= TBusExchange::FlagNoAnswer;
    stats.add(silent);
    TBusExchange noise;
    noise.kind = TBusExchange::Noise;
    stats.add(noise);
    const auto a = stats.addresses();
    QCOMPARE(a.size(), 2);
    QCOMPARE(a[0].address, 1);
    QCOMPARE(a[0].requests, 101);
    // A refusal counts as an answer as well as an exception, hence 100 + 1.
    QCOMPARE(a[0].answers, 101);
    QCOMPARE(a[0].exceptions, 1);
    QCOMPARE(a[0].timeouts, 0);
    // The 50th and 99th smallest of the delays 1 to 100 ms, not values interpolated between two of
    // them.
    QCOMPARE(a[0].medianMs, 50.0);
    QCOMPARE(a[0].p99Ms, 99.0);
    QCOMPARE(a[1].timeouts, 1);
    // Without any answer there is no delay to rank, and -1 says so.
    QCOMPARE(a[1].medianMs, -1.0);
    // The noise row belongs to no address: it is counted here and adds no third entry to the list.
    QCOMPARE(stats.strayRows(), 1);
}

void TstExchangeDescriber::captureLoadsBack_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("good");
    QTest::newRow("saved form") << "# ZeqIO bus capture 1\n# baud 115200 bits 10\n"
                                   "2026-12-19T18:54:14.123456+08:00 01 03 00 00 00 01 84 0A\n"
                                   "2026-12-19T10:54:14.125Z 01 03 02 00 2A 39 9B\n" << true;
    QTest::newRow("no time") << "01 03 00 00\n" << false;
    QTest::newRow("no bytes") << "2026-12-19T18:54:14.123456+08:00\n" << false;
    QTest::newRow("bad hex") << "2026-12-19T18:54:14.123456+08:00 01 0G\n" << false;
}

void TstExchangeDescriber::captureLoadsBack() {
    QFETCH(QString, text);
    QFETCH(bool, good);
    TBusCapture c;
    QString error;
    QCOMPARE(TBusCapture::fromText(text, &c, &error, QStringLiteral("bus.txt")), good);
    if (!good) {
        QVERIFY(error.contains(QStringLiteral("bus.txt")));
        return;
    }
    QCOMPARE(c.baud, 115200u);
    QCOMPARE(int(c.pieces.size()), 2);
    // The two lines use different zones: 18:54:14.123456 at +08:00 is 10:54:14.123456 in UTC, and
    // .125000 less .123456 leaves 1544 microseconds.
    QCOMPARE(c.pieces[1].us - c.pieces[0].us, qint64(1544));
    TBusCapture again;
    // Saving and loading again must lose neither microseconds nor bytes.
    QVERIFY(TBusCapture::fromText(c.toText(), &again, &error));
    QCOMPARE(int(again.pieces.size()), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(again.pieces[size_t(i)].us, c.pieces[size_t(i)].us);
        QCOMPARE(again.pieces[size_t(i)].bytes, c.pieces[size_t(i)].bytes);
    }
}

void TstExchangeDescriber::csvAndBound() {
    TBusKinds kinds;
    // No exchange has been learned from here, so the default kind is what lets address 7 be
    // described.
    kinds.setDefaultKind(11);
    TExchangeModel model(&kinds);
    model.setMaxRows(100);
    TBusExchange name = exchange(withCrc("07 03 10 88 00 10"), appendCrc(QByteArray::fromHex("070320") + pump));
    for (int i = 0; i < 250; ++i) {
        name.seq = quint64(i);
        model.append(name);
        if (i % 7 == 0) model.flush();
    }
    // The last flush inside the loop is at 245, so rows 246 to 249 still wait for this one.
    model.flush();
    // Bounded: never more than the limit, the newest rows kept.
    QVERIFY(model.storedRows() <= 100);
    QCOMPARE(model.rowCount(), model.storedRows());
    QCOMPARE(model.exchange(model.storedRows() - 1).seq, quint64(249));
    // The total goes on counting rows that the limit has already dropped.
    QCOMPARE(model.totalRows(), quint64(250));
    const QByteArray csv = exchangesCsv(model, {model.storedRows() - 1});
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the UTF-8 byte order mark, so that the header check starts at real
    // text.
    const QList<QByteArray> lines = csv.mid(3).trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("Time,Address,Function"));
    // The time with its zone, the name decoded.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}([+-]\\d\\d:\\d\\d|Z),7,"))
                .match(QString::fromUtf8(lines[1])).hasMatch());
    QVERIFY(lines[1].contains("Device Name = 'Pump-3'"));
}

QTEST_GUILESS_MAIN(TstExchangeDescriber)
#include "tst_exchange_describer.moc"
