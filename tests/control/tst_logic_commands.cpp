/*
 * Checks how a logic row turns its condition, input, threshold, output and action into an
 * eight-byte command, and how such a command, once read, sets the row again. The cases work on a
 * single TFrameLogicCmd or on a row of a built TLogicPanelModel, which passes the row's write
 * requests on. Signal spies catch the requests, so each key and frame is read from the signal
 * arguments. The tick, the readiness check and the chosen condition decide together what a click
 * on Set does. The device id comes from the process state that all rows share.
 */
#include <QSignalSpy>
#include <QTest>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/frame_logic_cmd.h"
#include "control/logic_lists.h"
#include "control/logic_panel_model.h"
#include "control/number_text.h"

using R = TFrameLogicCmd;

namespace {
// Turns the spaced byte text of the tables into raw bytes for decode, so "50 01" becomes the two
// bytes 0x50 and 0x01.
QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
// The reverse of hex. toHex gives lower case, so the upper-casing is needed for comparing as text
// with the tables.
QByteArray spaced(const QByteArray &bytes) { return bytes.toHex(' ').toUpper(); }
}  // namespace

// Qt Test runs the private slots as cases, apart from init and the _data slots. A _data slot fills
// the table for the slot of the same name, which then runs once per row, so the two names must
// match.
class TstLogicCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and again before each data row. The expected frames begin
    // with 01 because the device id is set here, after the reset.
    void init() {
        processState().reset();
        processState().setCurrentDevId(1);
    }
    void listsPerKind();
    void conditionChangeRule_data();
    void conditionChangeRule();
    void enableBoxRule();
    void untickNotReadyKeepsControls();
    void setExamples_data();
    void setExamples();
    void setRefusals_data();
    void setRefusals();
    void setIgnoredOrNotReady();
    void decodeExample();
    void decodeShowsUntickedWithoutWriting_data();
    void decodeShowsUntickedWithoutWriting();
    void decodeOtherConditionsAndInputs();
    void roundTrip_data();
    void roundTrip();
    void thresholdTextsRoundTrip();
    void panelModel();
};

// The first argument is the row number, the second the product kind. The row number fixes name and
// key: keys start at 142 and step by four, so row 7 gets 142 + 4 * 7 = 170. The kind fixes the
// lists: 11 has eight outputs and three conditions, 14 has four outputs and five conditions, the
// two threshold conditions being the extra ones.
void TstLogicCommands::listsPerKind() {
    R eight(0, 11);
    QCOMPARE(eight.objectName(), QStringLiteral("C0"));
    QCOMPARE(eight.key(), quint16(142));
    QCOMPARE(eight.conditionItems(), (QStringList{QStringLiteral("Forward direction output follow"),
                                                  resStr("resFrameConditionItems1"),
                                                  resStr("resFrameConditionItems4")}));
    QCOMPARE(eight.outputItems().size(), 8);
    QCOMPARE(eight.outputItems().last(), QStringLiteral("DO-8"));
    QCOMPARE(eight.actionItems(), (QStringList{"Disconnect", "Close", "Reversal"}));
    QCOMPARE(eight.buttonCaption(), QStringLiteral("Set"));
    QVERIFY(!eight.enableChecked());
    QVERIFY(!eight.conditionEnabled() && !eight.inputEnabled() && !eight.outputEnabled());
    QVERIFY(!eight.actionEnabled() && !eight.thresholdEnabled() && !eight.reservedEnabled());

    R four(7, 14);
    QCOMPARE(four.objectName(), QStringLiteral("C7"));
    QCOMPARE(four.key(), quint16(170));
    QCOMPARE(four.conditionItems().size(), 5);
    QCOMPARE(four.conditionItems()[2], QStringLiteral("Greater than or equal to the threshold action"));
    QCOMPARE(four.outputItems(), (QStringList{"DO-1", "DO-2", "DO-3", "DO-4"}));

    // A kind without lists still gives one empty entry, not an empty list.
    R unknown(0, 0);
    QCOMPARE(unknown.conditionItems(), QStringList{QString()});
}

