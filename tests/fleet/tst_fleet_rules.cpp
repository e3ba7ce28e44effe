// The fleet's pure rules: the controllers it accepts, the frames it sends,
// when its rounds start, the texts and CSV it writes, where a click lands.
#include <QTest>

#include "fleet/fleet.h"
#include "fleet/fleet_csv.h"
#include "fleet/fleet_marks.h"
#include "fleet/fleet_points_geometry.h"
#include "fleet/fleet_requests.h"
#include "fleet/fleet_schedule.h"
#include "fleet/fleet_table_model.h"

// Feeds fixed inputs to the fleet's parsing, scheduling and text functions and compares the exact
// results. Slots with a matching _data slot run once per row of its table and pick up the columns
// by name and type; the others carry their inputs inline. Times are plain millisecond numbers
// passed in by the tests, so no case waits for a timer. Each test builds its own objects and
// shares no state, so the order of the slots does not matter. Where a TFleet is needed, it is
// filled but never started.
class TstFleetRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void targets_data();
    void targets();
    void targetsTextKeepsGoodEntriesOnly();
    void addresses_data();
    void addresses();
    void gatewayUnitsShareAConnection();
    void requests();
    void noTwoRequestsInARowAlike();
    void rounds_data();
    void rounds();
    void intervalChangeBurstsNothing();
    void retryPauses();
    void texts();
    void csv();
    void geometry();
    void intervalIsBounded();
    void marksKeptAsText();
};

void TstFleetRules::targets_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");  // empty: refused
    QTest::newRow("plain") << "192.168.1.20" << "28899" << "1" << "192.168.1.20:28899:1";
    // The key is built from the parsed numbers, not the typed text: 001 becomes 1 and 010 becomes
    // 10, not the 8 an octal reading would give. Two spellings of one place thus end in one key.
    QTest::newRow("leading zeros are decimal") << "192.168.001.010" << "502" << "253" << "192.168.1.10:502:253";
    QTest::newRow("blanks around") << " 10.0.0.1 " << " 1 " << " 7 " << "10.0.0.1:1:7";
    QTest::newRow("three fields") << "10.0.0" << "28899" << "1" << "";
    QTest::newRow("host name") << "plc.local" << "28899" << "1" << "";
    QTest::newRow("port 0") << "10.0.0.1" << "0" << "1" << "";
    // One above the largest 16-bit port; a plain cast to quint16 would turn it into 0.
    QTest::newRow("port 65536") << "10.0.0.1" << "65536" << "1" << "";
    QTest::newRow("address 0") << "10.0.0.1" << "28899" << "0" << "";
    // 253 is the last address accepted, as the second row shows, so this is the first one beyond
    // it.
    QTest::newRow("address 254") << "10.0.0.1" << "28899" << "254" << "";
    QTest::newRow("address text") << "10.0.0.1" << "28899" << "x" << "";
}

void TstFleetRules::targets() {
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, address);
    QFETCH(QString, key);
    const auto t = fleetTargetOf(ip, port, address);
    // A refused target has no key to ask for, so a null QString stands in; QString compares null
    // and empty as equal, which matches the empty key column.
    QCOMPARE(t ? t->key() : QString(), key);
    if (t) QVERIFY(t->manual);
}

void TstFleetRules::targetsTextKeepsGoodEntriesOnly() {
    const QList<TFleetTarget> list =
        fleetTargetsOfText(QStringLiteral("10.0.0.1:28899:1;junk;10.0.0.2:1:300;10.0.0.1:28899:1;;10.0.0.3:502:2"));
    QCOMPARE(fleetTargetsText(list), QStringLiteral("10.0.0.1:28899:1;10.0.0.3:502:2"));
    // A controller behind a Modbus TCP gateway keeps its framing; an unknown one is left out.
    const QList<TFleetTarget> gated = fleetTargetsOfText(QStringLiteral("10.0.0.5:502:3:mbap;10.0.0.6:502:1:udp;10.0.0.7:28899:2:rtu"));
    QCOMPARE(gated.size(), 2);
    QCOMPARE(gated[0].framing, TTcpFraming::Mbap);
    QCOMPARE(gated[1].framing, TTcpFraming::Rtu);
    // RTU is the framing assumed when none is named, so an entry that came with rtu is written
    // back without it; only mbap is spelled out.
    QCOMPARE(fleetTargetsText(gated), QStringLiteral("10.0.0.5:502:3:mbap;10.0.0.7:28899:2"));
}

