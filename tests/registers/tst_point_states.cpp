/*
 * Checks what is remembered about each block of registers read from the controller: not read,
 * fresh, stale, refused or unanswered. One test drives TPointStates directly with scripted steps
 * and its own clock; the others go through RoadFixture, where a request is queued first, then an
 * answer is handed in or the timers are ticked by direct calls. The states belong to the road, but
 * the device address and the serial mode sit in processState(), which is shared by the whole
 * process and reset before each run.
 */
#include <QSignalSpy>
#include <QTest>

#include "base/resource_strings.h"
#include "link/modbus_frame.h"
#include "registers/point_states.h"
#include "registers/road_fixture.h"

// Lets the enum travel through test data columns and QFETCH, which carry their values as Qt meta
// types.
Q_DECLARE_METATYPE(TReadState)

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// The controller's exception answer to a read with function code `fc`.
TrModbusRtuRcv refusal(quint8 fc, quint8 code) {
    // A Modbus exception answer repeats the function code with its top bit set, followed by one
    // byte with the exception code. A read with function 3 refused with code 2 is thus 0x83, 0x02.
    TrModbusRtuRcv r = RoadFixture::answer(fc | FcExceptionBit, QByteArray(1, char(code)));
    // The parsed field is set beside the raw payload so that both carry the same code.
    r.exceptionCode = code;
    return r;
}

// Steps of a script; transitions() turns each one into a single call on TPointStates.
enum class TStep { Answer, Refuse, NoAnswer, Stale, AllStale, Forget };

}  // namespace
// Stands after the unnamed namespace is closed because the macro specialises a Qt template and has
// to be used at global scope.
Q_DECLARE_METATYPE(TStep)

// What is known of each point read, and how the road moves it: answered,
// refused, unanswered, read again, the controller gone, another controller.
class TstPointStates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function and again before each of its data rows, so an
    // address or mode set by one scenario cannot leak into the next.
    void init() { processState().reset(); }
    void transitions_data();
    void transitions();
    void roadSetsTheStates_data();
    void roadSetsTheStates();
    void refusalNamesTheBlock_data();
    void refusalNamesTheBlock();
    void suspectAnswersAreStale();
    void stuckVerdictOutlastsTheLongestWait_data();
    void stuckVerdictOutlastsTheLongestWait();
};

// The steps are applied from left to right to one point. valueKept tells whether the bytes of the
// last answer must still be there, which holds for Fresh and Stale only: a refusal or a missing
// answer drops even a value that had arrived earlier.
void TstPointStates::transitions_data() {
    QTest::addColumn<QList<TStep>>("steps");
    QTest::addColumn<TReadState>("expected");
    QTest::addColumn<bool>("valueKept");
    using S = TStep;
    QTest::newRow("nothing yet") << QList<S>{} << TReadState::NotRead << false;
    QTest::newRow("answered") << QList<S>{S::Answer} << TReadState::Fresh << true;
    QTest::newRow("refused") << QList<S>{S::Refuse} << TReadState::Refused << false;
    QTest::newRow("answered, then refused") << QList<S>{S::Answer, S::Refuse} << TReadState::Refused << false;
    QTest::newRow("never answered") << QList<S>{S::NoAnswer} << TReadState::Unanswered << false;
    QTest::newRow("answered, then unanswered") << QList<S>{S::Answer, S::NoAnswer} << TReadState::Unanswered << false;
    QTest::newRow("read again") << QList<S>{S::Answer, S::Stale} << TReadState::Stale << true;
    QTest::newRow("read again and answered") << QList<S>{S::Answer, S::Stale, S::Answer} << TReadState::Fresh << true;
    QTest::newRow("read again, no answer") << QList<S>{S::Answer, S::Stale, S::NoAnswer} << TReadState::Unanswered
                                           << false;
    QTest::newRow("controller gone") << QList<S>{S::Answer, S::AllStale} << TReadState::Stale << true;
    // Only a value can go stale: a refusal stays what it was.
    QTest::newRow("refused, then read again") << QList<S>{S::Refuse, S::Stale} << TReadState::Refused << false;
    QTest::newRow("refused, controller gone") << QList<S>{S::Refuse, S::AllStale} << TReadState::Refused << false;
    QTest::newRow("another controller") << QList<S>{S::Answer, S::Forget} << TReadState::NotRead << false;
}