// The same index means different things per kind: 2 is the button condition on 11 but the first
// threshold condition on 13. Code that reads an index has to look at the kind first.
void TstLogicCommands::conditionChangeRule_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("condition");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<bool>("action");
    QTest::addColumn<bool>("threshold");
    const QStringList di8{"DI-1", "DI-2", "DI-3", "DI-4", "DI-5", "DI-6", "DI-7", "DI-8"};
    const QStringList di4{"DI-1", "DI-2", "DI-3", "DI-4"};
    QTest::newRow("11 forward") << 11 << 0 << di8 << false << false;
    QTest::newRow("12 backward") << 12 << 1 << di8 << false << false;
    QTest::newRow("11 button") << 11 << 2
                               << QStringList{"Button1", "Button2", "Button3", "Button4", "Button5", "Button6",
                                              "Button7", "Button8"}
                               << true << false;
    QTest::newRow("13 forward") << 13 << 0 << di4 << false << false;
    QTest::newRow("13 greater") << 13 << 2
                                << QStringList{"temperature", "voltage1", "voltage2", "electricity1", "electricity2"}
                                << true << true;
    QTest::newRow("14 less") << 14 << 3
                             << QStringList{"temperature", "voltage1", "voltage2", "electricity1", "electricity2"}
                             << true << true;
    QTest::newRow("14 button") << 14 << 4 << QStringList{"Button1", "Button2", "Button3", "Button4"} << true << false;
}

// Choosing a condition refills the input list and drops the earlier choice, so an input of the old
// list cannot be carried into the new one. The action list is enabled for button and threshold
// conditions, the threshold only for threshold conditions.
void TstLogicCommands::conditionChangeRule() {
    QFETCH(int, kind);
    QFETCH(int, condition);
    QFETCH(QStringList, inputs);
    QFETCH(bool, action);
    QFETCH(bool, threshold);
    R row(0, kind);
    row.setEnableChecked(true);
    // Differs from the expected "0", so the check below proves that the text was really reset.
    row.setInputText(QStringLiteral("something"));
    row.setConditionIndex(condition);
    QCOMPARE(row.inputItems(), inputs);
    QCOMPARE(row.inputText(), QStringLiteral("0"));
    QCOMPARE(row.inputIndex(), -1);
    QCOMPARE(row.actionEnabled(), action);
    QCOMPARE(row.thresholdEnabled(), threshold);
}

void TstLogicCommands::enableBoxRule() {
    R row(0, 13);
    QSignalSpy writes(&row, &R::writeRequested);
    row.setEnableChecked(true);
    QVERIFY(row.conditionEnabled() && row.inputEnabled() && row.outputEnabled());
    // No condition chosen yet: action list and threshold enabled.
    QVERIFY(row.actionEnabled());
    QVERIFY(row.thresholdEnabled());
    row.setConditionIndex(0);
    QVERIFY(!row.actionEnabled());
    QVERIFY(!row.thresholdEnabled());

    // Unticking is a command in itself: it writes eight zero bytes to the row's key at once,
    // without a click on Set. The count of 1 covers the whole sequence, so ticking and choosing a
    // condition wrote nothing.
    row.setEnableChecked(false);
    QVERIFY(!row.conditionEnabled() && !row.inputEnabled() && !row.outputEnabled());
    QVERIFY(!row.actionEnabled() && !row.thresholdEnabled());
    QCOMPARE(writes.count(), 1);
    QCOMPARE(writes[0][0].toInt(), 142);
    // 01 is the device id, 10 the Modbus function that writes several registers, 00 8E the first
    // register (142), 00 04 the register count and 08 the byte count. The data follows, and the
    // frame in the signal carries no CRC.
    QCOMPARE(spaced(writes[0][1].toByteArray()), QByteArray("01 10 00 8E 00 04 08 00 00 00 00 00 00 00 00"));

    // Ticked again with a follow condition: the action list stays off; on an
    // eight-channel kind the threshold is never touched.
    R eight(1, 11);
    // The condition is chosen while the row is still unticked, so the tick has to apply the rule
    // for a condition that is already there.
    eight.setConditionIndex(1);
    eight.setEnableChecked(true);
    QVERIFY(!eight.actionEnabled());
    QVERIFY(!eight.thresholdEnabled());
}