void TstFleetRules::addresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("addresses");  // empty: refused
    QTest::newRow("one") << "7" << "7";
    QTest::newRow("range") << "1-4" << "1 2 3 4";
    QTest::newRow("list") << "1,3,7" << "1 3 7";
    QTest::newRow("both, blanks around") << " 5 - 6 , 2 " << "5 6 2";
    QTest::newRow("full-width comma") << "1，2" << "1 2";
    QTest::newRow("each once") << "3,1-3" << "3 1 2";
    QTest::newRow("to the last") << "252-253" << "252 253";
    QTest::newRow("empty") << "" << "";
    // One bad part refuses the whole text, unlike the target list above, which drops the bad entry
    // and keeps the rest.
    QTest::newRow("empty part") << "1,,2" << "";
    QTest::newRow("open range") << "1-" << "";
    QTest::newRow("backwards") << "4-1" << "";
    QTest::newRow("two dashes") << "1-2-3" << "";
    QTest::newRow("zero") << "0-2" << "";
    QTest::newRow("beyond 253") << "250-254" << "";
    QTest::newRow("text") << "1,x" << "";
}

void TstFleetRules::addresses() {
    QFETCH(QString, text);
    QFETCH(QString, addresses);
    const std::optional<QList<quint8>> got = fleetAddressesOf(text);
    QStringList out;
    for (quint8 a : got.value_or(QList<quint8>())) out << QString::number(a);
    // The order typed is kept and a repeat is dropped where it comes second: 3,1-3 gives 3 1 2,
    // not 1 2 3.
    QCOMPARE(out.join(u' '), addresses);
    // A refusal is an empty optional, never an optional holding an empty list, so callers can tell
    // by has_value() alone.
    QCOMPARE(got.has_value(), !addresses.isEmpty());
}

// The unit ids behind one gateway (one place, Modbus TCP framing) share one
// connection, also when they come from the settings; RTU over TCP rows and
// other places have their own; a row taken out leaves the others theirs.
void TstFleetRules::gatewayUnitsShareAConnection() {
    TFleet fleet;
    for (const TFleetTarget &t : fleetTargetsOfText(QStringLiteral(
             "10.0.0.5:502:1:mbap;10.0.0.5:502:2:mbap;10.0.0.5:502:3;10.0.0.5:502:4;10.0.0.5:503:1:mbap;10.0.0.6:502:1:mbap")))
        fleet.addManual(t);
    fleet.addManual(*fleetTargetOf("10.0.0.5", "502", "7", TTcpFraming::Mbap));
    QCOMPARE(fleet.count(), 7);
    // Compares the connection objects themselves by pointer: equal settings in two separate
    // objects would not count as shared.
    const auto connection = [&fleet](int i) { return fleet.poller(i).connection().get(); };
    QCOMPARE(connection(1), connection(0));
    QCOMPARE(connection(6), connection(0));
    for (int other : {2, 3, 4, 5}) QVERIFY(connection(other) != connection(0));
    QVERIFY(connection(2) != connection(3));
    QCOMPARE(connection(0)->framing(), TTcpFraming::Mbap);
    QCOMPARE(connection(2)->framing(), TTcpFraming::Rtu);
    // Remembered before the removal, because rows move up afterwards: old row 1 becomes 0 and old
    // row 6 becomes 5, and both must still hold this very object.
    TFleetConnection *shared = connection(0);
    QVERIFY(fleet.remove(0));
    QCOMPARE(connection(0), shared);
    QCOMPARE(connection(5), shared);
    // Kept as one entry per row, as they came.
    QCOMPARE(fleetTargetsText(fleet.manualTargets()),
             QStringLiteral("10.0.0.5:502:2:mbap;10.0.0.5:502:3;10.0.0.5:502:4;10.0.0.5:503:1:mbap;10.0.0.6:502:1:mbap;"
                            "10.0.0.5:502:7:mbap"));
}

