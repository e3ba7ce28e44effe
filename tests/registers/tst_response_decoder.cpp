/*
 * Drives the response decoder through a device road with fake links: a test queues requests, hands
 * in a received frame with answerIn, then compares the recorded events, the queue, the log
 * messages and the shared process state. In Modbus mode a request queued into an empty queue goes
 * out at once, and an accepted answer removes the head and sends the next request, so answers must
 * be fed in queue order. The process state and the resource strings belong to the whole process,
 * so init() resets them and a test sets its locale, port or link mode after that.
 */
#include <QSignalSpy>
#include <QAbstractItemModelTester>
#include <QTest>

#include "base/resource_strings.h"
#include "link/modbus_frame.h"
#include "registers/road_fixture.h"
#include "registers/search_results.h"

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Fills text up to size with zero bytes, the way a name answer carries a short name: "ZEQ" at size
// 32 becomes three letters and 29 zeros. A text longer than size would be cut.
QByteArray padded(const QByteArray &text, int size) {
    QByteArray out = text;
    out.resize(size, '\0');
    return out;
}

}  // namespace

// The decoder fed with answers while a request waits at the head of the
// queue: what each data type shows, the write effects, mismatches, the
// serial search's answers.
class TstResponseDecoder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so a port, link mode or
    // serial mode left by one row cannot reach the next. Locale 0 gives the English labels that
    // most expected strings contain.
    void init() {
        processState().reset();
        TResourceStrings::instance().setActiveLocale(0);
    }
    // init() runs ahead of a test, not after it, so the locale left by the last one is put back
    // here.
    void cleanupTestCase() { TResourceStrings::instance().setActiveLocale(0); }
    void showsByDataType_data();
    void showsByDataType();
    void outputCountFollowsTheKind_data();
    void outputCountFollowsTheKind();
    void labelLanguage_data();
    void labelLanguage();
    void progressOfAFullRead();
    void mismatchedFunctionCode_data();
    void mismatchedFunctionCode();
    void frameBeforeAnythingWasSent();
    void frameWithAnEmptyQueue();
    void writeEchoes();
    void searchAnswers();
};