// A failed readiness check holds back the erasing write but not the change of the box. The row
// then shows as unticked while its lists stay enabled, unlike the normal untick in enableBoxRule.
void TstLogicCommands::untickNotReadyKeepsControls() {
    R row(3, 11);
    row.setEnableChecked(true);
    // Installed after the tick, so the untick is the only step it can affect. A row without a
    // check, as in the tests above, counts as ready.
    row.setReadinessCheck([] { return false; });
    QSignalSpy writes(&row, &R::writeRequested);
    row.setEnableChecked(false);
    QVERIFY(!row.enableChecked());
    QVERIFY(row.conditionEnabled() && row.inputEnabled() && row.outputEnabled());
    QCOMPARE(writes.count(), 0);
}

// The last eight bytes of a frame are input, output, action and condition, then threshold and
// reserved as words with the high byte first. In hex, inputs start at 20 for DI and 30 for
// buttons; 50 is temperature, 58 and 59 the voltages, 60 and 61 the currents. Output is the list
// index, action the index plus one. Conditions are 01 and 02 for follow, 03 and 04 for threshold,
// FF for a button.
void TstLogicCommands::setExamples_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("condition");
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("reserved");
    QTest::addColumn<QByteArray>("frame");
    // Temperatures are stored in hundredths with an offset of 10000: 25.5 * 100 + 10000 = 12550 =
    // 0x3106. The offset keeps values down to -100 from going negative.
    QTest::newRow("13 temperature >= 25.5, DO-2 close")
        << 13 << 0 << 2 << 0 << "25.5" << 1 << 1 << "" << QByteArray("01 10 00 8E 00 04 08 50 01 02 03 31 06 00 00");
    // A follow condition goes out with action 01 although no action is chosen. Row 2 has the key
    // 142 + 4 * 2 = 150 = 0x96.
    QTest::newRow("11 command 2 follow DI-3 to DO-8")
        << 11 << 2 << 0 << 2 << "" << 7 << -1 << "" << QByteArray("01 10 00 96 00 04 08 22 07 01 01 00 00 00 00");
    QTest::newRow("14 Button2 reverses DO-4")
        << 14 << 7 << 4 << 1 << "" << 3 << 2 << "" << QByteArray("01 10 00 AA 00 04 08 31 03 03 FF 00 00 00 00");
    // The lower limit itself is allowed and gives -100 * 100 + 10000 = 0, so a zero threshold can
    // be a real value.
    QTest::newRow("13 temperature -100 accepted as 0")
        << 13 << 1 << 3 << 0 << "-100" << 0 << 0 << "" << QByteArray("01 10 00 92 00 04 08 50 00 01 04 00 00 00 00");
    QTest::newRow("13 voltage2 10 V") << 13 << 1 << 2 << 2 << "10" << 0 << 0 << ""
                                      << QByteArray("01 10 00 92 00 04 08 59 00 01 03 27 10 00 00");
    // In binary floating point 1.005 * 1000 comes out just under 1005, so plain truncation would
    // send 1004 instead of 0x03ED.
    QTest::newRow("14 current1 1.005 mA, decimal noise forgiven")
        << 14 << 1 << 2 << 3 << "1.005" << 0 << 0 << "" << QByteArray("01 10 00 92 00 04 08 60 00 01 03 03 ED 00 00");
    // Currents and voltages are stored in thousandths without an offset: 20 * 1000 = 0x4E20. The
    // reserved text is read as decimal, 4660 = 0x1234.
    QTest::newRow("14 current2 20 mA, reserved kept") << 14 << 1 << 3 << 4 << "20" << 3 << 2 << "4660"
                                                      << QByteArray("01 10 00 92 00 04 08 61 03 03 04 4E 20 12 34");
    // Lists without a choice are not refused under a follow condition: input and output go out as
    // 00, the action as 01. A reserved text that is no number goes out as 0.
    QTest::newRow("12 backward follow, nothing chosen as input")
        << 12 << 0 << 1 << -1 << "" << -1 << -1 << "x" << QByteArray("01 10 00 8E 00 04 08 00 00 01 02 00 00 00 00");
    // A missing condition is not refused either and is sent as code 00.
    QTest::newRow("11 no condition chosen") << 11 << 0 << -1 << -1 << "" << 4 << 0 << ""
                                            << QByteArray("01 10 00 8E 00 04 08 00 04 01 00 00 00 00 00");
}