void TstPointStates::transitions() {
    QFETCH(QList<TStep>, steps);
    QFETCH(TReadState, expected);
    QFETCH(bool, valueKept);
    TPointStates points;
    qint64 now = 1000;
    // The clock captures now by reference, so moving the variable moves the time that points sees,
    // with no need to set the clock again.
    points.setClock([&now] { return now; });
    const QString id = QStringLiteral("inputs");
    for (TStep step : steps) {
        // Time moves before the step, so the first step happens at 1500, the second at 2000, and
        // no two steps share a time.
        now += 500;
        switch (step) {
        // The request reads as device 1, function 2, start 0x0020, count 8. The answer's single
        // byte 05 has bits 0 and 2 set, which means the first and third inputs are on.
        case TStep::Answer: points.setFresh(id, hex("05"), hex("010200200008")); break;
        case TStep::Refuse: points.setRefused(id, 2); break;
        case TStep::NoAnswer: points.setUnanswered(id); break;
        case TStep::Stale: points.markStale(id); break;
        case TStep::AllStale: points.markAllStale(); break;
        case TStep::Forget: points.forgetAll(); break;
        }
    }
    // In the row without steps this id was never mentioned before, so state() must also answer for
    // an unknown point, with NotRead and no value.
    const TPointState &s = points.state(id);
    QCOMPARE(s.state, expected);
    QCOMPARE(s.hasValue(), valueKept);
    if (valueKept) {
        QCOMPARE(s.value, hex("05"));
        QCOMPARE(s.request, hex("010200200008"));
        // The age counts from the answer, not from the step that made it stale.
        const qint64 answeredAt = s.answeredAtMs;
        // With a single Answer step the value came in at 1500; the clock then moves on to 13500
        // and the age is 12000.
        now += 12000;
        QCOMPARE(s.ageMs(points.nowMs()), now - answeredAt);
    }
    if (expected == TReadState::Refused) QCOMPARE(s.exception, quint8(2));
    // Another point is untouched by all of it.
    QCOMPARE(points.readState(QStringLiteral("outputs")), TReadState::NotRead);
}

// The clock is the block whose read meets the scenario, and the inputs are the bystander. Both
// default to Fresh, so a scenario lists only what it changes, and the inputs change only when an
// event reaches all points.
void TstPointStates::roadSetsTheStates_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<TReadState>("inputs");
    QTest::addColumn<TReadState>("clock");
    for (const char *s : {"answered", "refused", "timed out", "read again", "read again and answered",
                          "queue emptied", "link lost", "address changed", "port opened"}) {
        const QString name = QString::fromLatin1(s);
        TReadState inputs = TReadState::Fresh, clock = TReadState::Fresh;
        if (name == "refused") clock = TReadState::Refused;
        if (name == "timed out") clock = TReadState::Unanswered;
        if (name == "read again") clock = TReadState::Stale;
        // The inputs have no read pending and keep their value as stale. The clock was waiting for
        // an answer that will not come, so it ends as unanswered and its earlier value is gone.
        if (name == "queue emptied" || name == "link lost") inputs = TReadState::Stale, clock = TReadState::Unanswered;
        // After a change of address or of connection the old values may belong to another
        // controller, so both points start from nothing instead of going stale.
        if (name == "address changed" || name == "port opened") inputs = clock = TReadState::NotRead;
        QTest::newRow(s) << name << inputs << clock;
    }
}