void TstResponseDecoder::showsByDataType_data() {
    QTest::addColumn<QString>("source");  // "key:N" a dictionary entry, else a grid row's name
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("shown");

    // Each hex digit after the leading zero is one part of the version: 0123 reads as V1.2.3.
    QTest::newRow("software version") << "key:180" << hex("0123")
                                      << QStringList{"sw MCU Software Version:V1.2.3"};
    // Two parts are expected here: 0210 gives V2.1, without the last digit.
    QTest::newRow("hardware version") << "key:181" << hex("0210") << QStringList{"hw MCU Hardware Version:V2.1"};
    // The digits are read as they stand, not converted from hex: 24 05 17 09 30 00 is 2024-05-17
    // 09:30:00. The last of the eight bytes gives the 5.
    QTest::newRow("clock") << "key:106" << hex("2405170930000005") << QStringList{"clock 2024-05-17 09:30:00 5"};
    QTest::newRow("logic command") << "key:146" << hex("2102030000050006")
                                   << QStringList{"logic 146 2102030000050006"};
    QTest::newRow("inputs") << "key:32" << hex("05") << QStringList{"inputs 05"};
    // The 4 is not in the answer: it is the number of outputs of the kind the fixture is built
    // with, TR4LW.
    QTest::newRow("outputs") << "key:0" << hex("0A") << QStringList{"outputs 0A 4"};
    // The values are 16-bit words, high byte first: 04D2 is 1234 and 0237 is 567. The expected
    // event names the first two of the eight words.
    QTest::newRow("temperatures") << "key:80" << hex("04D20237000000000000000000000000")
                                  << QStringList{"analog 80 1234 567"};
    QTest::newRow("voltages") << "key:88" << hex("0FA01388000000000000000000000000")
                              << QStringList{"analog 88 4000 5000"};
    QTest::newRow("device name label") << "key:4232" << padded("ZEQ-TR4-LW", 32)
                                       << QStringList{"name Dev Name:ZEQ-TR4-LW"};
    // The byte FF cannot occur in UTF-8, so the name becomes empty while its label is still shown.
    // With 2 bytes instead of 32 the frame is no answer to the request, so this row is checked
    // through the direct call of show().
    QTest::newRow("device name label, not UTF-8") << "key:4232" << hex("41FF") << QStringList{"name Dev Name:"};
    QTest::newRow("command register shows nothing") << "key:179" << hex("0001") << QStringList{};
    QTest::newRow("text row") << "cxMultiEditorRowDevname" << padded("继电器-1", 32)
                              << QStringList{"cell cxMultiEditorRowDevname 0 继电器-1"};
    // E7BB is the start of a three-byte character that the zero cuts off. The cell is still
    // written, with an empty text.
    QTest::newRow("text row, not UTF-8") << "cxMultiEditorRowDevname" << hex("E7BB00")
                                         << QStringList{"cell cxMultiEditorRowDevname 0 "};
    QTest::newRow("number row") << "cxMultiEditorRowmodbusaddr" << hex("00FD")
                                << QStringList{"cell cxMultiEditorRowmodbusaddr 0 253"};
    QTest::newRow("address row") << "cxMultiEditorRowWanIP" << hex("C0A80132")
                                 << QStringList{"cell cxMultiEditorRowWanIP 0 192.168.1.50"};
    // 0102 must give 2; reading the whole word would give 258.
    QTest::newRow("choice row: the low byte") << "cxMultiEditorRow485mode" << hex("0102")
                                              << QStringList{"cell cxMultiEditorRow485mode 0 2"};
    // The first three bytes are the baud rate, 002580 = 9600. The fourth, 1B, holds parity, data
    // bits and stop bits together, which go to columns 1 to 3.
    QTest::newRow("serial settings row") << "cxMultiEditorRow485Param" << hex("0025801B")
                                         << QStringList{"cell cxMultiEditorRow485Param 0 9600",
                                                        "cell cxMultiEditorRow485Param 1 EVEN",
                                                        "cell cxMultiEditorRow485Param 2 8",
                                                        "cell cxMultiEditorRow485Param 3 1"};
    // With 28 as the last byte no event is expected for column 1, so the parity cell is left as it
    // was while the other three columns are still set.
    QTest::newRow("serial settings row, mark parity left") << "cxMultiEditorRow485Param" << hex("00258028")
                                                           << QStringList{"cell cxMultiEditorRow485Param 0 9600",
                                                                          "cell cxMultiEditorRow485Param 2 5",
                                                                          "cell cxMultiEditorRow485Param 3 1"};
    QTest::newRow("calibration row") << "cxMultiEditorRowtemperatureCalibration" << hex("03E80005")
                                     << QStringList{"cell cxMultiEditorRowtemperatureCalibration 0 1000",
                                                    "cell cxMultiEditorRowtemperatureCalibration 1 5"};
    // 70E3 is 28899. Besides filling the cell, the value read becomes the TCP server port, which
    // the second event records.
    QTest::newRow("listening port row") << "cxMultiEditorRowtcpMonitor" << hex("70E3")
                                        << QStringList{"cell cxMultiEditorRowtcpMonitor 0 28899", "port 28899"};

    // Answers too short for their type show nothing and read nothing past Value.
    QTest::newRow("short: software version") << "key:180" << hex("01") << QStringList{};
    // Seven of the eight clock bytes: one missing byte is enough to show nothing.
    QTest::newRow("short: clock") << "key:106" << hex("24051709300000") << QStringList{};
    QTest::newRow("short: logic command") << "key:142" << hex("21020300000500") << QStringList{};
    QTest::newRow("short: inputs") << "key:32" << QByteArray() << QStringList{};
    QTest::newRow("short: outputs") << "key:0" << QByteArray() << QStringList{};
    QTest::newRow("short: analog block") << "key:80" << hex("04D202") << QStringList{};
    QTest::newRow("short: number") << "cxMultiEditorRowmodbusaddr" << hex("01") << QStringList{};
    QTest::newRow("short: address") << "cxMultiEditorRowWanIP" << hex("C0A801") << QStringList{};
    QTest::newRow("short: choice") << "cxMultiEditorRow485mode" << hex("01") << QStringList{};
    // The baud rate is complete and only the settings byte is missing, yet no column may be set,
    // not even the baud rate.
    QTest::newRow("short: serial settings") << "cxMultiEditorRow485Param" << hex("002580") << QStringList{};
    QTest::newRow("short: calibration") << "cxMultiEditorRowtemperatureCalibration" << hex("03E800")
                                        << QStringList{};
    QTest::newRow("short: listening port") << "cxMultiEditorRowtcpMonitor" << hex("70") << QStringList{};
}