// Goes through a panel and not a lone row, so it also shows that a row's write reaches the panel's
// signal with the row's key.
void TstLogicCommands::setExamples() {
    QFETCH(int, kind);
    QFETCH(int, row);
    QFETCH(int, condition);
    QFETCH(int, input);
    QFETCH(QString, threshold);
    QFETCH(int, output);
    QFETCH(int, action);
    QFETCH(QString, reserved);
    QFETCH(QByteArray, frame);

    TLogicPanelModel panel;
    panel.build(kind);
    R *r = panel.row(row);
    QSignalSpy writes(&panel, &TLogicPanelModel::writeRequested);
    // The order counts. An unticked row ignores the click on Set, and choosing a condition clears
    // the input, so the input has to be set after the condition.
    r->setEnableChecked(true);
    r->setConditionIndex(condition);
    r->setInputIndex(input);
    r->setThresholdText(threshold);
    r->setOutputIndex(output);
    r->setActionIndex(action);
    r->setReservedText(reserved);
    QCOMPARE(r->cxButtonLogicClick(), R::SetQueued);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(writes[0][0].toInt(), int(r->key()));
    QCOMPARE(spaced(writes[0][1].toByteArray()), frame);
}

// The inputs are indexes into the threshold list of kind 13: 0 is temperature, 1 and 2 are
// voltages, 3 and 4 currents.
void TstLogicCommands::setRefusals_data() {
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<int>("target");
    const int main = int(TConsoleTarget::Main);
    const int serial = int(TConsoleTarget::Serial);
    // 10.5 V would fit the register as 10500, so the limit belongs to the chosen input and not to
    // the register size.
    QTest::newRow("voltage 10.5") << 1 << "10.5" << 0 << int(R::SetOutOfRange) << "电压范围为0~10V，请重新输入" << main;
    QTest::newRow("voltage -0.5") << 2 << "-0.5" << 0 << int(R::SetOutOfRange) << "电压范围为0~10V，请重新输入"
                                  << main;
    QTest::newRow("temperature -100.5") << 0 << "-100.5" << 0 << int(R::SetOutOfRange)
                                        << "温度范围为-100~200，请重新输入" << main;
    QTest::newRow("temperature 200.01") << 0 << "200.01" << 0 << int(R::SetOutOfRange)
                                        << "温度范围为-100~200，请重新输入" << main;
    QTest::newRow("current 20.001") << 3 << "20.001" << 0 << int(R::SetOutOfRange) << "电流范围为0~20mA，请重新输入"
                                    << main;
    QTest::newRow("threshold not a number") << 0 << "warm" << 0 << int(R::SetNotANumber) << "输入的字符不合理！"
                                            << main;
    QTest::newRow("empty threshold") << 4 << "" << 0 << int(R::SetNotANumber) << "输入的字符不合理！" << main;
    // The threshold 20 is valid, which leaves the missing action as the only reason to refuse. A
    // follow condition sends 01 in this case, but a threshold condition needs the choice. This
    // warning is aimed at the serial target, the value warnings at the main one.
    QTest::newRow("no action chosen") << 0 << "20" << -1 << int(R::SetNoAction) << "请先选择输出动作" << serial;
}

void TstLogicCommands::setRefusals() {
    QFETCH(int, input);
    QFETCH(QString, threshold);
    QFETCH(int, action);
    QFETCH(int, outcome);
    QFETCH(QString, warning);
    QFETCH(int, target);
    R row(0, 13);
    QSignalSpy writes(&row, &R::writeRequested);
    QSignalSpy warnings(&row, &R::warning);
    row.setEnableChecked(true);
    row.setConditionIndex(2);
    row.setInputIndex(input);
    row.setThresholdText(threshold);
    row.setActionIndex(action);
    QCOMPARE(int(row.cxButtonLogicClick()), outcome);
    // A refused command must leave nothing behind but its one warning, so the write count is
    // checked along with the outcome.
    QCOMPARE(writes.count(), 0);
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings[0][0].toString(), warning);
    QCOMPARE(int(warnings[0][1].value<TConsoleTarget>()), target);
}

