/*
 * Follows a hand-typed hex text from the input box to the link. The text is stripped, checked and
 * turned into bytes with or without a CRC; the console then announces the frame by a signal, and
 * the sender puts it on the link that is active. The CRC switch and the process state live outside
 * the console object, so they outlast a single click. Fake links record what they were asked and
 * sent.
 */
#include <QSignalSpy>
#include <QTest>

#include "base/add_crc_switch.h"
#include "base/process_state.h"
#include "control/console_sender.h"
#include "control/manual_console.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "support/fake_link.h"

class TstManualConsole : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void myCheck_data();
    void myCheck();
    void frames_data();
    void frames();
    void buttonsSetTheSwitch();
    void helpAndClear();
    void spacerWidth();
    void sendsOnTheActiveLink_data();
    void sendsOnTheActiveLink();
};

// MyCheck looks at the text as it stands, so a blank fails here although frames accept "01 03":
// blanks have to be removed before the check. An empty text passes, so emptiness needs a test of
// its own.
void TstManualConsole::myCheck_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hex");
    QTest::newRow("digits") << "0123456789" << true;
    QTest::newRow("upper and lower") << "ABCDEFabcdef" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("G") << "01G" << false;
    QTest::newRow("blank") << "01 03" << false;
    // A Unicode digit test such as QChar::isDigit would let the full-width zero through, so only
    // the ASCII digits may count.
    QTest::newRow("full-width digit") << "０1" << false;
}

void TstManualConsole::myCheck() {
    QFETCH(QString, text);
    QFETCH(bool, hex);
    QCOMPARE(MyCheck(text), hex);
}

void TstManualConsole::frames_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("crc");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("bytes");
    // The CRC is appended low byte first, as Modbus RTU wants it: 75 ED stands for 0xED75.
    QTest::newRow("with CRC") << "01 03 00 B3 00 01" << true << int(TConsoleFrame::Frame)
                              << QByteArray("01 03 00 B3 00 01 75 ED");
    QTest::newRow("without CRC") << "01 03 00 B3 00 01" << false << int(TConsoleFrame::Frame)
                                 << QByteArray("01 03 00 B3 00 01");
    QTest::newRow("two lines") << "0103\r\n00B3" << false << int(TConsoleFrame::Frame) << QByteArray("01 03 00 B3");
    QTest::newRow("two lines, bare line feed") << "0103\n00B3\n" << false << int(TConsoleFrame::Frame)
                                               << QByteArray("01 03 00 B3");
    // Digits are taken in pairs, and a single one left at the end becomes 00. ABC gives AB 00,
    // neither AB 0C nor a refusal.
    QTest::newRow("odd digit count") << "ABC" << false << int(TConsoleFrame::Frame) << QByteArray("AB 00");
    QTest::newRow("one digit") << "7" << false << int(TConsoleFrame::Frame) << QByteArray("00");
    QTest::newRow("lower case") << "ff 0a" << false << int(TConsoleFrame::Frame) << QByteArray("FF 0A");
    QTest::newRow("G refused") << "01 0G" << true << int(TConsoleFrame::Refused) << QByteArray();
    QTest::newRow("G first refused") << "G1 03" << false << int(TConsoleFrame::Refused) << QByteArray();
    // Blanks and line ends are removed, but a tab stays in the text and then fails the character
    // check.
    QTest::newRow("tab refused") << "01\t03" << false << int(TConsoleFrame::Refused) << QByteArray();
    // Empty comes before the CRC, so a text without digits does not turn into a frame that holds
    // only a checksum.
    QTest::newRow("blanks only") << "  \r\n \r\n" << true << int(TConsoleFrame::Empty) << QByteArray();
    QTest::newRow("nothing") << "" << false << int(TConsoleFrame::Empty) << QByteArray();
}

void TstManualConsole::frames() {
    QFETCH(QString, box);
    QFETCH(bool, crc);
    QFETCH(int, outcome);
    QFETCH(QByteArray, bytes);
    const TConsoleFrame f = buildConsoleFrame(box, crc);
    QCOMPARE(int(f.outcome), outcome);
    QCOMPARE(f.bytes.toHex(' ').toUpper(), bytes);
}