// Queues the same request twice and answers the first. TResponseDecoder::answers() then picks the
// path to check: a frame that fits goes through the road and moves the queue on, one that does not
// fit leaves the queue alone and is given to show() directly.
void TstResponseDecoder::showsByDataType() {
    QFETCH(QString, source);
    QFETCH(QByteArray, value);
    QFETCH(QStringList, shown);
    RoadFixture f(TProcessState::KindTR4LW, false, RoadFixture::Links::Fake);
    // mid(4) strips the "key:" prefix, so "key:80" looks up entry 80; any other source is the name
    // of a grid row, whose own binding is used.
    const TDataBind *binding = source.startsWith("key:") ? f.map.dataBind(quint16(source.mid(4).toUInt()))
                                                         : f.grid.row(source)->binding();
    QVERIFY(binding);
    const quint16 portBefore = processState().tcpServerPort();
    // Taking the function code from the queued request leaves the length as what decides whether
    // the answer fits.
    const quint8 funCode = f.queued(*binding)->FunCodeR;
    // A second request waits behind it, not sent yet.
    f.queued(*binding);
    QCOMPARE(f.fakeSerial.sent.size(), 1);
    QSignalSpy progress(f.road.get(), &TDeviceRoad::progressChanged);
    const TrModbusRtuRcv rcv = RoadFixture::answer(funCode, value);
    // A copy, because the head leaves the queue when its answer is accepted and the request is
    // still needed afterwards.
    const TDataBind request = *f.queue().head();
    f.answerIn(rcv);
    if (!TResponseDecoder::answers(request, rcv)) {
        // Not the length the request asked for: no answer to it, nothing
        // shown, the request waits on. Handed to the decoder all the same, it
        // reads nothing past what came.
        QVERIFY(f.events.isEmpty());
        QCOMPARE(progress.count(), 0);
        QCOMPARE(f.queue().count(), 2);
        f.decoder().show(request, rcv);
        QCOMPARE(f.events, shown);
        QCOMPARE(processState().tcpServerPort(), portBefore);
        return;
    }

    QCOMPARE(f.events, shown);
    QCOMPARE(progress.count(), 1);
    // Shown or not, the request is done with and the next one went out at once.
    QCOMPARE(f.queue().count(), 1);
    QCOMPARE(f.queue().head()->Status, TOrderStatus::osWaitResult);
    QCOMPARE(f.fakeSerial.sent.size(), 2);
    // The port is shared state, so a row that does not expect the port event must leave it
    // untouched.
    if (!shown.contains("port 28899")) QCOMPARE(processState().tcpServerPort(), portBefore);
    else QCOMPARE(processState().tcpServerPort(), quint16(28899));
}

void TstResponseDecoder::outputCountFollowsTheKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("TR8-LW") << int(TProcessState::KindTR8LW) << "outputs 0A 8";
    QTest::newRow("TR8-LC") << int(TProcessState::KindTR8LC) << "outputs 0A 8";
    QTest::newRow("TR4-LC") << int(TProcessState::KindTR4LC) << "outputs 0A 4";
}

// The same byte 0A is answered for each kind, so a different count in the event can come only from
// the kind set in the fixture.
void TstResponseDecoder::outputCountFollowsTheKind() {
    QFETCH(int, kind);
    QFETCH(QString, shown);
    RoadFixture f(kind, false, RoadFixture::Links::Fake);
    f.queued(*f.map.dataBind(TRegisterMap::KeyOutputs));
    f.answerIn(RoadFixture::answer(1, hex("0A")));
    QCOMPARE(f.events, QStringList{shown});
}

// Locales 0 and 1033 expect the same English labels, 2052 the Chinese ones. For 1031 no event is
// expected at all, not even a value without its label.
void TstResponseDecoder::labelLanguage_data() {
    QTest::addColumn<int>("locale");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("none") << 0
                          << QStringList{"sw MCU Software Version:V1.2.3", "hw MCU Hardware Version:V2.1",
                                         "name Dev Name:ZEQ"};
    QTest::newRow("English") << 1033
                             << QStringList{"sw MCU Software Version:V1.2.3", "hw MCU Hardware Version:V2.1",
                                            "name Dev Name:ZEQ"};
    QTest::newRow("Chinese") << 2052
                             << QStringList{"sw MCU软件版本:V1.2.3", "hw MCU硬件版本:V2.1", "name 设备名称:ZEQ"};
    QTest::newRow("other: labels left") << 1031 << QStringList{};
}