// Both outcomes are silent, with neither a warning nor a write, so a caller can tell them from a
// queued command only by the return value.
void TstLogicCommands::setIgnoredOrNotReady() {
    R row(0, 11);
    QSignalSpy writes(&row, &R::writeRequested);
    QSignalSpy warnings(&row, &R::warning);
    QCOMPARE(row.cxButtonLogicClick(), R::SetIgnored);
    row.setEnableChecked(true);
    row.setReadinessCheck([] { return false; });
    QCOMPARE(row.cxButtonLogicClick(), R::SetNotReady);
    QCOMPARE(writes.count(), 0);
    QCOMPARE(warnings.count(), 0);
}

void TstLogicCommands::decodeExample() {
    TLogicPanelModel panel;
    panel.build(13);
    QSignalSpy writes(&panel, &TLogicPanelModel::writeRequested);
    // decode takes the eight data bytes without the frame header, and the key separately. Traced
    // back, 0x3106 = 12550 gives (12550 - 10000) / 100 = 25.5, and action 02 is index 1, "Close".
    QVERIFY(panel.decode(142, hex("50 01 02 03 31 06 00 07")));
    R *row = panel.rowByKey(142);
    QVERIFY(row->enableChecked());
    QCOMPARE(row->conditionItems()[row->conditionIndex()],
             QStringLiteral("Greater than or equal to the threshold action"));
    QCOMPARE(row->inputText(), QStringLiteral("temperature"));
    QCOMPARE(row->inputIndex(), 0);
    QCOMPARE(row->thresholdText(), QStringLiteral("25.5"));
    QCOMPARE(row->outputItems()[row->outputIndex()], QStringLiteral("DO-2"));
    QCOMPARE(row->actionItems()[row->actionIndex()], QStringLiteral("Close"));
    QCOMPARE(row->reservedText(), QStringLiteral("7"));
    QVERIFY(row->actionEnabled());
    QVERIFY(row->thresholdEnabled());
    QVERIFY(row->conditionEnabled() && row->inputEnabled() && row->outputEnabled());
    // decode ticks the row and fills its fields without a write, so reading a command cannot set
    // off sending one.
    QCOMPARE(writes.count(), 0);
}

void TstLogicCommands::decodeShowsUntickedWithoutWriting_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("input");
    // Each is a command whose input the panel cannot show: the row is shown
    // unticked, and reading it never writes to the controller.
    QTest::newRow("all zero") << 11 << QByteArray("00 00 00 00 00 00 00 00") << -1;
    // Output, condition and reserved are all filled here, yet the row stays unticked: the missing
    // input code decides alone.
    QTest::newRow("follow without input") << 12 << QByteArray("00 03 01 01 00 00 00 09") << -1;
    QTest::newRow("backward follow without input") << 13 << QByteArray("00 01 01 02 00 00 00 00") << -1;
    QTest::newRow("button without input") << 14 << QByteArray("00 02 03 FF 00 00 00 00") << -1;
    // 51 lies between temperature at 50 and the first voltage at 58 and matches no input. The 22
    // in the next row is DI-3, a known code, but not one that the list of a threshold condition
    // offers.
    QTest::newRow("threshold, input unknown") << 13 << QByteArray("51 00 01 03 31 06 00 00") << -1;
    QTest::newRow("threshold, a digital input") << 14 << QByteArray("22 01 02 04 27 10 00 00") << -1;
    QTest::newRow("threshold, no input") << 13 << QByteArray("00 00 01 04 00 00 00 00") << -1;
}