// The inputs are answered first; then the clock's read meets the scenario.
void TstPointStates::roadSetsTheStates() {
    QFETCH(QString, scenario);
    QFETCH(TReadState, inputs);
    QFETCH(TReadState, clock);
    RoadFixture f(TProcessState::KindTR8LW, false, RoadFixture::Links::Fake);
    TPointStates &points = f.road->points();
    f.queued(*f.map.dataBind(TRegisterMap::KeyInputs));
    f.answerIn(RoadFixture::answer(FcReadDiscreteInputs, hex("05")));
    QCOMPARE(points.readState("inputs"), TReadState::Fresh);
    // The request is kept as the six bytes of the read itself, without the checksum.
    QCOMPARE(points.state("inputs").request, hex("010200200008"));
    // The clock is answered once before the scenario starts; otherwise there would be no value
    // that the second read could make stale.
    f.queued(*f.map.dataBind(TRegisterMap::KeyClock));
    f.answerIn(RoadFixture::answer(FcReadHoldingRegisters, hex("2405170930000005")));
    QCOMPARE(points.readState("clock"), TReadState::Fresh);

    // Queuing this second read is common to all scenarios, and it alone already turns the clock
    // stale, as two of the branches check.
    f.queued(*f.map.dataBind(TRegisterMap::KeyClock));
    if (scenario == "answered") {
        // The sixth byte differs from the first answer, 01 instead of 00, so the comparison below
        // shows that the new value replaced the old one.
        f.answerIn(RoadFixture::answer(FcReadHoldingRegisters, hex("2405170930010005")));
        QCOMPARE(points.state("clock").value, hex("2405170930010005"));
    } else if (scenario == "refused") {
        f.answerIn(refusal(FcReadHoldingRegisters, 2));
        QCOMPARE(points.state("clock").exception, quint8(2));
    } else if (scenario == "timed out") {
        // The send timer's slot is called directly, so the time-out is reached by counting ticks
        // and not by waiting.
        for (int tick = 0; tick < TDeviceRoad::TimeOutTicks; ++tick) f.road->TimerSendTimer();
    } else if (scenario == "read again") {
        // Queued, not answered yet: the previous value is the previous read's.
    } else if (scenario == "read again and answered") {
        QCOMPARE(points.readState("clock"), TReadState::Stale);
        f.answerIn(RoadFixture::answer(FcReadHoldingRegisters, hex("2405170930020005")));
    } else if (scenario == "queue emptied") {
        // One clock read is already pending, so these bring the total to MaxTimeOutsInARow + 1.
        // The limit can then be reached while a request is still waiting behind it.
        for (int i = 0; i < TDeviceRoad::MaxTimeOutsInARow; ++i) f.queued(*f.map.dataBind(TRegisterMap::KeyClock));
        // Allows three times the ticks that all the requests would need if each of them timed out
        // in turn.
        for (int tick = 0; tick < 3 * TDeviceRoad::TimeOutTicks * (TDeviceRoad::MaxTimeOutsInARow + 1); ++tick)
            f.road->TimerSendTimer();
        QVERIFY(f.queue().isEmpty());
    } else if (scenario == "link lost") {
        f.fakeSerial.lose();
    } else if (scenario == "address changed") {
        processState().setCurrentDevId(2);
    } else if (scenario == "port opened") {
        processState().setSerialMode(false);
    }
    QCOMPARE(points.readState("inputs"), inputs);
    QCOMPARE(points.readState("clock"), clock);
}

// The key is the block's start register in decimal and the frame shows it in hex: 106 is 00 6A and
// 4232 is 10 88. The block's length shapes its name, so four inputs give "DI-1…4". Logic commands
// are numbered from register 142 in steps of four, which makes key 154 number (154 - 142) / 4 + 1
// = 4.
void TstPointStates::refusalNamesTheBlock_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    const int tr8 = TProcessState::KindTR8LW, tr4 = TProcessState::KindTR4LW;
    QTest::newRow("outputs") << tr8 << 0 << "01 01 00 00 00 08" << "the outputs DO-1…8" << "输出 DO-1…8";
    QTest::newRow("inputs, four") << tr4 << 32 << "01 02 00 20 00 04" << "the inputs DI-1…4" << "输入 DI-1…4";
    QTest::newRow("clock") << tr8 << 106 << "01 03 00 6A 00 04" << "the clock" << "时钟";
    QTest::newRow("logic 4") << tr8 << 154 << "01 03 00 9A 00 04" << "logic command 4" << "逻辑命令 4";
    QTest::newRow("software version") << tr8 << 180 << "01 03 00 B4 00 01" << "the software version" << "软件版本";
    QTest::newRow("device name") << tr8 << 4232 << "01 03 10 88 00 10" << "the device name of the IO page"
                                 << "IO页的设备名称";
    QTest::newRow("voltages") << tr4 << 88 << "01 03 00 58 00 08" << "the voltage inputs" << "电压输入";
}