// The three requests are answered in the order they were queued, since a frame is compared with
// the head. The queue must end up empty for locale 1031 too: an answer that shows nothing still
// completes its request.
void TstResponseDecoder::labelLanguage() {
    QFETCH(int, locale);
    QFETCH(QStringList, shown);
    TResourceStrings::instance().setActiveLocale(locale);
    RoadFixture f(TProcessState::KindTR8LW, false, RoadFixture::Links::Fake);
    f.queued(*f.map.dataBind(TRegisterMap::KeySoftwareVersion));
    f.queued(*f.map.dataBind(TRegisterMap::KeyHardwareVersion));
    f.queued(*f.map.dataBind(TRegisterMap::KeyDeviceName));
    f.answerIn(RoadFixture::answer(3, hex("0123")));
    f.answerIn(RoadFixture::answer(3, hex("0210")));
    f.answerIn(RoadFixture::answer(3, padded("ZEQ", 32)));
    QCOMPARE(f.events, shown);
    QVERIFY(f.queue().isEmpty());
}

void TstResponseDecoder::progressOfAFullRead() {
    RoadFixture f(TProcessState::KindTR4LW, false, RoadFixture::Links::Fake);
    // Queue 48 reads, as many as a full read of this kind is counted with,
    // while the firmware has the line (the send step leaves the queue alone);
    // then the first goes out.
    const TDataBind &name = *f.map.dataBind(TRegisterMap::KeyDeviceName);
    processState().setLinkMode(TProcessState::LinkBootPrompt);
    for (int i = 0; i < kFullReadAnswersTR4LW; ++i) f.queued(name);
    processState().setLinkMode(TProcessState::LinkModbus);
    // This tick sends the head. An answer that meets a head not sent yet is ignored, as
    // frameBeforeAnythingWasSent() checks, and no progress would be reported.
    f.road->TimerSendTimer();
    QSignalSpy progress(f.road.get(), &TDeviceRoad::progressChanged);
    f.answerIn(RoadFixture::answer(3, padded("A", 32)));
    QCOMPARE(progress.count(), 1);
    // One answer out of 48 is 100 / 48 = 2.08 percent, reported as 2.
    QCOMPARE(progress.at(0).at(0).toInt(), 2);
    // A write's echo moves no progress.
    f.road->clearQueue();
    // Address 01, function 06, register 00B3 = 179, which is the command register's key, and the
    // value 0001.
    f.queued(*f.map.dataBind(TRegisterMap::KeyCommand), TOpera::TWrite, hex("010600B30001"));
    f.answerIn(RoadFixture::answer(6, hex("00B300")));
    QCOMPARE(progress.count(), 1);
}

// The request reads the device name from address 1 with function 3 and expects 32 bytes. The rows
// vary the function, the address or the length; 0x83 is function 3 with the exception bit 0x80
// set.
void TstResponseDecoder::mismatchedFunctionCode_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<int>("funCode");
    QTest::addColumn<int>("devId");
    QTest::addColumn<int>("dataBytes");
    QTest::newRow("exception, serial") << true << 0x83 << 1 << 0;
    QTest::newRow("exception, network") << false << 0x83 << 1 << 0;
    QTest::newRow("exception from another address") << true << 0x83 << 2 << 0;
    QTest::newRow("another function") << true << 0x01 << 1 << 32;
    QTest::newRow("another address") << true << 0x03 << 2 << 32;
    QTest::newRow("another length") << false << 0x03 << 1 << 30;
}