void TstLogicCommands::decodeShowsUntickedWithoutWriting() {
    QFETCH(int, kind);
    QFETCH(QByteArray, data);
    QFETCH(int, input);
    TLogicPanelModel panel;
    panel.build(kind);
    // A usable link: a write would go out if the decoder asked for one.
    panel.setReadinessCheck([] { return true; });
    QSignalSpy writes(&panel, &TLogicPanelModel::writeRequested);
    // 154 = 142 + 4 * 3 is the key of row 3, which is why the erasing frame below has the address
    // 00 9A.
    R *row = panel.rowByKey(154);
    // The row was in use before the read.
    row->setEnableChecked(true);
    QVERIFY(panel.decode(154, hex(data.constData())));
    QVERIFY(!row->enableChecked());
    QCOMPARE(row->inputIndex(), input);
    QVERIFY(!row->conditionEnabled() && !row->inputEnabled() && !row->outputEnabled());
    QVERIFY(!row->actionEnabled() && !row->thresholdEnabled());
    QCOMPARE(writes.count(), 0);

    // Only the operator's untick erases: ticked and unticked again, the
    // command goes.
    row->setEnableChecked(true);
    QCOMPARE(writes.count(), 0);
    row->setEnableChecked(false);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(writes[0][0].toInt(), 154);
    QCOMPARE(spaced(writes[0][1].toByteArray()), QByteArray("01 10 00 9A 00 04 08 00 00 00 00 00 00 00 00"));
}

void TstLogicCommands::decodeOtherConditionsAndInputs() {
    // A threshold input the panel does not know: no input, the raw threshold, unticked.
    R row(0, 13);
    QSignalSpy writes(&row, &R::writeRequested);
    QVERIFY(row.decode(hex("51 00 01 03 31 06 00 00")));
    QCOMPARE(row.inputIndex(), -1);
    // With no known input there is no scale to apply, so 0x3106 shows as 12550 and not as 25.5.
    QCOMPARE(row.thresholdText(), QStringLiteral("12550"));
    QVERIFY(!row.enableChecked());
    QCOMPARE(writes.count(), 0);

    // A threshold condition on an eight-channel kind leaves condition and input as they were.
    R eight(0, 11);
    QVERIFY(eight.decode(hex("22 01 01 01 00 00 00 00")));
    QCOMPARE(eight.conditionIndex(), 0);
    QCOMPARE(eight.inputText(), QStringLiteral("DI-3"));
    // The other bytes are still taken over: the output moves from index 1 to 2 and reserved
    // becomes 5. The row therefore mixes an old input with new values.
    QVERIFY(eight.decode(hex("50 02 01 03 31 06 00 05")));
    QCOMPARE(eight.conditionIndex(), 0);
    QCOMPARE(eight.inputText(), QStringLiteral("DI-3"));
    QCOMPARE(eight.outputIndex(), 2);
    QCOMPARE(eight.reservedText(), QStringLiteral("5"));

    // Codes beyond the lists choose nothing; too few bytes are refused.
    R four(0, 14);
    // 2F would be the sixteenth digital input where this kind has four, 09 the tenth output and 07
    // the seventh action. decode still returns true, so success does not mean that each list has a
    // choice.
    QVERIFY(four.decode(hex("2F 09 07 01 00 00 00 00")));
    QCOMPARE(four.inputIndex(), -1);
    QCOMPARE(four.outputIndex(), -1);
    QCOMPARE(four.actionIndex(), -1);
    QVERIFY(!four.decode(hex("22 01 01 01 00 00 00")));
}

void TstLogicCommands::roundTrip_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("13 temperature") << 13 << QByteArray("50 01 02 03 31 06 00 07");
    QTest::newRow("11 follow") << 11 << QByteArray("22 07 01 01 00 00 00 00");
    QTest::newRow("14 button") << 14 << QByteArray("31 03 03 FF 00 00 00 00");
    QTest::newRow("13 voltage1 <= 10 V") << 13 << QByteArray("58 00 01 04 27 10 00 00");
    QTest::newRow("14 current2 >= 20 mA") << 14 << QByteArray("61 03 03 03 4E 20 12 34");
    QTest::newRow("13 voltage2 0.289 V") << 13 << QByteArray("59 02 02 04 01 21 00 00");
    QTest::newRow("13 current1 1.005 mA") << 13 << QByteArray("60 00 02 03 03 ED 00 00");
    QTest::newRow("13 temperature -100") << 13 << QByteArray("50 00 01 04 00 00 00 00");
    // 0x28C3 = 10435 shows as (10435 - 10000) / 100 = 4.35 and has to scale back to the same word.
    QTest::newRow("13 temperature 4.35") << 13 << QByteArray("50 00 01 04 28 C3 00 00");
    QTest::newRow("12 Button8 on DO-8") << 12 << QByteArray("37 07 02 FF 00 00 00 00");
    QTest::newRow("11 backward DI-8") << 11 << QByteArray("27 00 01 02 00 00 FF FF");
}