void TstFleetRules::requests() {
    const auto hex = [](const QList<TFleetRequest> &reqs) {
        QStringList out;
        for (const TFleetRequest &r : reqs) out << QString::fromLatin1(r.frame.toHex(' '));
        return out;
    };
    // Frames are six bytes without a checksum: address, function, then start and count as two
    // bytes each, high byte first. 07 03 10 88 00 10 asks controller 7 for 16 registers from
    // 0x1088.
    QCOMPARE(hex(FleetRequests::identity(7)), (QStringList{"07 03 10 88 00 10", "07 03 00 b4 00 02", "07 02 00 20 00 08"}));
    QCOMPARE(hex(FleetRequests::round(1, 8, {})), (QStringList{"01 01 00 00 00 08", "01 02 00 20 00 08"}));
    TFleetAnalogBlocks blocks;
    blocks.voltages = TFleetAnalogBlocks::Refused;
    // With 4 points the analog blocks are read too, except the refused voltages. The inputs go
    // between the two register reads of 8, which would otherwise follow each other with the same
    // function and count.
    QCOMPARE(hex(FleetRequests::round(2, 4, blocks)),
             (QStringList{"02 03 00 50 00 08", "02 02 00 20 00 04", "02 03 00 60 00 08", "02 01 00 00 00 04"}));
    QCOMPARE(hex({FleetRequests::ping(3)}), (QStringList{"03 03 10 88 00 01"}));
    QCOMPARE(FleetRequests::kindOfProbe(true), 11);
    QCOMPARE(FleetRequests::kindOfProbe(false), 13);
    // Each half is read by its hex digits: 01 23 gives V1.2.3, and 02 10 gives V2.1 with the last
    // zero dropped.
    QCOMPARE(FleetRequests::versionTexts(QByteArray::fromHex("01230210")),
             std::make_optional(std::make_pair(QStringLiteral("V1.2.3"), QStringLiteral("V2.1"))));
    // Three bytes are one short of the two registers, so there is no text at all rather than the
    // first half alone.
    QVERIFY(!FleetRequests::versionTexts(QByteArray::fromHex("012302")));
}