// An exception answer to the request ends it with a message naming the
// request, its row and the exception; any other frame is dropped with a word
// and the request waits on for its own answer.
void TstResponseDecoder::mismatchedFunctionCode() {
    QFETCH(bool, serial);
    QFETCH(int, funCode);
    QFETCH(int, devId);
    QFETCH(int, dataBytes);
    RoadFixture f(TProcessState::KindTR8LW, false, RoadFixture::Links::Fake);
    processState().setSerialMode(serial);
    const TDataBind &name = *f.map.dataBind(TRegisterMap::KeyDeviceName);
    f.queued(name);
    f.queued(name);            // queuing is no tick
    f.road->TimerSendTimer();  // a tick: the head has waited one
    f.road->TimerSendTimer();  // and two
    // Two ticks are one short of a time-out, so the request is still alive when the frame comes
    // and a warning seen later stems from the frame.
    QCOMPARE(f.queue().head()->FailCount, 2);
    TrModbusRtuRcv rcv = RoadFixture::answer(quint8(funCode), QByteArray(dataBytes, 'A'), quint8(devId));
    // An exception sent by address 2 does not belong to this request, so it is expected to be
    // treated like the other mismatched frames.
    const bool exception = funCode & FcExceptionBit && devId == 1;
    if (funCode & FcExceptionBit) rcv.exceptionCode = 2;
    // Built before answerIn, because an exception removes the head from which the text is made.
    // For the other frames only the part before the first placeholder is compared, as the rest is
    // filled in at run time.
    const QString expected = exception ? TResponseDecoder::exceptionText(*f.queue().head(), 2)
                                       : resStr(QStringLiteral("resAnswerWrongLength")).section('%', 0, 0);
    f.answerIn(rcv);
    // The serial mode decides which of the two logs receives the warning.
    const QStringList warnings = serial ? f.serialMessages(ltWarn) : f.mainMessages(ltWarn);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].startsWith(expected), qPrintable(warnings[0]));
    QVERIFY(f.events.isEmpty());
    QCOMPARE(f.road->timeOutCount(), 0);
    QVERIFY(!f.serialMessages(ltWarn).join(' ').contains("数据超时"));
    if (exception) {
        // Dropped without a time-out; the next request waits for the next tick.
        QVERIFY(warnings[0].contains(QStringLiteral("02")));
        QCOMPARE(f.queue().count(), 1);
        QCOMPARE(f.queue().head()->Status, TOrderStatus::osUnExecuted);
    } else {
        // Still waiting for its own answer, which then lands.
        QCOMPARE(f.queue().count(), 2);
        QCOMPARE(f.queue().head()->Status, TOrderStatus::osWaitResult);
        f.answerIn(RoadFixture::answer(3, QByteArray(32, 'A')));
        QCOMPARE(f.queue().count(), 1);
    }
}

// The frame handed in below would fit the second request, function 2 with one byte for eight
// inputs, as a late reply to the first one would. It must be ignored because the second request
// has not been sent.
void TstResponseDecoder::frameBeforeAnythingWasSent() {
    RoadFixture f(TProcessState::KindTR8LW, false, RoadFixture::Links::Fake);
    // One time-out has been counted: three ticks without an answer (queuing
    // the second request is no tick). The next request waits for the next
    // tick.
    f.queued(*f.map.dataBind(TRegisterMap::KeyInputs));
    f.queued(*f.map.dataBind(TRegisterMap::KeyInputs));
    for (int tick = 0; tick < TDeviceRoad::TimeOutTicks; ++tick) f.road->TimerSendTimer();
    QCOMPARE(f.road->timeOutCount(), 1);
    QCOMPARE(f.queue().count(), 1);
    // The time-out removed the first request but did not send the second, so the count of sent
    // frames stays at 1.
    QCOMPARE(f.fakeSerial.sent.size(), 1);

    // A frame while the head has not been sent yet: ignored, but it counts as
    // a sign of life.
    f.answerIn(RoadFixture::answer(2, hex("01")));
    QVERIFY(f.events.isEmpty());
    QCOMPARE(f.queue().count(), 1);
    QCOMPARE(f.queue().head()->Status, TOrderStatus::osUnExecuted);
    QCOMPARE(f.road->timeOutCount(), 0);
}

// Without a request there is nothing to compare the frame with, so it is dropped without the
// warning that a mismatched frame gets.
void TstResponseDecoder::frameWithAnEmptyQueue() {
    RoadFixture f(TProcessState::KindTR8LW, false, RoadFixture::Links::Fake);
    f.answerIn(RoadFixture::answer(2, hex("01")));
    QVERIFY(f.events.isEmpty());
    QVERIFY(f.serialMessages(ltWarn).isEmpty());
}