// Set is clicked right after decode with no field touched. The row must therefore hold all that
// the encoder needs, or pressing Set after a read would change the stored command.
void TstLogicCommands::roundTrip() {
    QFETCH(int, kind);
    QFETCH(QByteArray, data);
    R row(5, kind);
    QSignalSpy writes(&row, &R::writeRequested);
    QVERIFY(row.decode(hex(data.constData())));
    QVERIFY(row.enableChecked());
    QCOMPARE(row.cxButtonLogicClick(), R::SetQueued);
    QCOMPARE(writes.count(), 1);
    // mid(7) drops the device id, the function, the two address bytes, the two count bytes and the
    // byte count, which leaves the data.
    QCOMPARE(spaced(writes[0][1].toByteArray().mid(7)), data);
}

// The first loop covers temperatures from -100 to 200 in hundredths, the second 0 to 20 in
// thousandths, which takes in the currents and the smaller voltage range.
void TstLogicCommands::thresholdTextsRoundTrip() {
    // Every threshold shown after a read is written back as the same number.
    for (int t = 0; t <= 30000; ++t) {
        const auto x = parseDecimalNumber(shortestDecimalText((t - 10000) / 100.0));
        // Must come before the dereference below, which needs a parsed value.
        QVERIFY(x);
        QCOMPARE(truncateDecimal(*x * 100 + 10000), qint64(t));
    }
    for (int t = 0; t <= 20000; ++t) {
        const auto x = parseDecimalNumber(shortestDecimalText(t / 1000.0));
        QVERIFY(x);
        QCOMPARE(truncateDecimal(*x * 1000), qint64(t));
    }
    // Still truncating where the operator typed more digits than the register holds.
    QCOMPARE(truncateDecimal(*parseDecimalNumber("1.0059") * 1000), qint64(1005));
    // -5.9 becomes -5 because the cut goes toward zero; rounding down would give -6.
    QCOMPARE(truncateDecimal(*parseDecimalNumber("-0.0059") * 1000), qint64(-5));
}

void TstLogicCommands::panelModel() {
    TLogicPanelModel panel;
    QVERIFY(!panel.isBuilt());
    QVERIFY(panel.build(12));
    // A panel is built once. The second call returns false and leaves the rows at kind 12, as the
    // productKind check in the loop shows.
    QVERIFY(!panel.build(13));
    QCOMPARE(panel.rows().size(), 8);
    QCOMPARE(panel.keys(), (QList<quint16>{142, 146, 150, 154, 158, 162, 166, 170}));
    for (int n = 0; n < 8; ++n) {
        QCOMPARE(panel.row(n)->objectName(), QStringLiteral("C%1").arg(n));
        QCOMPARE(panel.row(n)->tag(), n);
        QCOMPARE(panel.rowByKey(quint16(142 + 4 * n)), panel.row(n));
        QCOMPARE(panel.row(n)->productKind(), 12);
    }
    // 143 lies inside the four registers of row 0, 142 to 145, but only the first one counts as a
    // key. The eight bytes passed to decode have the right length, so the key is the reason for
    // its false.
    QVERIFY(!panel.rowByKey(143));
    QVERIFY(!panel.decode(143, QByteArray(8, '\0')));
    QVERIFY(!panel.row(8));

    QSignalSpy visible(&panel, &TLogicPanelModel::visibleChanged);
    QVERIFY(!panel.isVisible());
    panel.cxCheckBoxConditionClick(true);
    QVERIFY(panel.isVisible());
    QCOMPARE(visible.count(), 1);

    // The readiness check reaches every row.
    panel.setReadinessCheck([] { return false; });
    // Ticked first so that the click gets as far as the readiness check; an unticked row would
    // answer SetIgnored.
    panel.row(6)->setEnableChecked(true);
    QCOMPARE(panel.row(6)->cxButtonLogicClick(), R::SetNotReady);
}

// Makes a main with a QCoreApplication, so the test runs without a display. The .moc include after
// it is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TstLogicCommands)
#include "tst_logic_commands.moc"