// A repeater that sends an answer twice must never have the copy taken for
// the next request: no two requests in a row share function and length,
// whichever analog blocks a controller serves, and the ping shares its shape
// with none.
void TstFleetRules::noTwoRequestsInARowAlike() {
    // Function byte plus the two count bytes. Address and start are left out on purpose: a read
    // answer does not repeat the start, so it cannot tell two such requests apart.
    const auto shape = [](const TFleetRequest &r) { return r.frame.mid(1, 1) + r.frame.mid(4, 2); };
    const QByteArray ping = shape(FleetRequests::ping(1));
    // Each bit refuses one block, so the eight values cover every mix: 5 is binary 101,
    // temperatures and currents refused, voltages served. Currents that are not refused stay
    // Unknown, which brings that state into the check as well.
    for (int refused = 0; refused < 8; ++refused) {
        TFleetAnalogBlocks b;
        b.temperatures = refused & 1 ? TFleetAnalogBlocks::Refused : TFleetAnalogBlocks::Served;
        b.voltages = refused & 2 ? TFleetAnalogBlocks::Refused : TFleetAnalogBlocks::Served;
        b.currents = refused & 4 ? TFleetAnalogBlocks::Refused : TFleetAnalogBlocks::Unknown;
        for (int points : {4, 8}) {
            // Identity and round are joined so that the seam between them is checked too: the last
            // identity request and the first of the round also go out one after the other.
            const QList<TFleetRequest> all = FleetRequests::identity(1) + FleetRequests::round(1, points, b);
            for (qsizetype i = 0; i < all.size(); ++i) {
                QVERIFY(shape(all[i]) != ping);
                if (i > 0) QVERIFY2(shape(all[i]) != shape(all[i - 1]), qPrintable(QStringLiteral("%1 points, %2 refused, #%3").arg(points).arg(refused).arg(i)));
            }
        }
    }
    // Rounds that follow each other at once still part by the least gap.
    TFleetSchedule s(1000);
    s.setGapMs(100);
    s.ready(0);
    s.roundStarted(0);
    s.roundEnded(2500);
    // The ticks at 1000 and 2000 passed during the round, so one is owed at once, but not before
    // the gap: 2500 + 100 = 2600.
    QCOMPARE(*s.nextRoundAt(), 2600);
    s.roundStarted(2600);
    s.roundEnded(2700);
    // The gap would allow 2800; the next tick is later, so the tick decides.
    QCOMPARE(*s.nextRoundAt(), 3000);
}

void TstFleetRules::rounds_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("readyAt");      // connected and identified
    QTest::addColumn<int>("lateMs");       // how late the round timer fires
    QTest::addColumn<QList<int>>("rounds");  // ms each round lasts; negative: it fails then
    QTest::addColumn<QList<qint64>>("starts");
    using L = QList<int>;
    using S = QList<qint64>;
    QTest::newRow("shorter than the interval") << 1000 << 0 << 0 << L{300, 300, 300, 300} << S{0, 1000, 2000, 3000};
    QTest::newRow("as long as the interval") << 1000 << 0 << 0 << L{1000, 1000, 1000} << S{0, 1000, 2000};
    // The first round is due at once and waits for no timer. The second is due at 1000 and starts
    // at 1020, yet the third is due at 2000, not 2020: ticks are not counted from the last start.
    QTest::newRow("a late timer does not drift") << 1000 << 0 << 20 << L{300, 300, 300} << S{0, 1020, 2020};
    QTest::newRow("ready between ticks") << 1000 << 250 << 0 << L{300, 300, 300} << S{250, 1000, 2000};
    // The first round runs from 950 to 1250 and covers the tick at 1000, so a round follows at
    // 1250; the one after is back on the tick at 2000.
    QTest::newRow("ready just before a tick") << 1000 << 950 << 0 << L{300, 300, 300} << S{950, 1250, 2000};
    QTest::newRow("one overrun keeps the ticks") << 1000 << 0 << 0 << L{1100, 300, 300, 300} << S{0, 1100, 2000, 3000};
    QTest::newRow("always a little longer") << 1000 << 0 << 0 << L{1100, 1100, 1100, 1100} << S{0, 1100, 2200, 3300};
    // Ticks 1000 and 2000 both pass during the first round, but only one round is made up, at
    // 2500; it ends at 2800 and the next waits for 3000.
    QTest::newRow("much longer owes one round") << 1000 << 0 << 0 << L{2500, 300, 300, 300} << S{0, 2500, 3000, 4000};
    QTest::newRow("shortest interval, longer rounds") << 250 << 0 << 0 << L{300, 300, 300} << S{0, 300, 600};
    // A failure: the pause, then the connection and identity are ready again.
    QTest::newRow("a time-out between rounds") << 1000 << 0 << 0 << L{300, -1000, 300, 300} << S{0, 1000, 3000, 4000};
    // The pauses are 1000, 2000 and 4000: 500 + 1000 = 1500, 2000 + 2000 = 4000, 4500 + 4000 =
    // 8500. The good round at 8500 resets them, so the failure ending at 9500 pauses only 1000.
    QTest::newRow("failures in a row pause longer")
        << 1000 << 0 << 0 << L{-500, -500, -500, 300, -500, 300} << S{0, 1500, 4000, 8500, 9000, 10500};
}