void TstManualConsole::buttonsSetTheSwitch() {
    TManualConsole console;
    QSignalSpy sends(&console, &TManualConsole::sendRequested);
    QSignalSpy warnings(&console, &TManualConsole::warning);

    QCOMPARE(console.cxButtonSendAddCRCClick(QStringLiteral("01 03 00 B3 00 01")), TConsoleFrame::Frame);
    QVERIFY(addCrcSwitch());
    QCOMPARE(sends.count(), 1);
    // The text argument is the stripped input without the CRC; only the bytes argument carries it.
    QCOMPARE(sends[0][0].toString(), QStringLiteral("010300B30001"));
    QCOMPARE(sends[0][1].toByteArray().toHex(' ').toUpper(), QByteArray("01 03 00 B3 00 01 75 ED"));

    // The switch is still on from the click before, so this button has to turn it off before the
    // frame is built.
    QCOMPARE(console.cxButtonSendHexClick(QStringLiteral("01 03 00 B3 00 01")), TConsoleFrame::Frame);
    QVERIFY(!addCrcSwitch());
    QCOMPARE(sends[1][1].toByteArray().toHex(' ').toUpper(), QByteArray("01 03 00 B3 00 01"));

    // A refused text still sets the switch: it is set before the text is looked at.
    QCOMPARE(console.cxButtonSendAddCRCClick(QStringLiteral("01 0G")), TConsoleFrame::Refused);
    QVERIFY(addCrcSwitch());
    QCOMPARE(sends.count(), 2);
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings[0][0].toString(), QStringLiteral("输入的字符不合理！"));
    QCOMPARE(warnings[0][1].value<TConsoleTarget>(), TConsoleTarget::Serial);

    // Only blanks: silently nothing.
    QCOMPARE(console.cxButtonSendHexClick(QStringLiteral(" \r\n ")), TConsoleFrame::Empty);
    QCOMPARE(sends.count(), 2);
    QCOMPARE(warnings.count(), 1);
}

// The help text travels on the same warning signal as the refusals, so a receiver of that signal
// gets both. The clear button only asks for clearing through its own signal.
void TstManualConsole::helpAndClear() {
    TManualConsole console;
    QSignalSpy warnings(&console, &TManualConsole::warning);
    QSignalSpy clears(&console, &TManualConsole::clearRequested);
    console.cxButton1Click();
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings[0][0].toString(),
             QStringLiteral("请在输入框内填写您要计算CRC16码的字串,\r\n然后,选择是否加校验发送,即可发送modbus\r\n命令，并得到返回值"));
    console.cxButton5Click();
    QCOMPARE(clears.count(), 1);
}

// Three times 80, once 30, twice 10 and a fixed 25 are taken from the width: 600 - 315 = 285. A
// negative rest is replaced by 5, as with 300 - 315 = -15, while a rest of exactly 0 stays 0.
void TstManualConsole::spacerWidth() {
    QCOMPARE(clearSpacerWidth(600, 80, 30, 10), 600 - 240 - 30 - 20 - 25);
    QCOMPARE(clearSpacerWidth(300, 80, 30, 10), 5);
    QCOMPARE(clearSpacerWidth(315, 80, 30, 10), 0);
    // Buttons as wide as their captions count with their sum.
    QCOMPARE(clearSpacerWidthFor(600, 80 + 110 + 80, 30, 10), 600 - 270 - 30 - 20 - 25);
    // Here the first button argument is already the sum, 270, and is not tripled: 300 - 345 = -45
    // gives 5 again.
    QCOMPARE(clearSpacerWidthFor(300, 80 + 110 + 80, 30, 10), 5);
}

void TstManualConsole::sendsOnTheActiveLink_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<int>("readiness");
    QTest::addColumn<bool>("sent");
    const int ready = int(TModbusLink::TReadiness::Ready);
    const int refused = int(TModbusLink::TReadiness::Refused);
    QTest::newRow("serial") << true << ready << true;
    QTest::newRow("network") << false << ready << true;
    QTest::newRow("network refused") << false << refused << false;
    QTest::newRow("serial refused") << true << refused << false;
}

void TstManualConsole::sendsOnTheActiveLink() {
    QFETCH(bool, serial);
    QFETCH(int, readiness);
    QFETCH(bool, sent);
    processState().reset();
    // This mode decides which of the two links the road uses. It is set for each row because the
    // process state outlasts the row before.
    processState().setSerialMode(serial);
    TFakeLink serialLink, networkLink;
    TParamGridModel grid;
    TRegisterMap map;
    TDeviceRoad road(serialLink, networkLink, map, grid);
    TManualConsole console;
    // The test never calls the sender; constructing it is what ties the console's signal to the
    // road. Being declared after both, it is destroyed before them.
    TConsoleSender sender(road, console);
    // References to the same fakes that the road was given, so its traffic can be read here.
    TFakeLink &active = serial ? serialLink : networkLink;
    const TFakeLink &other = serial ? networkLink : serialLink;
    active.readiness = TModbusLink::TReadiness(readiness);

    console.cxButtonSendAddCRCClick(QStringLiteral("01 03 00 B3 00 01"));
    // The frame goes out once, as typed with its CRC, outside the send queue.
    QCOMPARE(active.readied, QList<TModbusLink::TPurpose>{TModbusLink::TPurpose::Console});
    // A refusing link is still asked once for the Console purpose but gets no bytes. The queue
    // check below shows that the refused frame is not kept for later either.
    QCOMPARE(active.sent, sent ? QList<QByteArray>{QByteArray::fromHex("010300B3000175ED")} : QList<QByteArray>{});
    QVERIFY(other.sent.isEmpty() && other.readied.isEmpty());
    QVERIFY(road.queue().isEmpty());
}

QTEST_GUILESS_MAIN(TstManualConsole)
#include "tst_manual_console.moc"