// A refusal is said as one, with the block's name and the exception's; it is
// neither "no answer" nor a start register in brackets. (The Chinese names are
// checked where the window's languages are: the CLI's tests.)
void TstPointStates::refusalNamesTheBlock() {
    QFETCH(int, kind);
    QFETCH(int, key);
    QFETCH(QString, frame);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    Q_UNUSED(chinese);
    RoadFixture f(kind, false, RoadFixture::Links::Fake);
    const TDataBind *binding = f.map.dataBind(quint16(key));
    QVERIFY(binding);
    // The refusal has to echo the function the block was read with: 1 for the outputs, 2 for the
    // inputs, 3 for the others listed above.
    const quint8 fc = binding->FunCodeR;
    f.queued(*binding);
    f.answerIn(refusal(fc, 2));
    // The whole list of warnings is compared, so a second message about the same refusal would
    // fail here too. Both placeholders are filled in one arg() call, which keeps a percent sign in
    // the first text from being taken for a marker.
    QCOMPARE(f.serialMessages(ltWarn),
             QStringList{QStringLiteral("Refused by the controller: %1 (exception 02, illegal data address) in answer to %2")
                             .arg(english, frame)});
    QCOMPARE(blockName(*binding), english);
    QCOMPARE(f.road->points().state(TPointStates::blockId(quint16(key))).state, TReadState::Refused);
    // The read's end has nothing to add: a refusal is no row "not read (no answer)".
    f.road->TimerSendTimer();
    // Still one warning after the tick, so the refused request was not reported a second time as a
    // time-out.
    QCOMPARE(f.serialMessages(ltWarn).size(), 1);
}

void TstPointStates::suspectAnswersAreStale() {
    RoadFixture f(TProcessState::KindTR8LW, false, RoadFixture::Links::Fake);
    processState().setCurrentDevId(1);
    f.road->QueryData(1);
    const TDataBind *head = f.queue().head();
    // The point's id and the register count are copied out before the answer is handed in, because
    // the queue may let go of the request once it is answered and head would then point nowhere.
    const QString first = TPointStates::pointId(*head);
    // Bytes 4 and 5 hold the register count, high byte first; 00 10 gives 16, and the answer then
    // needs 32 bytes. The casts to quint8 keep a byte above 0x7F from turning negative, and the
    // size check guards the indexing.
    const int count = head->ToSendBuf.size() >= 6 ? (quint8(head->ToSendBuf[4]) << 8 | quint8(head->ToSendBuf[5])) : 0;
    f.answerIn(RoadFixture::answer(FcReadHoldingRegisters, QByteArray(2 * count, 'A')));
    QCOMPARE(f.road->points().readState(first), TReadState::Fresh);
    // The value was just accepted as fresh; doubt about the answers downgrades it to stale
    // afterwards, without a new read.
    f.road->answersSuspect();
    QCOMPARE(f.road->points().readState(first), TReadState::Stale);
}

// Covers slow and fast serial lines and, in the last row, the network mode with the same baud text
// as the first.
void TstPointStates::stuckVerdictOutlastsTheLongestWait_data() {
    QTest::addColumn<QString>("baud");
    QTest::addColumn<bool>("serial");
    QTest::newRow("9600") << "9600" << true;
    QTest::newRow("115200") << "115200" << true;
    QTest::newRow("1200") << "1200" << true;
    QTest::newRow("network") << "9600" << false;
}

// Whatever the refresh interval, the queue counts as stuck only when its
// head has waited longer than any request can: its time-out ticks at the
// interval the send step set for it.
void TstPointStates::stuckVerdictOutlastsTheLongestWait() {
    QFETCH(QString, baud);
    QFETCH(bool, serial);
    RoadFixture f(TProcessState::KindTR8LW, false, RoadFixture::Links::Fake);
    processState().setSerialMode(serial);
    f.road->setBaudText(baud);
    // Mode, baud rate and refresh interval are set before the request is queued, since sending it
    // fixes the timer interval from which longestWait is computed.
    f.road->setRefreshInterval(1);
    f.queued(*f.map.dataBind(TRegisterMap::KeyDeviceName));
    const int longestWait = TDeviceRoad::TimeOutTicks * f.road->sendTimer().interval();
    QVERIFY2(f.road->refreshStuckAfterMs() > longestWait,
             qPrintable(QStringLiteral("%1 <= %2").arg(f.road->refreshStuckAfterMs()).arg(longestWait)));
    // Ten ticks of a 1 ms refresh are no verdict.
    f.road->setAutoRefresh(true);
    QSignalSpy off(f.road.get(), &TDeviceRoad::autoRefreshSwitchedOff);
    // The head of the queue is still unanswered during these ticks. Auto refresh must nevertheless
    // stay on, because the number of ticks alone says nothing about how long the head has waited.
    for (int tick = 0; tick < 20; ++tick) f.road->tmrRefreshTimer();
    QCOMPARE(off.count(), 0);
    f.road->setAutoRefresh(false);
}

QTEST_GUILESS_MAIN(TstPointStates)
#include "tst_point_states.moc"