void TstFleetRules::rounds() {
    QFETCH(int, interval);
    QFETCH(int, readyAt);
    QFETCH(int, lateMs);
    QFETCH(QList<int>, rounds);
    QFETCH(QList<qint64>, starts);
    TFleetSchedule s(interval);
    qint64 now = readyAt;
    s.ready(now);
    QList<qint64> seen;
    for (int d : rounds) {
        QVERIFY(s.nextRoundAt());
        const qint64 at = *s.nextRoundAt();
        // Lateness belongs to a timer that was waited for. A round already due starts at the
        // present time, so now must not be moved back to its due time.
        if (at > now) now = at + lateMs;
        s.roundStarted(now);
        QVERIFY(!s.nextRoundAt());  // never two rounds at once
        seen << now;
        now += std::abs(d);
        if (d < 0) {
            // failed() hands back the pause but plans no round; the schedule stays idle until
            // ready() is called, here right at the end of the pause.
            now += s.failed();
            QVERIFY(!s.nextRoundAt());
            s.ready(now);
        } else {
            // Resets the retry pause, while roundEnded() plans the next start; a good round needs
            // both calls.
            s.answered();
            s.roundEnded(now);
        }
    }
    QCOMPARE(seen, starts);
}

void TstFleetRules::intervalChangeBurstsNothing() {
    TFleetSchedule s(1000);
    s.ready(0);
    s.roundStarted(0);
    s.roundEnded(100);
    s.setIntervalMs(250);
    // The new interval applies to the round already planned: it moves from 1000 to 250, and below
    // out to 3600000.
    QCOMPARE(*s.nextRoundAt(), 250);
    s.setIntervalMs(3600000);
    QCOMPARE(*s.nextRoundAt(), 3600000);
    // Shortened long after the last round: one round at once, then the new ticks.
    s.setIntervalMs(250);
    s.roundStarted(10000);
    s.roundEnded(10100);
    // The 39 ticks from 250 to 9750 had no round, and none of them is made up.
    QCOMPARE(*s.nextRoundAt(), 10250);
    s.halt();
    QVERIFY(!s.nextRoundAt());
}

void TstFleetRules::retryPauses() {
    TFleetSchedule s;
    QList<int> pauses;
    for (int i = 0; i < 7; ++i) pauses << s.failed();
    // The pause doubles up to a ceiling of 5000, which replaces the 8000 due fourth.
    QCOMPARE(pauses, (QList<int>{1000, 2000, 4000, 5000, 5000, 5000, 5000}));
    s.answered();
    QCOMPARE(s.failed(), 1000);
    // failed() returns the pause for this failure and lengthens the next; retryPauseMs() only
    // reads that next one.
    QCOMPARE(s.retryPauseMs(), 2000);
}