void TstResponseDecoder::writeEchoes() {
    RoadFixture f(TProcessState::KindTR8LW, false, RoadFixture::Links::Fake);
    const TDataBind &outputs = *f.map.dataBind(TRegisterMap::KeyOutputs);
    // Output 2 switched on: the echo settles its switch.
    f.queued(outputs, TOpera::TWrite, hex("01050001FF00"));
    // Address 01, function 05, coil 0001, which is output 2 as coils count from zero, and FF00 for
    // on. The checksum is added on sending, so queued frames are written without it.
    QCOMPARE(f.fakeSerial.sent, QList<QByteArray>{appendCrc(hex("01050001FF00"))});
    // Behind it a read, sent as soon as the write is done.
    f.queued(*f.map.dataBind(TRegisterMap::KeyInputs));
    // The echo 01 05 00 01 FF 00 is given as its function code 5 and the bytes after the third
    // one, 01 FF 00.
    f.answerIn(RoadFixture::answer(5, hex("01FF00")));
    QCOMPARE(f.events, QStringList{"echo 01050001FF00 5"});
    QCOMPARE(f.queue().count(), 1);
    QCOMPARE(f.queue().head()->Status, TOrderStatus::osWaitResult);
    // Function 02, starting at 0020 = 32, the key of the inputs, for 0008 inputs.
    QCOMPARE(f.fakeSerial.sent.last(), appendCrc(hex("010200200008")));
    // The inputs read is still waiting for its answer and would keep the port write below from
    // being the head.
    f.road->clearQueue();

    // The listening port written: it becomes the TCP server port.
    f.events.clear();
    TParamGridRow *portRow = f.grid.row("cxMultiEditorRowtcpMonitor");
    // Function 10 (16), register 1076, one register, two data bytes, and the value 70E3 = 28899.
    f.queued(*portRow->binding(), TOpera::TWrite, hex("0110107600010270E3"));
    // This echo confirms the register and the count but carries no value, so the new port can come
    // only from the frame of the waiting request.
    f.answerIn(RoadFixture::answer(16, hex("760001")));
    QCOMPARE(f.events, QStringList{"port 28899"});
    QCOMPARE(processState().tcpServerPort(), quint16(28899));
    // A write is not shown again: the cell keeps what the operator typed.
    QVERIFY(f.eventsOf("cell").isEmpty());

    // A frame too short to hold the port changes nothing.
    f.events.clear();
    processState().setTcpServerPort(502);
    // This frame ends after the register count, with neither byte count nor value. The echo must
    // still complete the request, while port 502 stays.
    f.queued(*portRow->binding(), TOpera::TWrite, hex("011010760001"));
    f.answerIn(RoadFixture::answer(16, hex("760001")));
    QVERIFY(f.events.isEmpty());
    QCOMPARE(processState().tcpServerPort(), quint16(502));
    QVERIFY(f.queue().isEmpty());
}

// No request is queued here: in search mode a frame is judged by itself. Function 3 with 32 bytes
// counts as a name answer, and the address in the frame tells which device sent it.
void TstResponseDecoder::searchAnswers() {
    RoadFixture f(TProcessState::KindTR4LW, false, RoadFixture::Links::Fake);
    processState().setLinkMode(TProcessState::LinkSearch);
    QSignalSpy count(f.road.get(), &TDeviceRoad::deviceCountTextChanged);
    const TSearchResultsModel &results = f.road->searchResults();
    // Checks the model's own consistency whenever rows change and reports a breach as a test
    // failure.
    QAbstractItemModelTester tester(&f.road->searchResults(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto nameAnswer = [](quint8 devId, const QByteArray &name) {
        return RoadFixture::answer(3, padded(name, 32), devId);
    };
    f.answerIn(nameAnswer(5, "ZEQ-A"));
    f.answerIn(nameAnswer(5, "ZEQ-A"));  // the same address again: one row
    // This name fills all 32 bytes, so no zero byte marks its end.
    f.answerIn(nameAnswer(6, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"));
    // The name is not valid UTF-8 and comes out empty, but address 7 still gets its row.
    f.answerIn(RoadFixture::answer(3, hex("41FF") + QByteArray(30, '\0'), 7));
    // Not a name answer: ignored.
    f.answerIn(RoadFixture::answer(3, QByteArray(30, 'x'), 8));
    f.answerIn(RoadFixture::answer(4, padded("X", 32), 9));
    QCOMPARE(results.rowCount(), 3);
    QCOMPARE(results.rows()[0].DevID, 5);
    QCOMPARE(results.rows()[0].DevName, "ZEQ-A");
    QCOMPARE(results.rows()[1].DevName.size(), qsizetype(TSearchResultsModel::DevNameSize));
    QCOMPARE(results.rows()[2].DevID, 7);
    QCOMPARE(results.rows()[2].DevName, QString());
    // One signal for each new row: the repeated address 5 and the two ignored frames give none.
    QCOMPARE(count.count(), 3);
    QCOMPARE(count.last().at(0).toString(), "3");
    QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkSearch));
    QVERIFY(f.events.isEmpty());

    // The last address's answer ends the search mode.
    f.answerIn(nameAnswer(253, "LAST"));
    // The answer from 253 does both: it is added as the fourth row and switches the link back to
    // Modbus.
    QCOMPARE(results.rowCount(), 4);
    QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkModbus));
}

// Runs the tests on a core application without a GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TstResponseDecoder)
#include "tst_response_decoder.moc"