void TstFleetRules::texts() {
    TPointState bits;
    QCOMPARE(TFleetTableModel::bitsText(bits, 4), QString());
    bits = TPointState::fresh(QByteArray(1, char(0b0101)), {}, 1000);
    // The lowest bit is point 1, so binary 0101 reads 1 0 1 0 from left to right.
    QCOMPARE(TFleetTableModel::bitsText(bits, 4), QStringLiteral("1 0 1 0"));
    QCOMPARE(TFleetTableModel::ageText(0, 5000), QString());
    QCOMPARE(TFleetTableModel::ageText(1000, 2450), QStringLiteral("1.4 s"));
    TFleetStatus s;
    // The analog blocks' first two registers: 12345 and 0, 5000 and 10000.
    s.temperatures = TPointState::fresh(QByteArray::fromHex("30390000"), {}, 1000);
    s.voltages = TPointState::fresh(QByteArray::fromHex("13882710"), {}, 1000);
    // (12345 - 10000) / 100 = 23.45, and the voltages are in thousandths. The second temperature
    // register holds 0 and gets no T2 entry.
    QCOMPARE(TFleetTableModel::analogText(s, 2000), QStringLiteral("T1 23.45 ℃  V1 5.000 V  V2 10.000 V"));
    // Off line: the values stay, marked with their age; a refused block says so.
    s.loseReadings();
    s.currents = TPointState::refused(2);
    // Age is the time asked minus the time read: 8500 - 1000 = 7500 ms. The refused block is named
    // in place of its values.
    QCOMPARE(TFleetTableModel::analogText(s, 8500),
             QStringLiteral("T1 23.45 ℃  V1 5.000 V  V2 10.000 V  I: refused (exception 02)  (stale, 7.5 s old)"));
    QCOMPARE(TFleetTableModel::analogText(s, 8500, false),
             QStringLiteral("T1 23.45 ℃  V1 5.000 V  V2 10.000 V  I: refused (exception 02)"));
    // A reading never made stays without a value when the controller goes.
    TFleetStatus never;
    never.loseReadings();
    QCOMPARE(never.inputs.state, TReadState::Unanswered);
    QVERIFY(!never.inputs.hasValue());
}

void TstFleetRules::csv() {
    // A comma or quote puts the field in quotes, with inner quotes doubled. The apostrophe before
    // =1+1 makes a spreadsheet show it as text instead of computing it.
    QCOMPARE(FleetCsv::line({"a", "b,c", "say \"hi\"", "=1+1"}), QByteArray("a,\"b,c\",\"say \"\"hi\"\"\",'=1+1\n"));
    // The time carries its zone.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"))
                .match(FleetCsv::isoTime(1765800000123))
                .hasMatch());
    TFleet fleet;
    fleet.addManual(*fleetTargetOf("10.0.0.9", "502", "3"));
    const QByteArray csv = FleetCsv::snapshot(fleet, 1765800000000);
    // The three leading bytes are the UTF-8 byte order mark, by which spreadsheet programs
    // recognise the encoding.
    QVERIFY(csv.startsWith("\xEF\xBB\xBFtime,name,ip,port,address,"));
    // This row was never polled: its values stay empty beside not_read, so that no reading is
    // mistaken for a zero.
    QVERIFY2(csv.contains(",10.0.0.9,502,3,,,,connecting,,,not_read,,not_read,,not_read,0,0,,\n"), csv.constData());

    QTemporaryDir dir;
    TFleetEventLog log;
    // open() returns the error text, so empty means success.
    QCOMPARE(log.open(dir.filePath("events.csv")), QString());
    QVERIFY(log.record(1765800000000, "hall, east", "10.0.0.9", 3, TFleetEventLog::OutputWritten, 2, true));
    // Point 0 means no output is concerned: the point and state columns both stay empty, and the
    // false passed here is not written as 0.
    QVERIFY(log.record(1765800000000, "hall, east", "10.0.0.9", 3, TFleetEventLog::WentOffline, 0, false, "No answer"));
    log.close();
    QFile f(dir.filePath("events.csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBFtime,name,ip,address,point,state,event,reason"));
    QVERIFY2(lines[1].endsWith(",\"hall, east\",10.0.0.9,3,DO-2,1,output_written,"), lines[1].constData());
    QVERIFY2(lines[2].endsWith(",\"hall, east\",10.0.0.9,3,,,offline,No answer"), lines[2].constData());
    // The parent folders do not exist, and open() reports that instead of creating them.
    QVERIFY(!log.open(dir.filePath("no/such/folder.csv")).isEmpty());
}

void TstFleetRules::geometry() {
    const TFleetPointsGeometry g{QRect(100, 10, 200, 22), 8};
    QCOMPARE(g.side(), 16);
    // Points count from 1, because pointAt() returns 0 for a place that hits none.
    QCOMPARE(g.pointAt(g.pointRect(1).center()), 1);
    QCOMPARE(g.pointAt(g.pointRect(8).center()), 8);
    QCOMPARE(g.pointAt(QPoint(101, 20)), 0);  // the gap before the first
    QCOMPARE(g.pointAt(QPoint(299, 20)), 0);  // beyond the last
    // A narrow cell shrinks the squares rather than cutting points off.
    const TFleetPointsGeometry narrow{QRect(0, 0, 60, 22), 8};
    // Eight squares of the full side, 16, would need 128 pixels; the cell has 60, whose last
    // column is 59.
    QVERIFY(narrow.pointRect(8).right() < 60);
}

void TstFleetRules::intervalIsBounded() {
    TFleet fleet;
    QCOMPARE(fleet.intervalMs(), 1000);
    fleet.setIntervalMs(100);
    QCOMPARE(fleet.intervalMs(), 250);
    QCOMPARE(fleet.addManual(*fleetTargetOf("10.0.0.9", "502", "3")), TFleet::Added);
    QCOMPARE(fleet.addManual(*fleetTargetOf("10.0.0.9", "502", "3")), TFleet::Duplicate);
    QCOMPARE(fleet.manualTargets().size(), 1);
}

// Groups are free text: whatever the operator types survives the settings
// file; what does not read is left out.
void TstFleetRules::marksKeptAsText() {
    TFleetMarks m;
    // Holds the characters the text uses between its own parts, the semicolon and the equals sign,
    // plus a non-ASCII one; written unescaped, it would be split on reading.
    m.groups.insert("10.0.0.9:502:3", "Hall 2; line=A, 东");
    m.groups.insert("10.0.0.8:502:1", "Pumps");
    m.alarmInputs.insert("10.0.0.9:502:3", {3, 1});
    const TFleetMarks back = TFleetMarks::fromText(m.groupsText(), m.alarmInputsText());
    QCOMPARE(back.groups, m.groups);
    QCOMPARE(back.alarmInputs, m.alarmInputs);
    // A QSet has no fixed order, so the numbers are sorted when written; otherwise the same marks
    // could give a different text each time.
    QCOMPARE(m.alarmInputsText(), QStringLiteral("10.0.0.9:502:3=1,3"));
    const TFleetMarks bad = TFleetMarks::fromText("=x;k=", "k=0,9,x;j=2");
    QVERIFY(bad.groups.isEmpty());
    // None of 0, 9 and x is an input number, and a key left without inputs is dropped whole
    // instead of staying with an empty set.
    QCOMPARE(bad.alarmInputs, (QHash<QString, QSet<int>>{{"j", {2}}}));

    TFleet fleet;
    fleet.addManual(*fleetTargetOf("10.0.0.9", "502", "3"));
    fleet.addManual(*fleetTargetOf("10.0.0.8", "502", "1"));
    fleet.setGroup(0, "  Hall 2 ");
    fleet.setGroup(1, "Annex");
    QCOMPARE(fleet.group(0), QStringLiteral("Hall 2"));
    // Sorted by name, not by row: Annex belongs to the second row.
    QCOMPARE(fleet.groupNames(), (QStringList{"Annex", "Hall 2"}));
    // The snapshot names the group of each row, in the order asked.
    const QList<QByteArray> lines = FleetCsv::snapshot(fleet, 1765800000000, {1, 0}).split('\n');
    QVERIFY2(lines[1].contains(",10.0.0.8,") && lines[1].endsWith(",Annex"), lines[1].constData());
    QVERIFY2(lines[2].contains(",10.0.0.9,") && lines[2].endsWith(",Hall 2"), lines[2].constData());
}

QTEST_GUILESS_MAIN(TstFleetRules)
#include "tst_fleet_rules.moc"
